# SPDX-License-Identifier: BSD-3-Clause
# The runtime library: address arena and live-handle registry, against the simulated sensor.
add_executable(test_runtime ${CMAKE_CURRENT_LIST_DIR}/test_runtime.cpp
  ${PROJECT_SOURCE_DIR}/Source/common/runtime/address_arena.cpp)
target_link_libraries(test_runtime PRIVATE rgbd_runtime GTest::gtest_main)
target_include_directories(test_runtime PRIVATE ${PROJECT_SOURCE_DIR}/Source/common)
target_compile_options(test_runtime PRIVATE -Wall -Wextra)
target_compile_definitions(test_runtime PRIVATE RGBD_OPENNI_PREFIX="${RGBD_OPENNI_PREFIX}")
add_dependencies(test_runtime RgbdSimSensorRegistration)
gtest_discover_tests(test_runtime TEST_PREFIX runtime.)
