# SPDX-License-Identifier: BSD-3-Clause
# Imported target OpenNI::OpenNI for OpenNI 1.x (headers in <prefix>/include/ni).
find_path(OPENNI_INCLUDE_DIR XnCppWrapper.h PATH_SUFFIXES ni openni REQUIRED)
find_library(OPENNI_LIBRARY NAMES OpenNI REQUIRED)
find_library(OPENNI_MOCK_MODULE NAMES libnimMockNodes.so.0 nimMockNodes)
find_library(OPENNI_CODECS_MODULE NAMES libnimCodecs.so.0 nimCodecs)
find_library(OPENNI_RECORDER_MODULE NAMES libnimRecorder.so.0 nimRecorder)
if(NOT TARGET OpenNI::OpenNI)
  add_library(OpenNI::OpenNI UNKNOWN IMPORTED)
  set_target_properties(OpenNI::OpenNI PROPERTIES
    IMPORTED_LOCATION ${OPENNI_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${OPENNI_INCLUDE_DIR})
endif()
message(STATUS "OpenNI: ${OPENNI_LIBRARY} (${OPENNI_INCLUDE_DIR})")
