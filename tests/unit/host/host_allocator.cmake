# SPDX-License-Identifier: BSD-3-Clause
# When the runtime library changes the C library allocator, and when it leaves it alone.
add_executable(test_host_allocator ${CMAKE_CURRENT_LIST_DIR}/test_host_allocator.cpp)
target_include_directories(test_host_allocator PRIVATE ${PROJECT_SOURCE_DIR}/Source/common)
target_link_libraries(test_host_allocator PRIVATE rgbd_runtime GTest::gtest_main)
target_compile_options(test_host_allocator PRIVATE -Wall -Wextra)
gtest_discover_tests(test_host_allocator TEST_PREFIX host_allocator.)
