# SPDX-License-Identifier: BSD-3-Clause
# The anchors of the whole-call frame benchmark bench_frames.m: a MEX file (the MEX floor, memcpy,
# bare OpenNI waits and the same loops in C++ on the plug-ins' nodes) and a native Octave function
# (the native floor), both into <build>/bench-mex.
add_library(rgbd_bench_frames MODULE ${CMAKE_CURRENT_LIST_DIR}/bench_frames_mex.cpp
  ${PROJECT_SOURCE_DIR}/Source/common/mex_glue.cpp ${PROJECT_SOURCE_DIR}/Source/common/sensor_handle.cpp)
target_include_directories(rgbd_bench_frames PRIVATE ${OCTAVE_INCLUDE_DIRS} ${PROJECT_SOURCE_DIR}/Source/common)
target_compile_definitions(rgbd_bench_frames PRIVATE RGBD_HOST_OCTAVE)
target_compile_options(rgbd_bench_frames PRIVATE ${RGBD_HIDDEN_FLAGS} -Wall -Wextra)
target_link_libraries(rgbd_bench_frames PRIVATE rgbd_runtime rgbd_kernels OpenNI::OpenNI)
set_target_properties(rgbd_bench_frames PROPERTIES PREFIX "" SUFFIX ".mex"
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-mex BUILD_RPATH ${RGBD_TOOLBOX_DIR})

execute_process(COMMAND ${MKOCTFILE_EXECUTABLE} -p OCTLIBDIR
  OUTPUT_VARIABLE RGBD_OCTAVE_LIB_DIR OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
add_library(rgbd_bench_native_floor MODULE ${CMAKE_CURRENT_LIST_DIR}/bench_native_floor.cc)
target_include_directories(rgbd_bench_native_floor PRIVATE ${OCTAVE_INCLUDE_DIRS})
target_compile_options(rgbd_bench_native_floor PRIVATE -Wall -Wextra)
target_link_directories(rgbd_bench_native_floor PRIVATE ${RGBD_OCTAVE_LIB_DIR})
target_link_libraries(rgbd_bench_native_floor PRIVATE octinterp octave)
set_target_properties(rgbd_bench_native_floor PROPERTIES PREFIX "" SUFFIX ".oct"
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-mex)
