# SPDX-License-Identifier: BSD-3-Clause
# The anchors of the whole-call frame benchmark bench_frames.m (the host's floors, memcpy, bare
# OpenNI waits and the same loops in C++ on the plug-ins' nodes), built on the host layer like the
# plug-ins: rgbd_bench_frames.mex through Octave's MEX interface and rgbd_bench_frames_oct.oct as
# a native function, both into <build>/bench-mex.
if(RGBD_OCTAVE_FOUND)
  foreach(back_end IN ITEMS mex oct)
    set(target rgbd_bench_frames_${back_end})
    add_library(${target} MODULE ${CMAKE_CURRENT_LIST_DIR}/bench_frames_mex.cpp
      ${PROJECT_SOURCE_DIR}/Source/common/host/host_common.cpp ${PROJECT_SOURCE_DIR}/Source/common/host/sensor_handle.cpp
      ${PROJECT_SOURCE_DIR}/Source/common/host/host_${back_end}.cpp)
    target_include_directories(${target} PRIVATE ${OCTAVE_INCLUDE_DIRS} ${PROJECT_SOURCE_DIR}/Source/common)
    target_compile_options(${target} PRIVATE ${RGBD_HIDDEN_FLAGS} -Wall -Wextra)
    target_link_libraries(${target} PRIVATE rgbd_runtime rgbd_kernels OpenNI::OpenNI)
    set_target_properties(${target} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-mex
      BUILD_RPATH ${RGBD_TOOLBOX_DIR})
  endforeach()
  target_compile_definitions(rgbd_bench_frames_mex PRIVATE RGBD_HOST_OCTAVE)
  set_target_properties(rgbd_bench_frames_mex PROPERTIES OUTPUT_NAME rgbd_bench_frames SUFFIX ".mex")
  target_compile_definitions(rgbd_bench_frames_oct PRIVATE RGBD_HOST_OCT RGBD_BENCH_FRAMES_NAME=rgbd_bench_frames_oct)
  target_link_options(rgbd_bench_frames_oct PRIVATE ${RGBD_OCTAVE_DL_LDFLAGS})
  set_target_properties(rgbd_bench_frames_oct PROPERTIES OUTPUT_NAME rgbd_bench_frames_oct SUFFIX ".oct")
endif()
