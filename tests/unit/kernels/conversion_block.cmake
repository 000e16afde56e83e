# SPDX-License-Identifier: BSD-3-Clause
# The conversions through the kept block of working memory, against one OpenNI call per map.
add_executable(test_conversion_block ${CMAKE_CURRENT_LIST_DIR}/test_conversion_block.cpp)
target_include_directories(test_conversion_block PRIVATE ${PROJECT_SOURCE_DIR}/Source/common)
target_link_libraries(test_conversion_block PRIVATE OpenNI::OpenNI RgbdSimScene GTest::gtest_main)
target_compile_options(test_conversion_block PRIVATE -Wall -Wextra)
target_compile_definitions(test_conversion_block PRIVATE RGBD_OPENNI_PREFIX="${RGBD_OPENNI_PREFIX}")
add_dependencies(test_conversion_block RgbdSimSensorRegistration)
gtest_discover_tests(test_conversion_block TEST_PREFIX conversion_block.)
