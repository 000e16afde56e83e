# SPDX-License-Identifier: BSD-3-Clause
# The frame copy kernels alone.
add_executable(test_copy_kernels ${CMAKE_CURRENT_LIST_DIR}/test_copy_kernels.cpp)
target_link_libraries(test_copy_kernels PRIVATE rgbd_kernels GTest::gtest_main)
target_compile_options(test_copy_kernels PRIVATE -Wall -Wextra)
gtest_discover_tests(test_copy_kernels TEST_PREFIX kernels.)
