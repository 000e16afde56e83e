# SPDX-License-Identifier: BSD-3-Clause
# The recording checker and repair: plain C++ over the file format (no host or OpenNI dependency),
# compiled into the runtime library, its tests, its benchmark and the fuzz target.
set(RGBD_RECORDING_CHECK_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/recording_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recording_walker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/walker_nodes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/walker_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/walker_fields.cpp
  ${CMAKE_CURRENT_LIST_DIR}/byte_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_collector.cpp
  ${CMAKE_CURRENT_LIST_DIR}/repair_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recording_repair.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recording_finish.cpp)
