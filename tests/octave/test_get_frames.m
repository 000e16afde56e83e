% rgbdGetFrames: stacks equal what a loop of rgbdSync (wait 'all'), rgbdColor, rgbdInfrared and
% rgbdFrameInfo reads, on a recording and on two sensors of one set; from the buffer while
% acquiring; points; memory refused before anything is taken; argument errors.

% SPDX-License-Identifier: BSD-3-Clause

## What n loops of the three calls read from handles hs (a cell array of one set), as stacks.
%!function f = sync_loop (hs, n)
%!  for s = 1:numel (hs)
%!    f(s).depth = zeros (480, 640, n, "uint16");
%!    f(s).image = zeros (480, 640, 3, n, "uint8");
%!    f(s).ir = zeros (480, 640, n, "uint16");
%!  end
%!  for k = 1:n
%!    rgbdSync (hs{1}, struct ("wait", "all"));
%!    for s = 1:numel (hs)
%!      [f(s).image(:, :, :, k), f(s).depth(:, :, k)] = rgbdColor (hs{s});
%!      f(s).ir(:, :, k) = rgbdInfrared (hs{s});
%!      f(s).info(k) = rgbdFrameInfo (hs{s});
%!    end
%!  end
%!endfunction

%!function assert_same_stacks (got, want)
%!  assert (size (got), size (want));
%!  for s = 1:numel (want)
%!    for name = {"depth", "image", "ir", "info"}
%!      assert (isequal (got(s).(name{1}), want(s).(name{1})), "sensor %d: %s differs", s, name{1});
%!    end
%!  end
%!endfunction

%!function p = open_recording ()
%!  p = rgbdOpen (rgbd_test_path ("recording"), struct ("repeat", 0, "playback_speed", 0));
%!endfunction

## A recording: every frame in order, equal to the loop's, and the last set stays latched.
%!test
%! p = open_recording ();
%! got = rgbdGetFrames (p, 12);
%! [rgb, depth] = rgbdColor (p);
%! rgbdClose (p);
%! p = open_recording ();
%! want = sync_loop ({p}, 12);
%! rgbdClose (p);
%! assert (fieldnames (got), {"depth"; "image"; "ir"; "info"});
%! assert_same_stacks (got, want);
%! assert (isequal (rgb, got.image(:, :, :, end)) && isequal (depth, got.depth(:, :, end)));
%! assert (diff (arrayfun (@(i) i.depth.frame_id, got.info)), ones (1, 11));

## Two sensors of one set: a 1-by-2 struct array, each as the loop reads it; points per sensor.
%!test
%! rgbd_test_sensors (2);
%! h = {rgbdOpen(rgbd_test_all_nodes (), 0), rgbdOpen(rgbd_test_all_nodes (), 1)};
%! got = rgbdGetFrames (h, 6, struct ("points", 1));
%! xyz = rgbdUvzToXyz (h{2}, got(2).depth(:, :, 4));
%! cellfun (@rgbdClose, h);
%! h = {rgbdOpen(rgbd_test_all_nodes (), 0), rgbdOpen(rgbd_test_all_nodes (), 1)};
%! want = sync_loop (h, 6);
%! cellfun (@rgbdClose, h);
%! assert_same_stacks (got, want);
%! assert (size (got(1).xyz), [480 640 3 6]);
%! assert (isa (got(1).xyz, "single") && isequal (got(2).xyz(:, :, :, 4), xyz));
%! assert (! isequal (got(1).depth, got(2).depth));   # the sensors see from different places

## Streams the sensors lack: no field, or [] for the sensor without it; xyz needs depth.
%!test
%! rgbd_test_sensors (1);
%! h = rgbdOpen (struct ("image_node", struct ()));
%! f = rgbdGetFrames (h, 2, struct ("points", 1));
%! assert (fieldnames (f), {"image"; "info"});
%! assert (size (f.image), [480 640 3 2]);
%! assert (isempty (f.info(2).depth) && ! isempty (f.info(2).image));
%! f = rgbdGetFrames (h, 0);
%! assert (size (f.image), [480 640 3 0]);
%! assert (size (f.info), [1 0]);
%! rgbdClose (h);

## While acquiring, the sets come from the buffer in order and the loop goes on after them; paced,
## as users meet the sensor.
%!test
%! setenv ("RGBD_SIM_PACING", "paced");
%! rgbd_test_sensors (1);
%! unwind_protect
%!   h = rgbdOpen (rgbd_test_all_nodes ());
%!   rgbdStart (h, struct ("buffer", 60));
%!   f = rgbdGetFrames (h, 15);
%!   rgbdSync (h);
%!   next = rgbdFrameInfo (h);
%!   rgbdStop (h);
%!   rgbdClose (h);
%! unwind_protect_cleanup
%!   setenv ("RGBD_SIM_PACING", "");
%!   rgbd_test_sensors (1);
%! end_unwind_protect
%! ids = arrayfun (@(i) i.depth.frame_id, f.info);
%! assert (diff ([ids, next.depth.frame_id]), ones (1, 15));
%! assert (all (arrayfun (@(i) ! isempty (i.acquisition), f.info)));

## Memory that cannot be had is refused before any set is taken.
%!test
%! p = open_recording ();
%! assert (rgbd_test_error (@() rgbdGetFrames (p, 2^31 - 1)), "rgbd:outOfMemory");
%! rgbdSync (p, struct ("wait", "all"));
%! first = rgbdFrameInfo (p);
%! rgbdClose (p);
%! p = open_recording ();
%! f = rgbdGetFrames (p, 1);
%! rgbdClose (p);
%! assert (first.depth.frame_id, f.info.depth.frame_id);

## Arguments: each refused with its identifier, and the sensor stays usable.
%!test
%! rgbd_test_sensors (2);
%! a = rgbdOpen (rgbd_test_all_nodes (), 0);
%! b = rgbdOpen (rgbd_test_all_nodes (), 1);
%! p = open_recording ();
%! cases = {
%!   "rgbd:invalidArgument", {a, -1}
%!   "rgbd:invalidArgument", {a, 1.5}
%!   "rgbd:invalidArgument", {a, "3"}
%!   "rgbd:invalidArgument", {a, [1 2]}
%!   "rgbd:invalidArgument", {{a, p}, 1}
%!   "rgbd:invalidOptions",  {a, 1, struct("point", 1)}
%!   "rgbd:invalidOptions",  {a, 1, 7}
%!   "rgbd:invalidHandle",   {{a, 42}, 1}
%! };
%! for k = 1:rows (cases)
%!   id = rgbd_test_error (@() rgbdGetFrames (cases{k, 2}{:}));
%!   assert (strcmp (id, cases{k, 1}), "case %d gave '%s'", k, id);
%! end
%! f = rgbdGetFrames ({a, b}, 1, []);
%! assert (size (f), [1 2]);
%! rgbdClose (p);
%! rgbdClose (a);
%! assert (rgbd_test_error (@() rgbdGetFrames ({b, a}, 1)), "rgbd:closedHandle");
%! rgbdClose (b);
