# SPDX-License-Identifier: BSD-3-Clause
# Frame copy kernels: a pure static library (no host or OpenNI dependency),
# position-independent so it links into MEX files and shared runtimes.
add_library(rgbd_kernels STATIC ${CMAKE_CURRENT_LIST_DIR}/copy_kernels.cpp)
target_include_directories(rgbd_kernels PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_compile_features(rgbd_kernels PUBLIC cxx_std_17)
target_compile_options(rgbd_kernels PRIVATE -Wall -Wextra)
set_target_properties(rgbd_kernels PROPERTIES POSITION_INDEPENDENT_CODE ON)
if(RGBD_SANITIZE)
  target_compile_options(rgbd_kernels PRIVATE -fsanitize=address -fno-omit-frame-pointer)
endif()
