# SPDX-License-Identifier: BSD-3-Clause
# The recording checker on a 1 GiB recording, against reading the file once.
include(${PROJECT_SOURCE_DIR}/Source/common/recording/recording_check.cmake)
rgbd_add_benchmark(bench_recording_check ${CMAKE_CURRENT_LIST_DIR}/bench_recording_check.cpp
  ${RGBD_RECORDING_CHECK_SOURCES})
target_include_directories(bench_recording_check PRIVATE ${PROJECT_SOURCE_DIR}/Source/common)
target_compile_definitions(bench_recording_check PRIVATE RGBD_SEED_DIR="${CMAKE_BINARY_DIR}/fuzz/seeds"
  RGBD_BUNDLED_RECORDING="${RGBD_TOOLBOX_DIR}/data/sim_scene.oni")
set_target_properties(bench_recording_check PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
