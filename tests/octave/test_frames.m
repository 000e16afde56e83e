% Colour, depth and IR frames: the copy into the host's layout checked pixel for pixel against the
% simulated scene, the gates, one or two outputs, maps that cannot be copied safely.

% SPDX-License-Identifier: BSD-3-Clause

## The outputs of a map that is not read: zeros of the default size.
%!function z = no_rgb ()
%!  z = zeros (480, 640, 3, "uint8");
%!endfunction
%!function z = no_map ()
%!  z = zeros (480, 640, "uint16");
%!endfunction

## The simulated sensor's scene (same arithmetic, same order of operations as the module's), as
## host arrays: element (v+1, u+1) is what the camera sees through pixel column u, row v.
%!function [depth, rgb, ir] = sim_scene (frame, width, height, mirror, origin_x)
%!  [u, v] = meshgrid (0:width-1, 0:height-1);
%!  if (mirror)
%!    u = width - 1 - u;
%!  end
%!  dx = (u / width - 0.5) * 2.0 * 0.56;
%!  dy = (0.5 - v / height) * 2.0 * 0.42;
%!  best = 4000 * ones (height, width);              # the wall of sensor 0
%!  surface = 2 * ones (height, width);              # 1 floor, 2 wall, 3 sphere
%!  t_floor = -1000 ./ dy;
%!  on_floor = dy < 0 & t_floor < best;
%!  best(on_floor) = t_floor(on_floor);
%!  surface(on_floor) = 1;
%!  cx = -800 + 50 * mod (frame, 32) - origin_x;  cy = -500;  cz = 2500;  radius = 350;
%!  a = dx .* dx + dy .* dy + 1.0;
%!  b = -2.0 * (dx * cx + dy * cy + cz);
%!  c = cx * cx + cy * cy + cz * cz - radius * radius;
%!  disc = b .* b - 4.0 * a * c;
%!  t = (-b - sqrt (max (disc, 0))) ./ (2.0 * a);
%!  on_sphere = disc >= 0 & t > 0 & t < best;
%!  best(on_sphere) = t(on_sphere);
%!  surface(on_sphere) = 3;
%!  nx = (dx .* t - cx) / radius;  ny = (dy .* t - cy) / radius;  nz = (t - cz) / radius;
%!  shade = max (0, -(nx .* dx + ny .* dy + nz) ./ sqrt (a));
%!  x = origin_x + dx .* best;
%!  distance = best .* sqrt (a);
%!  depth = uint16 (round (best) .* (best <= 10000));
%!  light = mod (floor (x / 400) + floor (best / 400), 2) == 0;
%!  grey = 60 + 150 * light;
%!  s = 0.25 + 0.75 * shade;
%!  wall = [70 110 200];  sphere = [230 140 40];
%!  rgb = zeros (height, width, 3);
%!  for p = 1:3
%!    plane = wall(p) * ones (height, width);
%!    plane(surface == 1) = grey(surface == 1);
%!    plane(on_sphere) = round (sphere(p) * s(on_sphere));
%!    rgb(:, :, p) = plane;
%!  end
%!  rgb = uint8 (rgb);
%!  albedo = 0.7 * ones (height, width);
%!  albedo(surface == 1) = 0.5 + 0.5 * light(surface == 1);
%!  albedo(on_sphere) = 0.9;
%!  ir = uint16 (min (1023, round (4.0e9 * albedo ./ (distance .* distance))));
%!endfunction

## The frame number (0..31 of the sphere's cycle) at which the scene shows exactly this map.
## which is 1 for depth, 2 for colour, 3 for IR; origin_x is the camera centre's X in mm.
%!function frame = scene_frame (map, which, mirror, origin_x)
%!  frame = -1;
%!  for f = 0:31
%!    [views{1:3}] = sim_scene (f, columns (map), rows (map), mirror, origin_x);
%!    if (isequal (views{which}, map))
%!      frame = f;
%!      return;
%!    end
%!  end
%!endfunction

%!function h = open_sim (image_size, depth_size, ir_size)
%!  node = @(s) struct ("width", s(2), "height", s(1), "fps", 30 / (1 + (s(2) > 640)), "mirror", 0);
%!  cfg = struct ();
%!  if (! isempty (image_size)) cfg.image_node = node (image_size); end
%!  if (! isempty (depth_size)) cfg.depth_node = node (depth_size); end
%!  if (! isempty (ir_size)) cfg.ir_node = node (ir_size); end
%!  rgbd_test_sensors (1);
%!  h = rgbdOpen (cfg);
%!endfunction

## The map-copy rule, pixel for pixel, for equal and differing sizes of the three maps.
%!test
%! sizes = {[480 640], [480 640], [480 640];
%!          [1024 1280], [480 640], [240 320];
%!          [240 320], [240 320], [480 640]};
%! for k = 1:rows (sizes)
%!   [image_size, depth_size, ir_size] = sizes{k, :};
%!   h = open_sim (image_size, depth_size, ir_size);
%!   rgbdSync (h);
%!   [rgb, depth] = rgbdColor (h);
%!   [ir, depth_again] = rgbdInfrared (h);
%!   assert (class (rgb), "uint8");
%!   assert (class (depth), "uint16");
%!   assert (class (ir), "uint16");
%!   assert (size (rgb), [image_size 3]);
%!   assert (size (depth), depth_size);
%!   assert (size (ir), ir_size);
%!   assert (rgbd_same_frames (depth_again, depth));
%!   assert (scene_frame (rgb, 2, false, 25) >= 0);
%!   assert (scene_frame (depth, 1, false, 0) >= 0);
%!   assert (scene_frame (ir, 3, false, 0) >= 0);
%!   rgbdClose (h);
%! end

## Mirrored maps, and the two pixels that show the layout: colour pixel (row 0, column 1) at
## host (1, 2) with red, green, blue in planes 1-3; IR value at (row 2, column 5) at host (3, 6).
%!test
%! h = rgbdOpen (struct ("image_node", struct (), "ir_node", struct (), "depth_node", struct ()));
%! rgbdSync (h);
%! rgb = rgbdColor (h);
%! ir = rgbdInfrared (h);
%! f = scene_frame (rgb, 2, true, 25);
%! assert (f >= 0);
%! assert (scene_frame (ir, 3, true, 0) >= 0);
%! [~, scene_rgb, scene_ir] = sim_scene (f, 640, 480, true, 25);
%! assert (squeeze (rgb(1, 2, :))', squeeze (scene_rgb(1, 2, :))');
%! assert (squeeze (rgb(1, 2, :))', uint8 ([70 110 200]));    # the wall's colour
%! assert (ir(3, 6), scene_ir(3, 6));
%! rgbdClose (h);

## rgbdColor's joint gate: any flag 0, or a generator that holds no node, gives default-size
## zeros for both maps; NaN counts as set. The depth map is 240x320 so that defaults stand out.
%!test
%! h = open_sim ([480 640], [240 320], []);
%! rgbdSync (h);
%! [~, real_depth] = rgbdColor (h);
%! assert (size (real_depth), [240 320]);
%! cases = {"context_initialised", 0, false;
%!          "has_image_node", 0, false;
%!          "has_depth_node", 0, false;
%!          "context_initialised", NaN, true;
%!          "has_image_node", NaN, true};
%! for k = 1:rows (cases)
%!   [field, value, copied] = cases{k, :};
%!   g = h;
%!   g.(field) = value;
%!   [rgb, depth] = rgbdColor (g);
%!   if (copied)
%!     assert (rgbd_same_frames (depth, real_depth));
%!     assert (any (rgb(:)));
%!   else
%!     assert (rgbd_same_frames (rgb, no_rgb()));
%!     assert (rgbd_same_frames (depth, no_map()));
%!   end
%! end
%! rgbdClose (h);
%! h = open_sim ([], [240 320], [480 640]);           # image generator object without a node
%! h.has_image_node = 1;
%! rgbdSync (h);
%! [rgb, depth] = rgbdColor (h);
%! assert (rgbd_same_frames (rgb, no_rgb()));
%! assert (rgbd_same_frames (depth, no_map()));
%! rgbdClose (h);

## rgbdInfrared's gates stand apart: each map is copied or zeroed on its own.
%!test
%! h = open_sim ([], [240 320], [480 640]);
%! rgbdSync (h);
%! [real_ir, real_depth] = rgbdInfrared (h);
%! assert (size (real_depth), [240 320]);
%! assert (any (real_ir(:)));
%! cases = {"context_initialised", 0, false, false;
%!          "has_ir_node", 0, false, true;
%!          "has_depth_node", 0, true, false;
%!          "has_ir_node", NaN, true, true};
%! for k = 1:rows (cases)
%!   [field, value, ir_copied, depth_copied] = cases{k, :};
%!   g = h;
%!   g.(field) = value;
%!   [ir, depth] = rgbdInfrared (g);
%!   if (ir_copied) assert (rgbd_same_frames (ir, real_ir)); else assert (rgbd_same_frames (ir, no_map())); end
%!   if (depth_copied) assert (rgbd_same_frames (depth, real_depth)); else assert (rgbd_same_frames (depth, no_map())); end
%! end
%! rgbdClose (h);
%! h = open_sim ([480 640], [240 320], []);           # IR generator object without a node
%! h.has_ir_node = 1;
%! rgbdSync (h);
%! [ir, depth] = rgbdInfrared (h);
%! assert (rgbd_same_frames (ir, no_map()));
%! assert (size (depth), [240 320]);
%! rgbdClose (h);

## One output: only the first map comes back.
%!test
%! h = open_sim ([480 640], [240 320], [480 640]);
%! rgbdSync (h);
%! assert (size (rgbdColor (h)), [480 640 3]);
%! assert (size (rgbdInfrared (h)), [480 640]);
%! [rgb, depth] = rgbdColor (h);
%! assert (rgbd_same_frames (rgbdColor (h), rgb));
%! rgbdClose (h);

## Frames stay the same between two calls and move on with rgbdSync.
%!test
%! h = open_sim ([480 640], [480 640], [480 640]);
%! rgbdSync (h);
%! [rgb1, depth1] = rgbdColor (h);
%! [ir1, depth1_again] = rgbdInfrared (h);
%! [rgb2, depth2] = rgbdColor (h);
%! assert (rgbd_same_frames ({rgb2, depth2, depth1_again, rgbdInfrared(h)}, {rgb1, depth1, depth1, ir1}));
%! assert (rgbdSync (h));
%! [rgb3, depth3] = rgbdColor (h);
%! assert (! isequal (rgb3, rgb1));
%! assert (! isequal (depth3, depth1));
%! assert (! isequal (rgbdInfrared (h), ir1));
%! rgbdClose (h);

## A handle whose open failed: default zeros, and rgbdSync returns at once without latching.
%!test
%! evalc ('h = rgbdOpen ("/no/such/file.xml");');
%! [rgb, depth] = rgbdColor (h);
%! [ir, depth2] = rgbdInfrared (h);
%! assert (rgbd_same_frames ({rgb, depth, ir, depth2}, {no_rgb(), no_map(), no_map(), no_map()}));
%! assert (rgbdSync (h), false);
%! assert (rgbdSync (h, struct ("adjust_view_point", 1)), false);
%! rgbdClose (h);

## Maps that cannot be copied safely give zeros of their own size, the other map is unaffected:
## a colour map in another pixel format, and maps without data (before the first frame).
%!test
%! unwind_protect
%!   for format = {"yuv422", "grayscale8"}
%!     setenv ("RGBD_SIM_FAULTS", ["image_format=" format{1}]);
%!     h = open_sim ([240 320], [240 320], []);
%!     rgbdSync (h);
%!     [rgb, depth] = rgbdColor (h);
%!     assert (rgbd_same_frames (rgb, zeros (240, 320, 3, "uint8")));
%!     assert (scene_frame (depth, 1, false, 0) >= 0);
%!     rgbdClose (h);
%!   end
%!   setenv ("RGBD_SIM_FAULTS", "no_data");
%!   h = open_sim ([240 320], [240 320], [240 320]);
%!   [rgb, depth] = rgbdColor (h);
%!   [ir, depth2] = rgbdInfrared (h);
%!   assert ({rgb, depth, ir, depth2}, {zeros(240, 320, 3, "uint8"), zeros(240, 320, "uint16"), ...
%!                                      zeros(240, 320, "uint16"), zeros(240, 320, "uint16")});
%!   rgbdSync (h);
%!   assert (any (rgbdColor (h)(:)));
%!   rgbdClose (h);
%! unwind_protect_cleanup
%!   unsetenv ("RGBD_SIM_FAULTS");
%! end_unwind_protect

## Arguments and handles that are refused.
%!test
%! h = open_sim ([240 320], [240 320], [240 320]);
%! rgbdClose (h);
%! for f = {@rgbdColor, @rgbdInfrared}
%!   fn = f{1};
%!   assert (rgbd_test_error (@() fn ()), "rgbd:notEnoughInputs");
%!   assert (rgbd_test_error (@() fn (h, 2)), "rgbd:tooManyInputs");
%!   assert (rgbd_test_error (@() fn (struct ())), "rgbd:invalidHandle");
%!   assert (rgbd_test_error (@() fn (h)), "rgbd:closedHandle");
%! end
%!error id=rgbd:tooManyOutputs [a, b, c] = rgbdColor (struct ());
%!error id=rgbd:tooManyOutputs [a, b, c] = rgbdInfrared (struct ());

## The depth view point follows adjust_view_point, stays without options, NaN and true count as
## set; the colour camera sits 25 mm to the right of the depth camera.
%!test
%! h = open_sim ([240 320], [240 320], []);
%! steps = {{struct("adjust_view_point", 1)}, 25;
%!          {}, 25;
%!          {struct("adjust_view_point", 1, "other", "ignored")}, 25;
%!          {struct("adjust_view_point", 0)}, 0;
%!          {}, 0;
%!          {struct("adjust_view_point", 0)}, 0;
%!          {struct("adjust_view_point", NaN)}, 25;
%!          {struct("adjust_view_point", false)}, 0;
%!          {struct("adjust_view_point", true)}, 25};
%! for k = 1:rows (steps)
%!   [options, origin_x] = steps{k, :};
%!   assert (rgbdSync (h, options{:}));
%!   [~, depth] = rgbdColor (h);
%!   assert (scene_frame (depth, 1, false, origin_x) >= 0, "step %d", k);
%! end
%! rgbdClose (h);

## Without an image node the options are checked but change nothing, and frames still move on.
%!test
%! h = open_sim ([], [240 320], [240 320]);
%! [~, before] = rgbdInfrared (h);
%! assert (rgbdSync (h, struct ("adjust_view_point", 1)));
%! [~, depth] = rgbdInfrared (h);
%! assert (! isequal (depth, before));
%! assert (scene_frame (depth, 1, false, 0) >= 0);
%! assert (rgbd_test_error (@() rgbdSync (h, 1)), "rgbd:invalidOptions");
%! rgbdClose (h);

## Options that are not a struct with a scalar adjust_view_point are refused, before anything is
## touched, also on a handle whose open failed.
%!test
%! h = open_sim ([240 320], [240 320], []);
%! evalc ('failed = rgbdOpen ("/no/such/file.xml");');
%! bad = {1, "adjust_view_point", {}, struct(), struct("adjust_view_point", {}), ...
%!        struct("adjust_view_point", {1, 1})(1:0), struct("adjust_view_point", [1 0]), ...
%!        struct("adjust_view_point", "on"), struct("adjust_view_point", 1i), ...
%!        struct("adjust_view_point", [])};
%! for k = 1:numel (bad)
%!   ids = {rgbd_test_error(@() rgbdSync (h, bad{k})), rgbd_test_error(@() rgbdSync (failed, bad{k}))};
%!   assert ({k, ids{:}}, {k, "rgbd:invalidOptions", "rgbd:invalidOptions"});
%! end
%! assert (rgbd_test_error (@() rgbdSync ()), "rgbd:notEnoughInputs");
%! assert (rgbd_test_error (@() rgbdSync (h, struct ("adjust_view_point", 1), 3)), "rgbd:tooManyInputs");
%! assert (rgbd_test_error (@() rgbdSync (struct ())), "rgbd:invalidHandle");
%! rgbdClose (failed);
%! rgbdClose (h);
%! assert (rgbd_test_error (@() rgbdSync (h)), "rgbd:closedHandle");
%!error id=rgbd:tooManyOutputs [a, b] = rgbdSync (struct ());

## A stalled sensor: rgbdSync says no new frames were latched, and the frames stay as they were.
%!test
%! unwind_protect
%!   setenv ("RGBD_SIM_FAULTS", "stall_after=2");
%!   h = open_sim ([240 320], [240 320], []);
%!   while (rgbdSync (h))
%!   end
%!   [rgb, depth] = rgbdColor (h);
%!   assert (rgbdSync (h), false);
%!   assert (rgbd_same_frames ({rgbdColor(h), depth}, {rgb, depth}));
%!   rgbdSync (h);                                   # no output asked: nothing assigned
%!   assert (! exist ("ans", "var"));
%!   rgbdClose (h);
%! unwind_protect_cleanup
%!   unsetenv ("RGBD_SIM_FAULTS");
%! end_unwind_protect
