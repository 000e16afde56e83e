# SPDX-License-Identifier: BSD-3-Clause
# Recording while the runtime's thread acquires, with writes that fail.
add_executable(test_recording_writes ${CMAKE_CURRENT_LIST_DIR}/test_recording_writes.cpp)
target_link_libraries(test_recording_writes PRIVATE rgbd_runtime GTest::gtest_main)
target_include_directories(test_recording_writes PRIVATE ${PROJECT_SOURCE_DIR}/Source/common)
target_compile_options(test_recording_writes PRIVATE -Wall -Wextra)
target_compile_definitions(test_recording_writes PRIVATE RGBD_OPENNI_PREFIX="${RGBD_OPENNI_PREFIX}")
add_dependencies(test_recording_writes RgbdSimSensorRegistration)
gtest_discover_tests(test_recording_writes TEST_PREFIX recording.)
