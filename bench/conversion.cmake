# SPDX-License-Identifier: BSD-3-Clause
# The conversion plug-ins' fill and write-back against OpenNI's bare conversion, on the simulated
# depth node (run with OPEN_NI_INSTALL_PATH=<build>/rgbd/simulated_sensor, as ./rgbd bench does).
rgbd_add_benchmark(bench_conversion ${CMAKE_CURRENT_LIST_DIR}/bench_conversion.cpp LIBS OpenNI::OpenNI RgbdSimScene)
target_include_directories(bench_conversion PRIVATE ${PROJECT_SOURCE_DIR}/Source/common ${CMAKE_CURRENT_LIST_DIR})
add_dependencies(bench_conversion RgbdSimSensorRegistration)

# The baselines of the whole-call benchmark bench_conversion.m, as a MEX file of its own.
# Built on the host layer's C MEX back end, like the plug-ins' MEX build.
add_library(rgbd_bench_conversion MODULE ${CMAKE_CURRENT_LIST_DIR}/bench_conversion_mex.cpp
  ${PROJECT_SOURCE_DIR}/Source/common/host/host_common.cpp ${PROJECT_SOURCE_DIR}/Source/common/host/host_mex.cpp
  ${PROJECT_SOURCE_DIR}/Source/common/host/sensor_handle.cpp)
target_include_directories(rgbd_bench_conversion PRIVATE ${OCTAVE_INCLUDE_DIRS} ${PROJECT_SOURCE_DIR}/Source/common
  ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(rgbd_bench_conversion PRIVATE RGBD_HOST_OCTAVE)
target_compile_options(rgbd_bench_conversion PRIVATE ${RGBD_HIDDEN_FLAGS} -Wall -Wextra)
target_link_libraries(rgbd_bench_conversion PRIVATE rgbd_runtime rgbd_kernels OpenNI::OpenNI)
set_target_properties(rgbd_bench_conversion PROPERTIES PREFIX "" SUFFIX ".mex"
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-mex BUILD_RPATH ${RGBD_TOOLBOX_DIR})
