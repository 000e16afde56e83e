# SPDX-License-Identifier: BSD-3-Clause
# The point fill and write-back of the conversion plug-ins (header-only, host-free).
add_executable(test_point_conversion ${CMAKE_CURRENT_LIST_DIR}/test_point_conversion.cpp)
target_include_directories(test_point_conversion PRIVATE ${PROJECT_SOURCE_DIR}/Source/common)
target_link_libraries(test_point_conversion PRIVATE OpenNI::OpenNI GTest::gtest_main)
target_compile_options(test_point_conversion PRIVATE -Wall -Wextra)
gtest_discover_tests(test_point_conversion TEST_PREFIX point_conversion.)

# The same tests with the narrower vector paths only, as on processors without 256-bit vectors.
add_executable(test_point_conversion_narrow ${CMAKE_CURRENT_LIST_DIR}/test_point_conversion.cpp)
target_include_directories(test_point_conversion_narrow PRIVATE ${PROJECT_SOURCE_DIR}/Source/common)
target_compile_definitions(test_point_conversion_narrow PRIVATE RGBD_NO_AVX2_PATH)
target_link_libraries(test_point_conversion_narrow PRIVATE OpenNI::OpenNI GTest::gtest_main)
target_compile_options(test_point_conversion_narrow PRIVATE -Wall -Wextra)
gtest_discover_tests(test_point_conversion_narrow TEST_PREFIX point_conversion_narrow.)
