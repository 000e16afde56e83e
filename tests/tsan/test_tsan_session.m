% An Octave session that uses the toolbox while its background threads run: acquisition read
% while the thread fills the buffer, recording, sensor information, conversions and properties.
% Under tests/tsan/run_tsan.sh the runtime library and the plug-ins are built with
% ThreadSanitizer, which reports every race it sees as a failure; the script also runs a session
% that exits while it acquires (Octave's system () does not work under the preloaded sanitizer).

% SPDX-License-Identifier: BSD-3-Clause

%!shared folder
%! folder = tempname ();
%! mkdir (folder);

## The status and the frames are read while the thread takes new sets, with both overflow policies
## and a buffer small enough to overflow; paced, so that reads and the thread's writes interleave.
## (The 20 s only bound a fault that never overflows: at 30 sets a second it takes a few tenths.)
%!test
%! rgbd_simulated_sensor (2, "pacing", "paced");
%! for overflow = {"keep_oldest", "keep_newest"}
%!   a = rgbdOpen (struct ("depth_node", struct (), "image_node", struct (), "ir_node", struct ()), 0);
%!   b = rgbdOpen (struct ("depth_node", struct (), "image_node", struct ()), 1);
%!   rgbdStart (a, struct ("buffer", 3, "overflow", overflow{1}));
%!   for k = 1:15   # frames and status read while the thread takes new sets
%!     for r = 1:20
%!       assert (! isempty (rgbdFrameInfo (b).acquisition));
%!     end
%!     if rgbdSync (a)
%!       [rgb, depth] = rgbdColor (a);
%!       ir = rgbdInfrared (b);
%!     end
%!   end
%!   t = tic ();   # no reader now: the buffer of 3 overflows, and the status says so meanwhile
%!   while rgbdFrameInfo (a).acquisition.dropped == 0 && toc (t) < 20
%!     pause (0.005);
%!   end
%!   assert (rgbdFrameInfo (a).acquisition.dropped > 0);
%!   rgbdStop (a);
%!   rgbdClose (b);
%!   rgbdClose (a);
%! end

## Recording while the thread acquires, with a file switch, then the recording's information.
%!test
%! rgbd_simulated_sensor (1, "pacing", "paced");
%! h = rgbdOpen (struct ("depth_node", struct (), "image_node", struct ()));
%! first = fullfile (folder, "first.oni");
%! second = fullfile (folder, "second.oni");
%! rgbdStart (h);
%! rgbdRecord (h, first);
%! for k = 1:15
%!   rgbdSync (h);
%!   info = rgbdSensorInfo (h);
%! end
%! rgbdRecord (h, second);
%! for k = 1:15
%!   rgbdSync (h);
%!   rgbdFrameInfo (h);
%! end
%! rgbdRecord (h);
%! rgbdStop (h);
%! rgbdClose (h);
%! for file = {first, second}
%!   p = rgbdOpen (file{1});
%!   info = rgbdSensorInfo (p);
%!   assert (info.recording.frames.depth > 0);
%!   rgbdClose (p);
%! end

## Conversions and properties of a sensor whose frames the thread takes meanwhile.
%!test
%! rgbd_simulated_sensor (1, "pacing", "paced");
%! h = rgbdOpen (struct ("depth_node", struct (), "image_node", struct ()));
%! rgbdStart (h);
%! for k = 1:10
%!   rgbdSync (h);
%!   [~, depth] = rgbdColor (h);
%!   xyz = rgbdUvzToXyz (h, depth);
%!   uvz = rgbdXyzToUvz (h, xyz);
%!   assert (size (uvz), [size(depth) 3]);
%!   rgbdReadParam (h, "ZPD");
%!   rgbdWriteParam (h, "Mirror", mod (k, 2));
%! end
%! rgbdStop (h);
%! rgbdClose (h);

## Stacks of two sensors' sets, copied by two threads each, paced and from a buffer the thread fills.
%!test
%! rgbd_simulated_sensor (2, "pacing", "paced");
%! all3 = struct ("depth_node", struct (), "image_node", struct (), "ir_node", struct ());
%! hs = {rgbdOpen(all3, 0), rgbdOpen(all3, 1)};
%! frames = rgbdGetFrames (hs, 5);
%! assert (size (frames(2).image), [480 640 3 5]);
%! rgbdStart (hs{1});
%! frames = rgbdGetFrames (hs, 5, struct ("points", true));
%! assert (size (frames(1).xyz), [480 640 3 5]);
%! rgbdStop (hs{1});
%! cellfun (@rgbdClose, hs);

%!test
%! confirm_recursive_rmdir (false, "local");
%! rmdir (folder, "s");
