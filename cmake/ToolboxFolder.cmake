# SPDX-License-Identifier: BSD-3-Clause
# The toolbox folder: what the build lays into it is listed as it goes, so that the list of its
# files (rgbd_folder_files.txt in the build folder) and `cmake --install` follow the build itself.
#
#   rgbd_folder_copy(<source> <relative path>)   copies a file into the folder at configure time
#   rgbd_folder_file(<relative path>...)         records a file that a build step makes there
#                                                (generator expressions allowed)
#   rgbd_folder_finish()                         writes the list and the install rules

function(rgbd_folder_file)
  set_property(GLOBAL APPEND PROPERTY RGBD_FOLDER_FILES ${ARGN})
endfunction()

function(rgbd_folder_copy source relative)
  configure_file(${source} ${RGBD_TOOLBOX_DIR}/${relative} COPYONLY)
  rgbd_folder_file(${relative})
endfunction()

# Where `cmake --install` puts the folder, relative to CMAKE_INSTALL_PREFIX (or absolute).
set(RGBD_INSTALL_DIR "rgbd" CACHE STRING "Folder the toolbox is installed as")

function(rgbd_folder_finish)
  get_property(files GLOBAL PROPERTY RGBD_FOLDER_FILES)
  list(JOIN files "\n" listing)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/rgbd_folder_files.txt CONTENT "${listing}\n")

  # The files of the list, as laid out; the module list and the recording's XML file name
  # absolute paths, which are then those of the installed folder.
  install(DIRECTORY ${RGBD_TOOLBOX_DIR}/ DESTINATION ${RGBD_INSTALL_DIR} USE_SOURCE_PERMISSIONS)
  install(CODE "
    set(built \"${RGBD_TOOLBOX_DIR}\")
    set(installed \"${RGBD_INSTALL_DIR}\")
    if(NOT IS_ABSOLUTE \"\${installed}\")
      set(installed \"\${CMAKE_INSTALL_PREFIX}/\${installed}\")
    endif()
    foreach(relative simulated_sensor/var/lib/ni/modules.xml data/sim_scene.xml)
      set(file \"\$ENV{DESTDIR}\${installed}/\${relative}\")
      if(EXISTS \"\${file}\")
        file(READ \"\${file}\" text)
        string(REPLACE \"\${built}/\" \"\${installed}/\" text \"\${text}\")
        string(REPLACE \"\\\"\${built}\\\"\" \"\\\"\${installed}\\\"\" text \"\${text}\")
        file(WRITE \"\${file}\" \"\${text}\")
      endif()
    endforeach()
  ")
endfunction()
