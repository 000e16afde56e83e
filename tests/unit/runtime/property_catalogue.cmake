# SPDX-License-Identifier: BSD-3-Clause
# The property catalogue and the integer conversion of property values: plain C++, no host, no OpenNI.
if(NOT TARGET GTest::gtest_main)
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

add_executable(test_property_catalogue
  ${CMAKE_CURRENT_LIST_DIR}/test_property_catalogue.cpp
  ${PROJECT_SOURCE_DIR}/Source/common/runtime/property_catalogue.cpp)
target_include_directories(test_property_catalogue PRIVATE ${PROJECT_SOURCE_DIR}/Source/common)
target_link_libraries(test_property_catalogue PRIVATE GTest::gtest_main)
target_compile_options(test_property_catalogue PRIVATE -Wall -Wextra)
gtest_discover_tests(test_property_catalogue TEST_PREFIX property_catalogue.)
