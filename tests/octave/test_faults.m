% Faults of the simulated sensor (RGBD_SIM_FAULTS, read when a context is initialised): a sensor that
% stops delivering, node creation that fails, a colour format other than RGB24, frames without data.
% Every case ends with the sensor closed and a clean sensor opening and delivering again.

% SPDX-License-Identifier: BSD-3-Clause

%!shared cfg, small
%! small = struct ("width", 320, "height", 240);
%! cfg = struct ("depth_node", small, "image_node", small, "ir_node", small);
%! rgbd_test_sensors (2);

%!function with_faults (faults, body)
%!  setenv ("RGBD_SIM_FAULTS", faults);
%!  unwind_protect
%!    body ();
%!  unwind_protect_cleanup
%!    unsetenv ("RGBD_SIM_FAULTS");
%!  end_unwind_protect
%!endfunction

%!function assert_clean_open_delivers ()
%!  h = rgbdOpen (struct ("depth_node", struct (), "image_node", struct ()));
%!  assert (rgbdSync (h));
%!  [rgb, depth] = rgbdColor (h);
%!  assert (any (rgb(:)) && any (depth(:)));
%!  rgbdClose (h);
%!endfunction

%!function maps = latched_maps (h)
%!  [rgb, depth] = rgbdColor (h);
%!  maps = {rgb, depth, rgbdInfrared(h)};
%!endfunction

## Each stream delivers frames 1 and 2, then nothing. The streams need not reach frame 2 at the same
## sync (under load one may lag), and a sync that latches a lagging stream may still return false,
## because a wait timed out. What holds: syncs end up false, every stream then holds frame 2, and a
## further false sync leaves the maps as they are.
%!function stalled_sensor (h)
%!  while (rgbdSync (h))
%!  end
%!  settled = false;
%!  for k = 1:4                          # one more sync per stream that may lag, and one to see it
%!    before = latched_maps (h);
%!    settled = ! rgbdSync (h, struct ("adjust_view_point", 0)) && isequal (latched_maps (h), before);
%!    if (settled)
%!      break;
%!    end
%!  end
%!  assert (settled);
%!  maps = latched_maps (h);
%!  assert (any (maps{1}(:)) && any (maps{2}(:)) && any (maps{3}(:)));
%!  info = rgbdFrameInfo (h);
%!  assert ([info.depth.frame_id info.image.frame_id info.ir.frame_id], [2 2 2]);
%!  rgbdClose (h);
%!endfunction

%!function out = lasterr_of (call)
%!  out = {"", ""};
%!  try
%!    call ();
%!  catch err
%!    words = regexp (err.message, "create an? (\\w+) node", "tokens", "once");
%!    out = {err.identifier, [words{:}]};
%!  end
%!endfunction

%!function refused_join_keeps_set ()
%!  h0 = rgbdOpen (struct ("depth_node", struct (), "image_node", struct ()), 0);
%!  assert (lasterr_of (@() rgbdOpen (struct ("depth_node", struct (), "hands_node", struct ()), 1)), ...
%!          {"rgbd:sensorUnavailable", "hands"});
%!  h1 = rgbdOpen (struct ("depth_node", struct ()), 1);   # the set still takes sensors
%!  assert ([h1.context_initialised h1.has_depth_node], [1 1]);
%!  assert (rgbdSync (h0));
%!  [~, depth] = rgbdColor (h0);
%!  assert (any (depth(:)));
%!  rgbdClose (h1);
%!  rgbdClose (h0);
%!endfunction

%!function refused_opens_keep_nothing (cfg)
%!  n = 200;
%!  refuse = @() lasterr_of (@() rgbdOpen (cfg));
%!  for k = 1:20, rgbdSensorCount (); refuse (); end   # warm up
%!  before = heap_in_use ();
%!  for k = 1:n, rgbdSensorCount (); end
%!  baseline = (heap_in_use () - before) / n;
%!  before = heap_in_use ();
%!  for k = 1:n, refuse (); end
%!  growth = (heap_in_use () - before) / n;
%!  printf ("      heap per refused open %.0f bytes, bare OpenNI init/shutdown %.0f bytes\n", growth, baseline);
%!  assert (growth <= max (baseline, 0) + 1024);
%!endfunction

%!function xml_open_fails ()
%!  out = evalc ('h = rgbdOpen (rgbd_test_path ("sim_xml"));');
%!  assert (strncmp (out, "Open failed: ", 13));
%!  assert ([h.context_initialised h.has_depth_node h.has_ir_node], [0 0 0]);
%!  assert (rgbdInfrared (h), zeros (480, 640, "uint16"));
%!  rgbdClose (h);
%!endfunction

%!function xml_user_absent ()
%!  h = rgbdOpen (rgbd_test_path ("sim_xml"));
%!  assert ([h.context_initialised h.has_depth_node h.has_image_node h.has_ir_node h.has_user_node], ...
%!          [1 1 1 1 0]);
%!  assert (rgbdSync (h));
%!  rgbdClose (h);
%!endfunction

%!function colour_not_rgb24 ()
%!  h = rgbdOpen (rgbd_test_path ("sim_xml"));
%!  assert (rgbdSync (h));
%!  [rgb, depth] = rgbdColor (h);
%!  assert (rgbd_same_frames (rgb, zeros (480, 640, 3, "uint8")));
%!  assert (any (depth(:)) && any (rgbdInfrared (h)(:)));
%!  rgbdClose (h);
%!endfunction

%!function frames_without_data (cfg)
%!  h = rgbdOpen (cfg);
%!  [rgb, depth] = rgbdColor (h);
%!  [ir, depth2] = rgbdInfrared (h);
%!  assert ({rgb, depth, ir, depth2}, {zeros(240, 320, 3, "uint8"), zeros(240, 320, "uint16"), ...
%!                                     zeros(240, 320, "uint16"), zeros(240, 320, "uint16")});
%!  xyz = rgbdUvzToXyz (h, depth);
%!  assert (size (xyz), [240 320 3]);
%!  assert (rgbd_same_frames (xyz(:, :, 3), zeros (240, 320, "single")));
%!  assert (rgbdReadParam (h, "Gain"), 50);
%!  assert (rgbdSync (h));
%!  [rgb, depth] = rgbdColor (h);
%!  assert (any (rgb(:)) && any (depth(:)) && any (rgbdInfrared (h)(:)));
%!  rgbdClose (h);
%!endfunction

## A sensor that stops delivering, through both routes: rgbdSync returns false once OpenNI's wait
## times out, the frames stay the last ones delivered, and close still works.
%!test
%! with_faults ("stall_after=2", @() stalled_sensor (rgbdOpen (cfg)));
%! with_faults ("stall_after=2", @() stalled_sensor (rgbdOpen (rgbd_test_path ("sim_xml"))));
%! assert_clean_open_delivers ();

## One stream that stops (IR only): the default wait then returns false, and rgbdFrameInfo shows
## that depth and colour moved on while IR stayed at its last frame.
%!function ir_stalled_sensor (h)
%!  for k = 1:5                          # until the first sync that IR cannot complete
%!    if (! rgbdSync (h))
%!      break;
%!    end
%!  end
%!  before = rgbdFrameInfo (h);
%!  assert (rgbdSync (h), false);
%!  after = rgbdFrameInfo (h);
%!  moved = [after.depth.frame_id > before.depth.frame_id, after.image.frame_id > before.image.frame_id, ...
%!           after.ir.frame_id > before.ir.frame_id];
%!  assert ({moved, after.ir.frame_id, after.ir.is_new}, {[true true false], 2, false});
%!  rgbdClose (h);
%!endfunction
%!test
%! with_faults ("stall_after=2:ir", @() ir_stalled_sensor (rgbdOpen (cfg)));
%! assert_clean_open_delivers ();

## A stalled sensor is reported after one of OpenNI's 2 s waits, whichever wait is asked for:
## 'both' does not wait a second time once the first wait brought nothing.
%!function stalled_waits (h)
%!  while (rgbdSync (h, struct ("wait", "all")))
%!  end
%!  for wait = {"both", "all", "any"}
%!    start = tic ();
%!    assert (rgbdSync (h, struct ("wait", wait{1})), false);
%!    waited = toc (start);
%!    assert (waited < 3, "%s waited %.1f s", wait{1}, waited);
%!  end
%!  rgbdClose (h);
%!endfunction
%!test
%! setenv ("RGBD_SIM_PACING", "paced");
%! unwind_protect
%!   with_faults ("stall_after=2", @() stalled_waits (rgbdOpen (cfg)));
%! unwind_protect_cleanup
%!   setenv ("RGBD_SIM_PACING", "fast");
%! end_unwind_protect

## Node creation that fails: the configuration route refuses the open with an error naming the
## node, whichever node of the request fails, at index 0 or when joining a set of sensors.
%!test
%! request = struct ("depth_node", struct (), "image_node", struct (), "ir_node", struct (), ...
%!                   "user_node", struct (), "scene_node", struct (), "hands_node", struct ());
%! cases = {"device", "image"; "image", "image"; "depth", "depth"; "ir", "IR"; ...
%!          "scene", "scene"; "user", "user"; "hands", "hands"};
%! for k = 1:rows (cases)
%!   [kind, node] = cases{k, :};
%!   with_faults (["fail_create=" kind], @() ...
%!     assert (lasterr_of (@() rgbdOpen (request)), {"rgbd:sensorUnavailable", node}));
%! end
%! with_faults ("fail_create=hands", @() refused_join_keeps_set ());
%! assert_clean_open_delivers ();

## A node that cannot start generating refuses the open, naming the node and OpenNI's reason.
%!test
%! setenv ("RGBD_SIM_FAULTS", "fail_start");
%! err = struct ("identifier", "", "message", "no error was raised");
%! try
%!   rgbdOpen (cfg);
%! catch err
%! end
%! unsetenv ("RGBD_SIM_FAULTS");
%! assert (err.identifier, "rgbd:sensorUnavailable");
%! assert (! isempty (strfind (err.message, "image node of the sensor at index 0 could not start generating")), ...
%!         err.message);
%! assert (! isempty (strfind (err.message, "OpenNI: ")), err.message);
%! assert_clean_open_delivers ();

## A refused open keeps nothing: many of them grow the heap no faster than OpenNI's own bare
## init/shutdown (rgbdSensorCount), plus the few hundred bytes OpenNI keeps per node it made.
## Refused for a node that cannot be created, and for a mode that a created node does not offer.
%!testif ; exist ("heap_in_use") == 3   # the heap probe comes with the build, not the package
%! with_faults ("fail_create=ir", @() refused_opens_keep_nothing (cfg));
%! refused_opens_keep_nothing (struct ("depth_node", struct (), "ir_node", struct ("fps", 5)));

## The XML route: a node that the file names and that cannot be created fails OpenNI's own
## initialisation (reported, context_initialised 0, the handle still closes); the user generator
## that the route adds itself is reported absent when it cannot be created.
%!test
%! with_faults ("fail_create=ir", @() xml_open_fails ());
%! with_faults ("fail_create=user", @() xml_user_absent ());
%! assert_clean_open_delivers ();

## A colour format other than RGB24 through the XML route: the colour output is zeros of the map's
## size; depth and IR come as usual.
%!test
%! for format = {"yuv422", "grayscale8"}
%!   with_faults (["image_format=" format{1}], @() colour_not_rgb24 ());
%! end

## Frames without data (before the first update): zeros of the map's
## size until data come, the conversions see the zeros as no points, and nothing crashes.
%!test
%! with_faults ("no_data", @() frames_without_data (cfg));
