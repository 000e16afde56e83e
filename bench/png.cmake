# SPDX-License-Identifier: BSD-3-Clause
# rgbdExport's PNG encoder on noisy 640x480 colour and depth, against copying the same bytes.
find_package(PNG REQUIRED)
rgbd_add_benchmark(bench_png ${CMAKE_CURRENT_LIST_DIR}/bench_png.cpp
  ${PROJECT_SOURCE_DIR}/Source/rgbdExport/png_file.cpp LIBS PNG::PNG)
target_include_directories(bench_png PRIVATE ${PROJECT_SOURCE_DIR}/Source/rgbdExport ${CMAKE_CURRENT_LIST_DIR})
set_target_properties(bench_png PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
