% What a sensor is (rgbdSensorInfo, rgbdSensorList), opening by serial number, the default mode of
% a node that lacks it, and point clouds that other tools read (rgbdWritePointCloud).

% SPDX-License-Identifier: BSD-3-Clause

%!shared sims
%! rgbd_test_sensors (3);
%! addpath (fullfile (fileparts (which ("rgbd_test_path")), "string_stand_in"));   # string scalars
%! sims = {"SIM7301", "SIM2514", "SIM9026"};   # the simulated sensors' serials, by index

## The depth that pixel (320, 0) of a 640x480 map sees: the back wall, at 4000 + 500 s mm on sensor s.
%!function s = sensor_seen (h)
%!  rgbdSync (h);
%!  [~, depth] = rgbdInfrared (h);
%!  s = (double (depth(1, 321)) - 4000) / 500;
%!endfunction

## The intrinsics reproduce rgbdUvzToXyz over a whole map, to single-precision rounding:
## X = (u - cx) Z / fx and Y = (cy - v) Z / fy, u and v counted from 0 at the top-left pixel.
%!function assert_intrinsics_reproduce (h, k, depth)
%!  xyz = rgbdUvzToXyz (h, depth);
%!  [v, u] = ndgrid (0:rows (depth) - 1, 0:columns (depth) - 1);
%!  z = double (depth);
%!  x = (u - k.cx) .* z / k.fx;
%!  y = (k.cy - v) .* z / k.fy;
%!  for c = {{1, x}, {2, y}, {3, z}}
%!    got = double (xyz(:, :, c{1}{1}));
%!    tolerance = double (eps (single (z)) + eps (single (abs (c{1}{2}))));
%!    assert (all (abs (got(:) - c{1}{2}(:)) <= tolerance(:)), "axis %d", c{1}{1});
%!  end
%!endfunction

%!test
%! ## Intrinsics at every depth mode size, the frame's own depth with its holes filled.
%! for mode = {[320 240 30], [640 480 30], [1280 1024 15]}
%!   m = mode{1};
%!   h = rgbdOpen (struct ("depth_node", struct ("width", m(1), "height", m(2), "fps", m(3))));
%!   info = rgbdSensorInfo (h);
%!   assert ([info.depth.width info.depth.height info.depth.fps], m);
%!   k = info.depth.intrinsics;
%!   assert ([k.cx k.cy], m(1:2) / 2);
%!   rgbdSync (h);
%!   [~, depth] = rgbdInfrared (h);
%!   assert (size (depth), m([2 1]));
%!   depth(depth == 0) = 9999;
%!   assert_intrinsics_reproduce (h, k, depth);
%!   rgbdClose (h);
%! end

%!test
%! ## With depth drawn from the colour camera: registration shows it, the same intrinsics apply to
%! ## the registered map and to the colour image of its size.
%! h = rgbdOpen (struct ("depth_node", struct (), "image_node", struct ()));
%! assert (rgbdSensorInfo (h).registration, false);
%! rgbdSync (h, struct ("adjust_view_point", true));
%! info = rgbdSensorInfo (h);
%! assert (info.registration, true);
%! [~, depth] = rgbdColor (h);
%! assert_intrinsics_reproduce (h, info.depth.intrinsics, depth);
%! assert (info.image.intrinsics, info.depth.intrinsics);
%! rgbdClose (h);

%!test
%! ## Modes, formats, identity and depth range of a live open, as OpenNI lists them: the modes
%! ## equal those of the refusal message, which reads them on its own.
%! h = rgbdOpen (struct ("depth_node", struct (), "image_node", struct (), "ir_node", struct ()), 1);
%! info = rgbdSensorInfo (h);
%! assert (info.device, struct ("name", "Simulated RGB-D sensor 1", "vendor", "RgbdToolbox", ...
%!                              "serial", sims{2}, "module", "SimulatedSensor 1.0.0.0", "index", 1));
%! assert (info.depth.modes, [640 480 30; 320 240 30; 320 240 60; 1280 1024 15]);
%! assert (info.image.modes, [640 480 30; 320 240 30; 1280 1024 15]);
%! assert (info.ir.modes, [640 480 30; 320 240 30; 320 240 60]);
%! assert ({info.depth.pixel_format, info.image.pixel_format, info.ir.pixel_format}, ...
%!         {"Grayscale16", "RGB24", "Grayscale16"});
%! assert ([info.depth.max_depth info.depth.zero_plane_distance info.depth.zero_plane_pixel_size], ...
%!         [10000 rgbdReadParam(h, "ZPD") rgbdReadParam(h, "ZPPS")]);
%! assert (info.depth.intrinsics.hfov, 2 * atand (0.56), 1e-4);
%! assert (info.ir.intrinsics, info.depth.intrinsics);
%! assert (info.recording, []);
%! rgbdClose (h);
%! for kind = {"depth_node", "image_node", "ir_node"}
%!   try
%!     rgbdOpen (struct (kind{1}, struct ("width", 7, "height", 7)));
%!     error ("the mode 7x7 was taken");
%!   catch err
%!     assert (err.identifier, "rgbd:modeUnavailable");
%!     listed = regexp (err.message, "(\\d+)x(\\d+) at (\\d+) fps", "tokens");
%!     listed = str2double (vertcat (listed{2:end}));   # the first one is the mode asked for
%!     assert (listed, info.(kind{1}(1:end-5)).modes);
%!   end
%! end

%!test
%! ## A stream not opened is []; a recording tells its frames per stream and whether it repeats.
%! h = rgbdOpen (struct ("depth_node", struct ()));
%! info = rgbdSensorInfo (h);
%! assert ({info.image, info.ir, info.depth.intrinsics.cx}, {[], [], 320});
%! rgbdClose (h);
%! oni = fullfile (fileparts (rgbd_sample_recording ()), "sim_scene.oni");
%! for repeat = [true false]
%!   h = rgbdOpen (oni, struct ("repeat", repeat));
%!   info = rgbdSensorInfo (h);
%!   assert (rmfield (info.recording, "recorded_at"), ...
%!           struct ("repeat", repeat, "frames", struct ("depth", 30, "image", 30, "ir", 30), ...
%!                   "duration", 1));                 # 30 frames at 30 fps
%!   assert ([info.depth.width info.depth.height], [640 480]);
%!   assert (info.depth.intrinsics.fx, 320 / 0.56, 1e-9);
%!   rgbdClose (h);
%! end
%! for repeat = {{}, {struct("repeat", false)}}
%!   h = rgbdOpen (rgbd_sample_recording (), repeat{1}{:});
%!   assert (rgbdSensorInfo (h).recording.repeat, isempty (repeat{1}));
%!   rgbdClose (h);
%! end

## A recording names the sensor that made it and when, offers the one mode it holds, and tells
## whether its depth was recorded registered; the other view point is refused by rgbdSync and
## rgbdStart, which leaves the playback usable. The bundled recording is not registered.
%!test
%! folder = tempname ();
%! mkdir (folder);
%! cleanup = onCleanup (@() confirm_recursive_rmdir (false, "local") || rmdir (folder, "s"));
%! utc = @(t) strftime ("%Y-%m-%dT%H:%M:%SZ", gmtime (t));
%! cfg = struct ("depth_node", struct ("width", 320, "height", 240), "image_node", struct ("width", 320, "height", 240));
%! h = rgbdOpen (cfg, 1);   # sensor 1, whose name and serial are not those of the default sensor
%! live = rmfield (rgbdSensorInfo (h).device, {"module", "index"});
%! for registered = [false true]
%!   file = fullfile (folder, sprintf ("take%d.oni", registered));
%!   rgbdSync (h, struct ("adjust_view_point", registered));
%!   started = time ();
%!   rgbdRecord (h, file);
%!   rgbdSync (h);
%!   rgbdSync (h);
%!   rgbdRecord (h);
%!   p = rgbdOpen (file);
%!   info = rgbdSensorInfo (p);
%!   assert (rmfield (info.device, {"module", "index"}), live);
%!   at = info.recording.recorded_at;
%!   bounds = {utc(started - 1), at, utc(time() + 1)};   # ISO 8601 text sorts as time does
%!   assert (numel (at) == 20 && isequal (sort (bounds), bounds), at);
%!   assert ({info.depth.modes, info.image.modes, info.registration}, {[320 240 30], [320 240 30], registered});
%!   assert (rgbdSync (p, struct ("adjust_view_point", registered)));
%!   for call = {@() rgbdSync(p, struct ("adjust_view_point", ! registered)), ...
%!               @() rgbdStart(p, struct ("adjust_view_point", ! registered))}
%!     try
%!       call{1} ();
%!       error ("adjust_view_point %d was accepted", ! registered);
%!     catch err
%!       assert (err.identifier, "rgbd:viewPointUnavailable");
%!     end
%!   end
%!   assert (rgbdSync (p));
%!   assert (rgbdSensorInfo (p).registration, registered);
%!   rgbdClose (p);
%! end
%! rgbdClose (h);
%! ## The bundled recording: not registered; a file of the simulated sensor names it.
%! p = rgbdOpen (rgbd_sample_recording ());
%! info = rgbdSensorInfo (p);
%! assert ({info.registration, info.device.serial, info.depth.modes}, {false, sims{1}, [640 480 30]});
%! assert ([info.depth.zero_plane_distance info.depth.zero_plane_pixel_size], [120 0.105]);
%! rgbdClose (p);

## An XML file's repeat setting is the playback's, unless rgbdOpen is given one.
%!test
%! xml = fileread (rgbd_sample_recording ());
%! file = [tempname() ".xml"];
%! cleanup = onCleanup (@() unlink (file));
%! for setting = {"true", "false"}
%!   fid = fopen (file, "w");
%!   fputs (fid, strrep (xml, 'repeat="true"', sprintf ('repeat="%s"', setting{1})));
%!   fclose (fid);
%!   for given = {{}, {struct("repeat", true)}, {struct("repeat", false)}}
%!     h = rgbdOpen (file, given{1}{:});
%!     expected = strcmp (setting{1}, "true");
%!     if ! isempty (given{1}), expected = given{1}{1}.repeat; end
%!     assert (rgbdSensorInfo (h).recording.repeat, expected);
%!     rgbdClose (h);
%!   end
%! end

%!test
%! ## Serials: the list and the opens agree, they are distinct and the same after reopening, and
%! ## not in index order (so that the next test tells serial from index).
%! list = rgbdSensorList ();
%! assert (size (list), [1 3]);
%! assert ({list.serial}, sims);
%! assert ([list.index], 0:2);
%! assert (all ([list.depth list.image list.ir]));
%! assert (numel (unique ({list.name})), 3);
%! assert (! issorted (sims));
%! for round = 1:2
%!   for k = 1:3
%!     h = rgbdOpen (struct ("depth_node", struct ()), k - 1);
%!     assert (rgbdSensorInfo (h).device.serial, sims{k});
%!     rgbdClose (h);
%!   end
%! end
%! assert (rgbdSensorList (), list);

%!test
%! ## Open by serial picks the sensor with that serial, in any order and as a string scalar; the
%! ## handle's index and the scene are that sensor's.
%! for k = [3 1 2]
%!   h = rgbdOpen (struct ("depth_node", struct (), "ir_node", struct (), "serial", sims{k}));
%!   assert ({h.sensor_index, sensor_seen(h), rgbdSensorInfo(h).device.serial}, {k - 1, k - 1, sims{k}});
%!   rgbdClose (h);
%! end
%! ## Two opens by serial at once, the later one first by index.
%! a = rgbdOpen (struct ("depth_node", struct (), "serial", string (sims{3})));
%! b = rgbdOpen (struct ("depth_node", struct (), "serial", sims{1}));
%! assert ([sensor_seen(a) sensor_seen(b)], [2 0]);
%! rgbdClose (b);
%! rgbdClose (a);

%!test
%! ## An unknown serial is refused, listing the serials present; wrong serial values too.
%! try
%!   rgbdOpen (struct ("depth_node", struct (), "serial", "NOPE42"));
%!   error ("an unknown serial was opened");
%! catch err
%!   assert (err.identifier, "rgbd:sensorUnavailable");
%!   assert (all (cellfun (@(s) ! isempty (strfind (err.message, s)), [sims {"NOPE42"}])));
%! end
%! for bad = {{struct("depth_node", struct (), "serial", 7301)}, {struct("depth_node", struct (), "serial", "")}, ...
%!            {struct("depth_node", struct (), "serial", sims{1}), 0}}
%!   try
%!     rgbdOpen (bad{1}{:});
%!     error ("a bad serial was taken");
%!   catch err
%!     assert (err.identifier, "rgbd:invalidConfig");
%!   end
%! end
%! h = rgbdOpen (struct ("depth_node", struct ()));   # nothing was left open
%! assert (sensor_seen (h), 0);
%! rgbdClose (h);

%!function default_struct_opens_the_only_mode ()
%!  h = rgbdOpen (struct ("depth_node", struct (), "image_node", struct ()));
%!  info = rgbdSensorInfo (h);
%!  assert ({info.depth.modes, [info.image.width info.image.height]}, {[400 300 30], [640 480]});
%!  assert (rgbdSync (h, struct ("wait", "all")));
%!  [rgb, depth] = rgbdColor (h);
%!  frame = rgbdFrameInfo (h);
%!  assert ({size(depth), size(rgb), [frame.depth.width frame.depth.height]}, {[300 400], [480 640 3], [400 300]});
%!  assert (any (depth(:)));
%!  assert (info.depth.intrinsics.cx, 200);
%!  rgbdClose (h);
%!  for explicit = {struct("width", 640), struct("fps", 30), struct("width", 640, "height", 480, "fps", 30)}
%!    try
%!      rgbdOpen (struct ("depth_node", explicit{1}));
%!      error ("a mode the node lacks was taken");
%!    catch err
%!      assert (err.identifier, "rgbd:modeUnavailable");
%!      assert (! isempty (strfind (err.message, "400x300 at 30 fps")));
%!    end
%!  end
%!endfunction

%!test
%! ## A driver whose depth node offers only 400x300: the default struct opens it at that mode, at
%! ## the pace users meet; a mode asked for explicitly is still refused.
%! rgbd_test_with_settings (@() default_struct_opens_the_only_mode (), "paced", "depth_mode=400x300");


%!test
%! ## No sensor: an empty list with the fields.
%! rgbd_test_sensors (0);
%! unwind_protect
%!   list = rgbdSensorList ();
%!   assert (size (list), [1 0]);
%!   assert (fieldnames (list), {"index"; "name"; "vendor"; "serial"; "depth"; "image"; "ir"});
%! unwind_protect_cleanup
%!   rgbd_test_sensors (3);
%! end_unwind_protect

%!test
%! ## A handle whose open failed, a closed handle and bad arguments.
%! evalc ('h = rgbdOpen ("/no/such/file.xml");');
%! assert (h.context_initialised, 0);
%! fail ("rgbdSensorInfo (h)", "did not succeed");
%! assert (rgbd_test_error (@() rgbdSensorInfo (h)), "rgbd:openFailed");
%! rgbdClose (h);
%! assert (rgbd_test_error (@() rgbdSensorInfo (h)), "rgbd:closedHandle");
%!error id=rgbd:notEnoughInputs rgbdSensorInfo ()
%!error id=rgbd:invalidHandle rgbdSensorInfo (42)
%!error id=rgbd:tooManyInputs rgbdSensorList (1)

## Point clouds: a frame's map with its colours, through every format, read back by the reader of
## these tests and, where it is installed, by Open3D.
%!function [xyz, rgb] = frame_points ()
%!  h = rgbdOpen (struct ("depth_node", struct ("width", 320, "height", 240), ...
%!                        "image_node", struct ("width", 320, "height", 240)));
%!  rgbdSync (h, struct ("adjust_view_point", true));
%!  [rgb, depth] = rgbdColor (h);
%!  xyz = rgbdUvzToXyz (h, depth);
%!  rgbdClose (h);
%!endfunction

## The points and colours of a map in file order (row by row), without the points with no depth.
%!function [p, c] = expected (xyz, rgb, keep_all)
%!  p = double (reshape (permute (xyz, [2 1 3]), [], 3));
%!  c = reshape (permute (rgb, [2 1 3]), [], 3);
%!  missing = p(:, 3) == 0;
%!  if (keep_all)
%!    p(missing, :) = NaN;
%!  else
%!    p = p(! missing, :);
%!    c = c(! missing, :);
%!  end
%!endfunction

%!function [p, c] = read_with_open3d (file)
%!  out = [tempname() ".txt"];
%!  script = ["import sys, numpy, open3d; cloud = open3d.io.read_point_cloud(sys.argv[1], " ...
%!            "remove_nan_points=False, remove_infinite_points=False); " ...
%!            "numpy.savetxt(sys.argv[2], numpy.hstack([numpy.asarray(cloud.points), " ...
%!            "255 * numpy.asarray(cloud.colors)]), fmt='%.17g')"];
%!  [status, text] = system (sprintf ("/usr/bin/python3 -c \"%s\" '%s' '%s' 2>&1", script, file, out));
%!  assert (status, 0, text);
%!  values = dlmread (out, " ");
%!  delete (out);
%!  p = values(:, 1:3);
%!  c = uint8 (round (values(:, 4:6)));
%!endfunction

%!function yes = have_open3d ()
%!  yes = system ("/usr/bin/python3 -c 'import open3d' >/dev/null 2>&1") == 0;
%!endfunction

%!test
%! [xyz, rgb] = frame_points ();
%! folder = tempname ();
%! mkdir (folder);
%! unwind_protect
%!   cases = {"a.ply", struct(), false; "b.ply", struct("format", "ascii"), false;
%!            "c.pcd", struct(), false; "d.pcd", struct("format", "ascii"), false;
%!            "e.pcd", struct("organized", true), true; "f.PCD", struct("organized", true, "format", "ascii"), true};
%!   open3d = have_open3d ();
%!   if (! open3d)
%!     warning ("test_sensor_info: /usr/bin/python3 has no open3d; the files are read by the tests' reader only");
%!   end
%!   for k = 1:rows (cases)
%!     [file, options, organized] = cases{k, :};
%!     file = fullfile (folder, file);
%!     rgbdWritePointCloud (file, xyz, rgb, options);
%!     [p, c] = expected (xyz, rgb, organized);
%!     [got_p, got_c, layout] = rgbd_read_point_cloud (file);
%!     assert (isequaln ({got_p, got_c}, {p, c}), file);
%!     if (organized)
%!       assert (layout, [240 320]);
%!     end
%!     if (open3d)
%!       [o_p, o_c] = read_with_open3d (file);
%!       ## Open3D keeps points as double; from a text file they are the text's, not the floats'.
%!       assert (isequaln ({single(o_p), o_c}, {single(p), c}), "%s read by Open3D", file);
%!     end
%!   end
%!   ## Metres, no colours, and an N-by-3 array with a string scalar file name.
%!   rgbdWritePointCloud (fullfile (folder, "m.ply"), xyz, struct ("units", string ("m")));
%!   [got_p, got_c] = rgbd_read_point_cloud (fullfile (folder, "m.ply"));
%!   [p, ~] = expected (xyz, rgb, false);
%!   assert (got_p, double (single (p) / 1000));
%!   assert (got_c, []);
%!   list = [1 2 3; 4 5 0; -7 8.5 9];
%!   rgbdWritePointCloud (string (fullfile (folder, "n.pcd")), list, uint8 ([1 2 3; 4 5 6; 7 8 9]));
%!   [got_p, got_c, layout] = rgbd_read_point_cloud (fullfile (folder, "n.pcd"));
%!   assert ({got_p, got_c, layout}, {list([1 3], :), uint8([1 2 3; 7 8 9]), [1 2]});
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (folder, "s");
%! end_unwind_protect

%!test
%! ## An existing file is kept unless overwrite; bad arguments leave nothing behind.
%! [xyz, rgb] = frame_points ();
%! folder = tempname ();
%! mkdir (folder);
%! unwind_protect
%!   file = fullfile (folder, "cloud.ply");
%!   rgbdWritePointCloud (file, xyz, rgb);
%!   before = dir (file).bytes;
%!   try
%!     rgbdWritePointCloud (file, xyz(1:2, 1:2, :));
%!     error ("an existing file was replaced");
%!   catch err
%!     assert (err.identifier, "rgbd:fileExists");
%!   end
%!   assert (dir (file).bytes, before);
%!   rgbdWritePointCloud (file, xyz(1:2, 1:2, :), struct ("overwrite", true));
%!   assert (dir (file).bytes < before);
%!   bad = {{"x.txt", xyz}, "rgbd:invalidArgument"; {"x.ply", xyz(:, :, 1:2)}, "rgbd:invalidPointMap";
%!          {"x.ply", int16(xyz)}, "rgbd:invalidPointMap"; {"x.ply", complex(xyz)}, "rgbd:invalidPointMap";
%!          {"x.ply", xyz, rgb(1:10, :, :)}, "rgbd:invalidImage"; {"x.ply", xyz, double(rgb)}, "rgbd:invalidImage";
%!          {"x.ply", xyz, struct("organized", true)}, "rgbd:invalidOptions";
%!          {"x.pcd", reshape(xyz, [], 3), struct("organized", true)}, "rgbd:invalidOptions";
%!          {"x.ply", xyz, rgb, struct("format", "text")}, "rgbd:invalidOptions";
%!          {"x.ply", xyz, rgb, struct("units", "cm")}, "rgbd:invalidOptions";
%!          {"x.ply", xyz, rgb, struct("overwrite", NaN)}, "rgbd:invalidOptions";
%!          {"x.ply", xyz, rgb, struct("colour", 1)}, "rgbd:invalidOptions";
%!          {"x.ply", xyz, rgb, struct("a", {1, 2})}, "rgbd:invalidOptions";
%!          {"x.ply"}, "rgbd:notEnoughInputs"; {"x.ply", xyz, rgb, struct(), 1}, "rgbd:tooManyInputs"};
%!   for k = 1:rows (bad)
%!     args = bad{k, 1};
%!     args{1} = fullfile (folder, args{1});
%!     try
%!       rgbdWritePointCloud (args{:});
%!       error ("case %d was written", k);
%!     catch err
%!       assert (strcmp (err.identifier, bad{k, 2}), "case %d: %s", k, err.identifier);
%!     end
%!   end
%!   try
%!     rgbdWritePointCloud (folder, xyz);
%!   catch err
%!     assert (err.identifier, "rgbd:invalidArgument");
%!   end
%!   mkdir (fullfile (folder, "dir.ply"));
%!   try
%!     rgbdWritePointCloud (fullfile (folder, "dir.ply"), xyz, struct ("overwrite", true));
%!     error ("a folder was replaced");
%!   catch err
%!     assert (err.identifier, "rgbd:cannotWrite");
%!   end
%!   try
%!     rgbdWritePointCloud (fullfile (folder, "no", "such", "x.ply"), xyz);
%!     error ("a missing folder was written to");
%!   catch err
%!     assert (err.identifier, "rgbd:cannotWrite");
%!   end
%!   assert (sort ({dir(folder).name}), {".", "..", "cloud.ply", "dir.ply"});
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (folder, "s");
%! end_unwind_protect
