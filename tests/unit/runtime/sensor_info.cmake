# SPDX-License-Identifier: BSD-3-Clause
# The runtime's sensor information and open by serial number, against the simulated sensor.
add_executable(test_sensor_info ${CMAKE_CURRENT_LIST_DIR}/test_sensor_info.cpp)
target_link_libraries(test_sensor_info PRIVATE rgbd_runtime GTest::gtest_main)
target_compile_options(test_sensor_info PRIVATE -Wall -Wextra)
target_compile_definitions(test_sensor_info PRIVATE RGBD_OPENNI_PREFIX="${RGBD_OPENNI_PREFIX}")
add_dependencies(test_sensor_info RgbdSimSensorRegistration)
gtest_discover_tests(test_sensor_info TEST_PREFIX sensor_info.)
