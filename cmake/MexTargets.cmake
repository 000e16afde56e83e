# SPDX-License-Identifier: BSD-3-Clause
# rgbd_add_mex(NAME <plug-in> SOURCES <files...>)
# Builds one plug-in from the same sources for every host that is found:
#   Octave (mkoctfile found): a native Octave function (<name>.oct, the host layer's Octave back
#     end) into the toolbox folder, and a MEX file (<name>.mex, the C MEX back end) into
#     ${RGBD_MEX_DIR}, which keeps Octave's MEX route tested beside the native one (Octave prefers
#     an .oct file to a .mex file of the same folder, so the two cannot share one);
#   MATLAB (CMake's FindMatlab finds it, or Matlab_ROOT_DIR names it): a MATLAB MEX file
#     (<name>.mexa64, the C MEX back end) into the toolbox folder.
# Every plug-in gets the shared host layer and links the runtime library, found through $ORIGIN.
# A host that is not found is skipped with a message; so is the whole plug-in build without either.

option(RGBD_WITH_OCTAVE "Build the Octave plug-ins when mkoctfile is found" ON)
option(RGBD_WITH_MATLAB "Build MATLAB MEX files when MATLAB is found" ON)

set(RGBD_OCTAVE_FOUND FALSE)
if(RGBD_WITH_OCTAVE)
  find_program(MKOCTFILE_EXECUTABLE mkoctfile)
endif()
if(RGBD_WITH_OCTAVE AND MKOCTFILE_EXECUTABLE)
  execute_process(COMMAND ${MKOCTFILE_EXECUTABLE} -p INCFLAGS
    OUTPUT_VARIABLE _octave_incflags OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  separate_arguments(_octave_incflags UNIX_COMMAND "${_octave_incflags}")
  set(OCTAVE_INCLUDE_DIRS "")
  foreach(flag IN LISTS _octave_incflags)
    if(flag MATCHES "^-I(.+)$")
      list(APPEND OCTAVE_INCLUDE_DIRS ${CMAKE_MATCH_1})
    endif()
  endforeach()
  # The link flags of mkoctfile's .oct files, but -shared, which CMake gives a module itself.
  execute_process(COMMAND ${MKOCTFILE_EXECUTABLE} -p DL_LDFLAGS
    OUTPUT_VARIABLE _octave_dl_ldflags OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  separate_arguments(RGBD_OCTAVE_DL_LDFLAGS UNIX_COMMAND "${_octave_dl_ldflags}")
  list(REMOVE_ITEM RGBD_OCTAVE_DL_LDFLAGS -shared)
  if(OCTAVE_INCLUDE_DIRS)
    set(RGBD_OCTAVE_FOUND TRUE)
    message(STATUS "Octave include dirs: ${OCTAVE_INCLUDE_DIRS}")
  else()
    message(STATUS "Octave: ${MKOCTFILE_EXECUTABLE} gives no include dirs; the Octave plug-ins are skipped")
  endif()
elseif(RGBD_WITH_OCTAVE)
  message(STATUS "Octave: mkoctfile not found; the Octave plug-ins (.oct, .mex) and the Octave tests are skipped")
else()
  message(STATUS "Octave: RGBD_WITH_OCTAVE is OFF; the Octave plug-ins (.oct, .mex) are skipped")
endif()

if(RGBD_WITH_MATLAB)
  find_package(Matlab QUIET COMPONENTS MX_LIBRARY)
endif()
if(Matlab_FOUND)
  message(STATUS "MATLAB: ${Matlab_ROOT_DIR}; MATLAB MEX files are built")
else()
  message(STATUS "MATLAB: not found (set Matlab_ROOT_DIR to build for it); MATLAB MEX files are skipped")
endif()

set(RGBD_HIDDEN_FLAGS -fvisibility=hidden -fvisibility-inlines-hidden)
# The Octave MEX build of the plug-ins, kept apart from the toolbox folder.
set(RGBD_MEX_DIR ${CMAKE_BINARY_DIR}/rgbd_mex)

# Flags every plug-in target of one host gets.
function(_rgbd_plugin_flags target)
  target_include_directories(${target} PRIVATE ${RGBD_COMMON_DIR})
  target_compile_options(${target} PRIVATE ${RGBD_HIDDEN_FLAGS} -Wall -Wextra)
  if(RGBD_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address)
  endif()
endfunction()

# The host layer of one Octave back end, compiled once and linked into every plug-in of that
# back end (host_oct.cpp alone, with Octave's headers, takes seconds to compile).
function(_rgbd_octave_host_objects target definition backend)
  if(TARGET ${target})
    return()
  endif()
  add_library(${target} OBJECT ${RGBD_HOST_SOURCES} ${RGBD_COMMON_DIR}/host/${backend})
  target_include_directories(${target} PRIVATE ${OCTAVE_INCLUDE_DIRS})
  target_compile_definitions(${target} PRIVATE ${definition})
  target_link_libraries(${target} PRIVATE rgbd_runtime rgbd_kernels OpenNI::OpenNI)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  _rgbd_plugin_flags(${target})
endfunction()

function(rgbd_add_mex)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES" ${ARGN})
  if(RGBD_OCTAVE_FOUND)
    _rgbd_octave_host_objects(rgbd_host_octave_native RGBD_HOST_OCT host_oct.cpp)
    _rgbd_octave_host_objects(rgbd_host_octave_mex RGBD_HOST_OCTAVE host_mex.cpp)
    # The native Octave function. Host symbols are resolved from the running Octave; only $ORIGIN
    # in the rpath, in the build too, so the folder works wherever it is moved or installed.
    set(target ${ARG_NAME}_octave)
    add_library(${target} MODULE ${ARG_SOURCES} $<TARGET_OBJECTS:rgbd_host_octave_native>)
    target_include_directories(${target} PRIVATE ${OCTAVE_INCLUDE_DIRS})
    target_compile_definitions(${target} PRIVATE RGBD_HOST_OCT)
    target_link_libraries(${target} PRIVATE rgbd_runtime rgbd_kernels OpenNI::OpenNI)
    # Linked as mkoctfile links (-Bsymbolic), so that the build's plug-ins bind their symbols as
    # the package's do.
    target_link_options(${target} PRIVATE ${RGBD_OCTAVE_DL_LDFLAGS})
    _rgbd_plugin_flags(${target})
    set_target_properties(${target} PROPERTIES
      PREFIX "" SUFFIX ".oct" OUTPUT_NAME ${ARG_NAME}
      LIBRARY_OUTPUT_DIRECTORY ${RGBD_TOOLBOX_DIR}
      BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "$ORIGIN")
    rgbd_folder_file($<TARGET_FILE_NAME:${target}>)

    # The same plug-in through Octave's MEX interface, beside the toolbox folder; it finds the
    # folder's runtime library.
    set(target ${ARG_NAME}_octave_mex)
    add_library(${target} MODULE ${ARG_SOURCES} $<TARGET_OBJECTS:rgbd_host_octave_mex>)
    target_include_directories(${target} PRIVATE ${OCTAVE_INCLUDE_DIRS})
    target_compile_definitions(${target} PRIVATE RGBD_HOST_OCTAVE)
    target_link_libraries(${target} PRIVATE rgbd_runtime rgbd_kernels OpenNI::OpenNI)
    _rgbd_plugin_flags(${target})
    set_target_properties(${target} PROPERTIES
      PREFIX "" SUFFIX ".mex" OUTPUT_NAME ${ARG_NAME}
      LIBRARY_OUTPUT_DIRECTORY ${RGBD_MEX_DIR}
      BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "$ORIGIN/../rgbd")
  endif()
  if(Matlab_FOUND)
    matlab_add_mex(NAME ${ARG_NAME}_matlab MODULE OUTPUT_NAME ${ARG_NAME}
      SRC ${ARG_SOURCES} ${RGBD_HOST_SOURCES} ${RGBD_COMMON_DIR}/host/host_mex.cpp
      LINK_TO rgbd_runtime rgbd_kernels OpenNI::OpenNI R2017b)
    target_include_directories(${ARG_NAME}_matlab PRIVATE ${RGBD_COMMON_DIR})
    target_compile_definitions(${ARG_NAME}_matlab PRIVATE RGBD_HOST_MATLAB)
    target_compile_options(${ARG_NAME}_matlab PRIVATE ${RGBD_HIDDEN_FLAGS})
    # MATLAB's MEX files (.mexa64) sit beside Octave's (.oct) in the one toolbox folder and share
    # its runtime library.
    set_target_properties(${ARG_NAME}_matlab PROPERTIES
      LIBRARY_OUTPUT_DIRECTORY ${RGBD_TOOLBOX_DIR}
      BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "$ORIGIN")
    rgbd_folder_file($<TARGET_FILE_NAME:${ARG_NAME}_matlab>)
  endif()
endfunction()
