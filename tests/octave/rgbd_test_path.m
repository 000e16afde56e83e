function p = rgbd_test_path (what)
  % Paths of the build products the tests use: 'build', 'data', 'recording' (XML that plays the
  % bundled recording), 'sim_xml' (XML that opens the simulated sensor's depth, image and IR nodes).
  global RGBD_BUILD_DIR
  build = RGBD_BUILD_DIR;
  if isempty (build)
    build = fullfile (fileparts (mfilename ("fullpath")), "..", "..", "build");
  end
  switch what
    case "build",     p = build;
    case "data",      p = fullfile (build, "data");
    case "recording", p = fullfile (build, "rgbd", "data", "sim_scene.xml");
    case "sim_xml",   p = fullfile (build, "data", "sim_sensor.xml");
    otherwise, error ("rgbd_test_path: unknown path '%s'", what);
  end
end
