# SPDX-License-Identifier: BSD-3-Clause
# The XML route when memory runs out inside OpenNI (a program of its own: it replaces operator new).
add_executable(test_xml_allocation ${CMAKE_CURRENT_LIST_DIR}/test_xml_allocation.cpp)
target_link_libraries(test_xml_allocation PRIVATE rgbd_runtime GTest::gtest_main)
target_include_directories(test_xml_allocation PRIVATE ${PROJECT_SOURCE_DIR}/Source/common)
target_compile_options(test_xml_allocation PRIVATE -Wall -Wextra)
target_compile_definitions(test_xml_allocation PRIVATE RGBD_OPENNI_PREFIX="${RGBD_OPENNI_PREFIX}")
add_dependencies(test_xml_allocation RgbdSimSensorRegistration)
gtest_discover_tests(test_xml_allocation TEST_PREFIX runtime.)
