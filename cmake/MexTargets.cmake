# SPDX-License-Identifier: BSD-3-Clause
# rgbd_add_mex(NAME <plug-in> SOURCES <files...>)
# Builds one plug-in as an Octave MEX file (<name>.mex, flags from mkoctfile) into the toolbox folder
# and, when CMake's FindMatlab finds MATLAB (or Matlab_ROOT_DIR names it), as a MATLAB MEX file
# (<name>.mexa64) from the same sources into the same folder.
# Every plug-in gets the shared host glue and links the runtime library, found through $ORIGIN.

find_program(MKOCTFILE_EXECUTABLE mkoctfile REQUIRED)
execute_process(COMMAND ${MKOCTFILE_EXECUTABLE} -p INCFLAGS
  OUTPUT_VARIABLE _octave_incflags OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
separate_arguments(_octave_incflags UNIX_COMMAND "${_octave_incflags}")
set(OCTAVE_INCLUDE_DIRS "")
foreach(flag IN LISTS _octave_incflags)
  if(flag MATCHES "^-I(.+)$")
    list(APPEND OCTAVE_INCLUDE_DIRS ${CMAKE_MATCH_1})
  endif()
endforeach()
message(STATUS "Octave MEX include dirs: ${OCTAVE_INCLUDE_DIRS}")

option(RGBD_WITH_MATLAB "Also build MATLAB MEX files when MATLAB is found" ON)
if(RGBD_WITH_MATLAB)
  find_package(Matlab QUIET COMPONENTS MX_LIBRARY)
endif()

set(RGBD_HIDDEN_FLAGS -fvisibility=hidden -fvisibility-inlines-hidden)

function(rgbd_add_mex)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES" ${ARGN})
  set(target ${ARG_NAME}_octave)
  add_library(${target} MODULE ${ARG_SOURCES} ${RGBD_MEX_GLUE_SOURCES})
  target_include_directories(${target} PRIVATE ${OCTAVE_INCLUDE_DIRS} ${RGBD_COMMON_DIR})
  target_compile_definitions(${target} PRIVATE RGBD_HOST_OCTAVE)
  target_compile_options(${target} PRIVATE ${RGBD_HIDDEN_FLAGS} -Wall -Wextra)
  target_link_libraries(${target} PRIVATE rgbd_runtime rgbd_kernels OpenNI::OpenNI)
  # Host symbols (mx*, mex*) are resolved from the running Octave.
  # Only $ORIGIN, in the build too: the folder works wherever it is moved or installed.
  set_target_properties(${target} PROPERTIES
    PREFIX "" SUFFIX ".mex" OUTPUT_NAME ${ARG_NAME}
    LIBRARY_OUTPUT_DIRECTORY ${RGBD_TOOLBOX_DIR}
    BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "$ORIGIN")
  rgbd_folder_file($<TARGET_FILE_NAME:${target}>)
  if(RGBD_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address)
  endif()
  if(Matlab_FOUND)
    matlab_add_mex(NAME ${ARG_NAME}_matlab MODULE OUTPUT_NAME ${ARG_NAME}
      SRC ${ARG_SOURCES} ${RGBD_MEX_GLUE_SOURCES}
      LINK_TO rgbd_runtime rgbd_kernels OpenNI::OpenNI R2017b)
    target_include_directories(${ARG_NAME}_matlab PRIVATE ${RGBD_COMMON_DIR})
    target_compile_definitions(${ARG_NAME}_matlab PRIVATE RGBD_HOST_MATLAB)
    target_compile_options(${ARG_NAME}_matlab PRIVATE ${RGBD_HIDDEN_FLAGS})
    # MATLAB's MEX files (.mexa64) sit beside Octave's (.mex) in the one toolbox folder and share
    # its runtime library.
    set_target_properties(${ARG_NAME}_matlab PROPERTIES
      LIBRARY_OUTPUT_DIRECTORY ${RGBD_TOOLBOX_DIR}
      BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "$ORIGIN")
    rgbd_folder_file($<TARGET_FILE_NAME:${ARG_NAME}_matlab>)
  endif()
endfunction()
