# SPDX-License-Identifier: BSD-3-Clause
# Background acquisition: the ring alone, and the runtime's thread against the simulated sensor.
add_executable(test_acquisition ${CMAKE_CURRENT_LIST_DIR}/test_acquisition.cpp)
target_link_libraries(test_acquisition PRIVATE rgbd_runtime GTest::gtest_main)
target_include_directories(test_acquisition PRIVATE ${PROJECT_SOURCE_DIR}/Source/common)
target_compile_options(test_acquisition PRIVATE -Wall -Wextra)
target_compile_definitions(test_acquisition PRIVATE RGBD_OPENNI_PREFIX="${RGBD_OPENNI_PREFIX}")
add_dependencies(test_acquisition RgbdSimSensorRegistration)
gtest_discover_tests(test_acquisition TEST_PREFIX acquisition.)
