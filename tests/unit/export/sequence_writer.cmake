# SPDX-License-Identifier: BSD-3-Clause
# rgbdExport's image-sequence writer and its pool of PNG threads: plain C++ and libpng, no host.
find_package(PNG REQUIRED)
find_package(Threads REQUIRED)
add_executable(test_sequence_writer ${CMAKE_CURRENT_LIST_DIR}/test_sequence_writer.cpp
  ${PROJECT_SOURCE_DIR}/Source/rgbdExport/sequence_writer.cpp
  ${PROJECT_SOURCE_DIR}/Source/rgbdExport/png_file.cpp)
target_include_directories(test_sequence_writer PRIVATE ${PROJECT_SOURCE_DIR}/Source/rgbdExport)
target_link_libraries(test_sequence_writer PRIVATE GTest::gtest_main PNG::PNG Threads::Threads)
target_compile_options(test_sequence_writer PRIVATE -Wall -Wextra)
gtest_discover_tests(test_sequence_writer TEST_PREFIX export.)
