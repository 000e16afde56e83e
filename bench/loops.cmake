# SPDX-License-Identifier: BSD-3-Clause
# The plain C++ program on OpenNI that bench_loops.m measures the plug-ins' loops against; it uses
# none of the toolbox's code.
add_executable(plain_openni_loop ${CMAKE_CURRENT_LIST_DIR}/plain_openni_loop.cpp)
target_link_libraries(plain_openni_loop PRIVATE OpenNI::OpenNI)
target_compile_options(plain_openni_loop PRIVATE -Wall -Wextra $<$<NOT:$<CONFIG:RelWithDebInfo,Release>>:-O2>)
add_dependencies(plain_openni_loop RgbdSimSensorRegistration)
