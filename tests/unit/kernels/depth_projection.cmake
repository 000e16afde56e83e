# SPDX-License-Identifier: BSD-3-Clause
# The own conversion kernels and their probe, against OpenNI's calls on the simulated sensor.
add_executable(test_depth_projection ${CMAKE_CURRENT_LIST_DIR}/test_depth_projection.cpp)
target_include_directories(test_depth_projection PRIVATE ${PROJECT_SOURCE_DIR}/Source/common)
target_link_libraries(test_depth_projection PRIVATE OpenNI::OpenNI GTest::gtest_main)
target_compile_options(test_depth_projection PRIVATE -Wall -Wextra)
target_compile_definitions(test_depth_projection PRIVATE RGBD_OPENNI_PREFIX="${RGBD_OPENNI_PREFIX}")
add_dependencies(test_depth_projection RgbdSimSensorRegistration)
gtest_discover_tests(test_depth_projection TEST_PREFIX depth_projection.)

# The same tests on the narrower paths only, as on processors without 256-bit vectors.
add_executable(test_depth_projection_narrow ${CMAKE_CURRENT_LIST_DIR}/test_depth_projection.cpp)
target_include_directories(test_depth_projection_narrow PRIVATE ${PROJECT_SOURCE_DIR}/Source/common)
target_compile_definitions(test_depth_projection_narrow PRIVATE RGBD_NO_AVX2_PATH
                           RGBD_OPENNI_PREFIX="${RGBD_OPENNI_PREFIX}")
target_link_libraries(test_depth_projection_narrow PRIVATE OpenNI::OpenNI GTest::gtest_main)
target_compile_options(test_depth_projection_narrow PRIVATE -Wall -Wextra)
add_dependencies(test_depth_projection_narrow RgbdSimSensorRegistration)
gtest_discover_tests(test_depth_projection_narrow TEST_PREFIX depth_projection_narrow.)
