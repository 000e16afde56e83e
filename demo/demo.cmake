# SPDX-License-Identifier: BSD-3-Clause
# The demo and the example scripts go into the toolbox folder, beside the plug-ins they use.
file(GLOB RGBD_DEMO_SCRIPTS
  ${CMAKE_CURRENT_LIST_DIR}/*.m
  ${CMAKE_CURRENT_LIST_DIR}/../examples/*.m)
foreach(script IN LISTS RGBD_DEMO_SCRIPTS)
  get_filename_component(name ${script} NAME)
  rgbd_folder_copy(${script} ${name})
endforeach()
