% Opening and closing sensors: the handle, both routes, sets of sensors, handles that are not live.

% SPDX-License-Identifier: BSD-3-Clause

%!shared names, cfg
%! names = {"ni_context_obj"; "depth_obj"; "image_obj"; "ir_obj"; "user_obj"; "scene_obj"; ...
%!          "hands_obj"; "depthMD_obj"; "imageMD_obj"; "irMD_obj"; "context_initialised"; ...
%!          "has_depth_node"; "has_image_node"; "has_ir_node"; "has_scene_node"; ...
%!          "has_hands_node"; "has_user_node"; "sensor_index"; "num_sensors"};
%! cfg = struct ("depth_node", struct (), "image_node", struct ());
%! rgbd_test_sensors (2);

%!function assert_live_frames (h)
%!  rgbdSync (h);
%!  [rgb, depth] = rgbdColor (h);
%!  assert (any (depth(:)));
%!  assert (any (rgb(:)));
%!endfunction

%!function [id, message] = open_error (varargin)
%!  [id, message] = rgbd_test_error (@() rgbdOpen (varargin{:}));
%!endfunction

%!function path = xml_fixture (nodes)
%!  ## An OpenNI XML file opening the given simulated nodes, e.g. {"Depth", "User"}.
%!  path = [tempname() ".xml"];
%!  text = "<OpenNI><ProductionNodes>";
%!  for k = 1:numel (nodes)
%!    text = [text sprintf("<Node type=\"%s\" name=\"%s1\"><Query><Vendor>RgbdToolbox</Vendor></Query></Node>", ...
%!                         nodes{k}, nodes{k})];
%!  end
%!  fid = fopen (path, "w");
%!  fprintf (fid, "%s</ProductionNodes></OpenNI>\n", text);
%!  fclose (fid);
%!endfunction

%!function frames_move_on (h_sync, h_seen)
%!  ## Syncing h_sync latches a new frame of h_seen: both are in one context.
%!  rgbdSync (h_sync);
%!  [~, before] = rgbdColor (h_seen);
%!  rgbdSync (h_sync);
%!  [~, after] = rgbdColor (h_seen);
%!  assert (! isequal (before, after));   # the moving sphere
%!endfunction

## The handle of a failed open: first fill only, every address filled, both lines printed; its
## count is the one the last configuration open found (2 sensors here).
%!test
%! rgbdClose (rgbdOpen (cfg));
%! missing = ["/no/such/folder/" repmat("x", 1, 300) ".xml"];
%! out = evalc ("h = rgbdOpen (missing);");
%! lines = strsplit (strtrim (out), "\n");
%! assert (numel (lines), 2);
%! assert (strncmp (lines{1}, "Open failed: ", 13));
%! assert (lines{2}(1), " ");
%! assert (! isempty (strfind (lines{2}, missing)));   # the whole path, not its first 255 characters
%! assert (fieldnames (h), names);
%! for k = 1:10
%!   assert (class (h.(names{k})), "uint8");
%!   assert (size (h.(names{k})), [1 8]);
%!   assert (rgbd_test_address (h, names{k}) != 0);
%! end
%! for k = 11:17
%!   assert (h.(names{k}), 0);
%! end
%! assert ([h.sensor_index h.num_sensors], [0 2]);
%! rgbdClose (h);

## The XML route on the bundled recording: depth, image and IR found, a user generator created.
%!test
%! h = rgbdOpen (rgbd_test_path ("recording"));
%! assert ([h.context_initialised h.has_depth_node h.has_image_node h.has_ir_node], [1 1 1 1]);
%! assert ([h.has_user_node h.has_scene_node h.has_hands_node h.sensor_index], [1 0 0 0]);
%! assert_live_frames (h);
%! rgbdClose (h);

## XML files that define their own user node, or no IR node: the file's user node is kept and not
## reported as made by rgbdOpen; a missing IR node is reported absent and gives zeros.
%!test
%! own_user = xml_fixture ({"Depth", "Image", "User"});
%! no_ir = xml_fixture ({"Depth", "Image"});
%! unwind_protect
%!   h = rgbdOpen (own_user);
%!   assert ([h.context_initialised h.has_depth_node h.has_image_node h.has_ir_node h.has_user_node], [1 1 1 0 0]);
%!   assert (rgbdSync (h));
%!   assert_live_frames (h);
%!   rgbdClose (h);
%!   h = rgbdOpen (no_ir);
%!   assert ([h.context_initialised h.has_depth_node h.has_ir_node h.has_user_node], [1 1 0 1]);
%!   assert (rgbdSync (h));
%!   [ir, depth] = rgbdInfrared (h);
%!   assert (rgbd_same_frames (ir, zeros (480, 640, "uint16")));
%!   assert (any (depth(:)));
%!   rgbdClose (h);
%! unwind_protect_cleanup
%!   delete (own_user);
%!   delete (no_ir);
%! end_unwind_protect

## A numeric second argument (a sensor index) is not read by the XML route.
%!test
%! h = rgbdOpen (rgbd_test_path ("recording"), 3);
%! assert (h.sensor_index, 0);
%! rgbdClose (h);

## The configuration route: defaults, only the nodes asked for, truncated settings and index.
%!test
%! h = rgbdOpen (struct ("depth_node", struct (), "unrelated", 7));
%! assert ([h.context_initialised h.has_depth_node], [1 1]);
%! assert ([h.has_image_node h.has_ir_node h.has_scene_node h.has_hands_node h.has_user_node], zeros (1, 5));
%! assert (h.num_sensors, 2);
%! rgbdSync (h);
%! [~, depth] = rgbdInfrared (h);
%! assert (size (depth), [480 640]);
%! rgbdClose (h);
%! h = rgbdOpen (struct ("depth_node", struct ("width", 320.7, "height", 240.2)));
%! rgbdSync (h);
%! [~, depth] = rgbdInfrared (h);
%! assert (size (depth), [240 320]);
%! rgbdClose (h);

## Modes the nodes offer, at the pace users meet: the colour image at 1280x1024 (15 fps) and depth at
## 320x240 (60 fps) arrive in those sizes.
%!function open_large_colour ()
%!  h = rgbdOpen (struct ("image_node", struct ("width", 1280, "height", 1024, "fps", 15), ...
%!                        "depth_node", struct ("width", 320, "height", 240, "fps", 60)));
%!  assert (rgbdSync (h));
%!  [rgb, depth] = rgbdColor (h);
%!  assert ({size(rgb), size(depth)}, {[1024 1280 3], [240 320]});
%!  assert (any (rgb(:)) && any (depth(:)));
%!  rgbdClose (h);
%!endfunction
%!test
%! rgbd_test_with_settings (@() open_large_colour (), "paced");

## A mode, frame rate or mirroring that a node does not offer refuses the open, at index 0 or when
## joining a set; the message names the node and lists the modes it offers. Nothing stays open:
## the set's sensor 0 keeps working and the set still takes sensor 1.
%!test
%! offers_depth = "640x480 at 30 fps, 320x240 at 30 fps, 320x240 at 60 fps";
%! cases = {struct("image_node", struct("width", 1280, "height", 1024), "depth_node", struct()), ...
%!            "image", "1280x1024 at 30 fps", "640x480 at 30 fps, 320x240 at 30 fps, 1280x1024 at 15 fps"
%!          struct("depth_node", struct("width", 100, "height", 100)), "depth", "100x100 at 30 fps", offers_depth
%!          struct("depth_node", struct("fps", 5)), "depth", "640x480 at 5 fps", offers_depth
%!          struct("ir_node", struct("width", -1)), "IR", "-1x480 at 30 fps", offers_depth
%!          struct("depth_node", struct(), "scene_node", struct("mirror", 0)), "scene", "mirror", "mirror field"};
%! h0 = rgbdOpen (cfg, 0);
%! for k = 1:rows (cases)
%!   [request, node, asked, offered] = cases{k, :};
%!   for index = [0 1]
%!     [id, message] = open_error (request, index);
%!     assert (id, "rgbd:modeUnavailable");
%!     assert (! isempty (strfind (message, sprintf ("%s node of the sensor at index %d", node, index))), message);
%!     assert (! isempty (strfind (message, asked)), message);
%!     assert (! isempty (strfind (message, offered)), message);
%!   end
%! end
%! h1 = rgbdOpen (cfg, 1);
%! assert (h1.ni_context_obj, h0.ni_context_obj);
%! frames_move_on (h0, h1);
%! rgbdClose (h1);
%! rgbdClose (h0);

## The scene, hands and user nodes open through a configuration struct (the scene with its default
## mirroring, which it cannot change), and rgbdSync still latches new frames with them running.
%!function open_analysers ()
%!  h = rgbdOpen (struct ("depth_node", struct (), "scene_node", struct (), ...
%!                        "hands_node", struct ("width", 1), "user_node", struct ()));
%!  assert ([h.context_initialised h.has_depth_node h.has_scene_node h.has_hands_node h.has_user_node], ones (1, 5));
%!  assert ([h.has_image_node h.has_ir_node], [0 0]);
%!  assert (rgbdSync (h));
%!  [~, before] = rgbdInfrared (h);
%!  assert (rgbdSync (h));
%!  [~, after] = rgbdInfrared (h);
%!  assert (! isequal (before, after));
%!  rgbdClose (h);
%!endfunction
%!test
%! rgbd_test_with_settings (@() open_analysers (), "paced");

## Mirroring: 0 flips the picture back, NaN counts as on.
%!function d = first_depth (mirror)
%!  h = rgbdOpen (struct ("depth_node", struct ("mirror", mirror)));
%!  rgbdSync (h);
%!  [~, d] = rgbdInfrared (h);
%!  rgbdClose (h);
%!endfunction
%!test
%! on = first_depth (1);
%! assert (rgbd_same_frames (first_depth (0), fliplr (on)));
%! assert (rgbd_same_frames (first_depth (NaN), on));

## A struct that asks for no node: the context is set up and nothing is opened.
%!test
%! h = rgbdOpen (struct ());
%! assert (h.context_initialised, 1);
%! assert ([h.has_depth_node h.has_image_node h.has_ir_node h.has_user_node], zeros (1, 4));
%! rgbdClose (h);

## Two sensors opened by index share one context and report the set's size; either closing order
## keeps the other sensor working until its own close.
%!test
%! for order = {[1 2], [2 1]}
%!   h = {rgbdOpen(cfg, 0), rgbdOpen(cfg, 1.9)};
%!   assert (h{1}.ni_context_obj, h{2}.ni_context_obj);
%!   assert ([h{1}.num_sensors h{2}.num_sensors], [2 2]);
%!   assert ([h{1}.sensor_index h{2}.sensor_index], [0 1]);
%!   assert (! isequal (h{1}.depth_obj, h{2}.depth_obj));
%!   first = order{1}(1); second = order{1}(2);
%!   rgbdClose (h{first});
%!   assert_live_frames (h{second});
%!   rgbdClose (h{second});
%!   fail ("rgbdSync (h{second})", "not live");
%! end

## An open by index joins the latest configuration set that has a live handle, whatever XML opens,
## successful or failed, came before or in between; syncing sensor 0 then moves sensor 1 on. At the
## pace users meet, and with the handles closed in either order.
%!function xml_opens_leave_sets_whole (cfg)
%!  missing = "/no/such/folder/sensor.xml";
%!  for xml = {rgbd_test_path("recording"), missing}
%!    for xml_first = [true false]
%!      if (xml_first)
%!        evalc ("hx = rgbdOpen (xml{1});");
%!        h0 = rgbdOpen (cfg, 0);
%!      else
%!        h0 = rgbdOpen (cfg, 0);
%!        evalc ("hx = rgbdOpen (xml{1});");
%!      end
%!      assert (hx.context_initialised, double (! strcmp (xml{1}, missing)));
%!      h1 = rgbdOpen (cfg, 1);
%!      assert (h1.ni_context_obj, h0.ni_context_obj);
%!      assert (! isequal (h1.ni_context_obj, hx.ni_context_obj));
%!      frames_move_on (h0, h1);
%!      if (xml_first)
%!        rgbdClose (hx); rgbdClose (h0); frames_move_on (h1, h1); rgbdClose (h1);
%!      else
%!        rgbdClose (h1); rgbdClose (h0); rgbdClose (hx);
%!      end
%!    end
%!  end
%!endfunction
%!test
%! rgbd_test_with_settings (@() xml_opens_leave_sets_whole (cfg), "paced");

## With an earlier set still open, index 1 joins the set started last, not the first one.
%!test
%! stale = rgbdOpen (cfg, 0);
%! h0 = rgbdOpen (cfg, 0);
%! h1 = rgbdOpen (cfg, 1);
%! assert (! isequal (h0.ni_context_obj, stale.ni_context_obj));
%! assert (h1.ni_context_obj, h0.ni_context_obj);
%! frames_move_on (h0, h1);
%! rgbdClose (h1); rgbdClose (h0);
%! assert_live_frames (stale);
%! rgbdClose (stale);

## One sensor opened twice in a set: closing one handle leaves the other's streams running.
%!test
%! h0 = rgbdOpen (cfg, 0);
%! h1 = rgbdOpen (cfg, 1);
%! again = rgbdOpen (cfg, 1);
%! rgbdClose (h1);
%! rgbdSync (again);
%! [~, before] = rgbdColor (again);
%! rgbdSync (again);
%! [~, after] = rgbdColor (again);
%! assert (! isequal (before, after));   # the moving sphere: new frames still arrive
%! rgbdClose (again);
%! rgbdClose (h0);

## The two sensors deliver different pictures.
%!test
%! h0 = rgbdOpen (cfg, 0);
%! h1 = rgbdOpen (cfg, 1);
%! rgbdSync (h0);
%! [~, d0] = rgbdColor (h0);
%! [~, d1] = rgbdColor (h1);
%! assert (! isequal (d0, d1));
%! rgbdClose (h0);
%! rgbdClose (h1);

## An index that names no attached sensor is refused, and nothing stays open.
%!test
%! h0 = rgbdOpen (cfg, 0);
%! try
%!   rgbdOpen (cfg, 5);
%!   error ("no error was raised");
%! catch e
%!   assert (e.identifier, "rgbd:sensorUnavailable");
%!   assert (! isempty (strfind (e.message, "index 5")));
%!   assert (! isempty (strfind (e.message, "2 sensor")));
%! end
%! assert_live_frames (h0);
%! rgbdClose (h0);
%!error id=rgbd:sensorUnavailable rgbdOpen (struct ("depth_node", struct ()), -1)

## An index other than 0 with no open set starts a new set instead of using a dead context.
%!test
%! h0 = rgbdOpen (cfg, 0);
%! rgbdClose (h0);
%! h1 = rgbdOpen (cfg, 1);
%! assert (rgbd_test_address (h1, "ni_context_obj") != 0);
%! assert ([h1.context_initialised h1.sensor_index], [1 1]);
%! assert_live_frames (h1);
%! rgbdClose (h1);

## Closing twice frees nothing and warns; a closed handle never names a newer sensor.
%!test
%! h1 = rgbdOpen (cfg);
%! rgbdClose (h1);
%! h2 = rgbdOpen (cfg);
%! for k = 1:10
%!   assert (! isequal (h1.(names{k}), h2.(names{k})));
%! end
%! warning ("off", "rgbd:alreadyClosed", "local");
%! rgbdClose (h1);
%! assert_live_frames (h2);
%! rgbdClose (h2);
%!warning id=rgbd:alreadyClosed
%! h = rgbdOpen (struct ());
%! rgbdClose (h);
%! rgbdClose (h);

## rgbdClose('all') closes every sensor still open, of every set, acquiring or not, and counts them;
## a handle's close counts 1, a second close 0. Opening works after it.
%!test
%! rgbd_test_sensors (2);
%! a = rgbdOpen (cfg, 0);
%! b = rgbdOpen (cfg, 1);
%! p = rgbdOpen (rgbd_test_path ("recording"));
%! rgbdStart (p);
%! assert (rgbdClose ("all"), 3);
%! for h = {a, b, p}
%!   fail ("rgbdSync (h{1})", "not live");
%! end
%! assert (rgbdClose ("all"), 0);
%! h = rgbdOpen (cfg);
%! assert (rgbdClose (h), 1);
%! warning ("off", "rgbd:alreadyClosed", "local");
%! assert (rgbdClose (h), 0);

## Clearing the functions closes every sensor; old handles are then not live, and opening works.
%!test
%! h = rgbdOpen (cfg);
%! rgbdSync (h);
%! clear functions   # also clears this file's helper functions: the checks below are inline
%! fail ("rgbdColor (h)", "not live");
%! warning ("off", "rgbd:alreadyClosed", "local");
%! rgbdClose (h);
%! h = rgbdOpen (cfg);
%! rgbdSync (h);
%! [~, depth] = rgbdColor (h);
%! assert (any (depth(:)));
%! rgbdClose (h);

## Arguments that are not what rgbdOpen takes.
%!error id=rgbd:notEnoughInputs rgbdOpen ()
%!error id=rgbd:tooManyInputs rgbdOpen (struct (), 0, 1)
%!error id=rgbd:invalidArgument rgbdOpen (42)
%!error id=rgbd:invalidArgument rgbdOpen ({"a.xml"})
%!error id=rgbd:invalidArgument rgbdOpen (struct (), "0")
%!error id=rgbd:invalidArgument rgbdOpen (struct (), [0 1])
%!error id=rgbd:invalidConfig rgbdOpen (struct ("depth_node", struct ("width", "640")))
%!error id=rgbd:tooManyOutputs [a, b] = rgbdOpen (struct ())
%!error id=rgbd:invalidHandle rgbdClose (struct ("depth_obj", uint8 (1:8)))
%!error id=rgbd:invalidHandle rgbdClose (42)
%!error id=rgbd:notEnoughInputs rgbdClose ()

## Many open/close cycles grow the heap no faster than OpenNI's own context set-up and shut-down
## (rgbdSensorCount is that bare Init/Shutdown); OpenNI also keeps a few hundred bytes per node made.
%!testif ; exist ("heap_in_use") == 3   # the heap probe comes with the build, not the package
%! n = 500;
%! for k = 1:20, rgbdSensorCount (); h = rgbdOpen (cfg); rgbdClose (h); end   # warm up
%! before = heap_in_use ();
%! for k = 1:n, rgbdSensorCount (); end
%! baseline = (heap_in_use () - before) / n;
%! before = heap_in_use ();
%! for k = 1:n, h = rgbdOpen (cfg); rgbdClose (h); end
%! growth = (heap_in_use () - before) / n;
%! printf ("      heap per cycle: open/close %.0f bytes, bare OpenNI init/shutdown %.0f bytes\n", growth, baseline);
%! assert (growth <= max (baseline, 0) + 1024);
