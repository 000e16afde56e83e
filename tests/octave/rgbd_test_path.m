function p = rgbd_test_path (what)
  % Paths of the files the tests use: 'recording' (XML that plays the bundled recording), 'sim_xml'
  % (XML that opens the simulated sensor's depth, image and IR nodes), 'build' and 'data'. Under
  % ./rgbd test they are the build folder's; in an installed package, where no build folder is
  % given, the toolbox folder's own.

% SPDX-License-Identifier: BSD-3-Clause
  global RGBD_BUILD_DIR
  build = RGBD_BUILD_DIR;
  if isempty (build)
    folder = fileparts (which ("rgbd_sample_recording"));
    switch what
      case "recording", p = rgbd_sample_recording ();
      case "sim_xml",   p = fullfile (folder, "data", "sim_sensor.xml");
      case "data",      p = fullfile (folder, "data");
      otherwise, error ("rgbd:test", "rgbd_test_path: no '%s' outside a build", what);
    end
    return;
  end
  switch what
    case "build",     p = build;
    case "data",      p = fullfile (build, "data");
    case "recording", p = fullfile (build, "rgbd", "data", "sim_scene.xml");
    case "sim_xml",   p = fullfile (build, "data", "sim_sensor.xml");
    otherwise, error ("rgbd:test", "rgbd_test_path: unknown path '%s'", what);
  end
end
