# SPDX-License-Identifier: BSD-3-Clause
# The host's OpenNI calls on an acquiring set: information, properties and conversions while the
# runtime's thread updates the context. Built and run under ThreadSanitizer too.
add_executable(test_serialised_calls ${CMAKE_CURRENT_LIST_DIR}/test_serialised_calls.cpp)
target_link_libraries(test_serialised_calls PRIVATE rgbd_runtime GTest::gtest_main)
target_include_directories(test_serialised_calls PRIVATE ${PROJECT_SOURCE_DIR}/Source/common)
target_compile_options(test_serialised_calls PRIVATE -Wall -Wextra)
target_compile_definitions(test_serialised_calls PRIVATE RGBD_OPENNI_PREFIX="${RGBD_OPENNI_PREFIX}"
  RGBD_BUNDLED_RECORDING="${RGBD_TOOLBOX_DIR}/data/sim_scene.oni")
add_dependencies(test_serialised_calls RgbdSimSensorRegistration RgbdSimSceneRecording)
gtest_discover_tests(test_serialised_calls TEST_PREFIX serialised_calls.)
