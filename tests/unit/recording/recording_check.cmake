# SPDX-License-Identifier: BSD-3-Clause
# The input path checks and the recording checker, on the seed recordings and damaged copies.
include(${PROJECT_SOURCE_DIR}/Source/common/recording/recording_check.cmake)
add_executable(test_recording_check ${CMAKE_CURRENT_LIST_DIR}/test_recording_check.cpp
  ${RGBD_RECORDING_CHECK_SOURCES})
target_link_libraries(test_recording_check PRIVATE GTest::gtest_main)
target_include_directories(test_recording_check PRIVATE ${PROJECT_SOURCE_DIR}/Source/common)
target_compile_options(test_recording_check PRIVATE -Wall -Wextra)
target_compile_definitions(test_recording_check PRIVATE
  RGBD_SEED_DIR="${CMAKE_BINARY_DIR}/fuzz/seeds"
  RGBD_BUNDLED_RECORDING="${RGBD_TOOLBOX_DIR}/data/sim_scene.oni"
  RGBD_FUZZ_REGRESSIONS="${PROJECT_SOURCE_DIR}/tests/fuzz/regressions.txt")
add_dependencies(test_recording_check RgbdSeedRecordings)
gtest_discover_tests(test_recording_check TEST_PREFIX recording.)
