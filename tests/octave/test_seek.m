% Random access into recordings: rgbdSeek to frames in any order gives what a sequential read
% latched, on both playback routes; positions and durations; the refusals, after which the
% playback still reads.

% SPDX-License-Identifier: BSD-3-Clause

%!shared xml, oni, every
%! xml = rgbd_test_path ("recording");            # plays at the recorded rate, repeating
%! oni = regexprep (xml, "xml$", "oni");
%! every = struct ("wait", "all");

## Every frame of a sequential read: depth, colour and IR maps and each stream's position.
%!function [depth, rgb, at, ir] = read_all (h, n)
%!  depth = cell (1, n); rgb = cell (1, n); ir = cell (1, n); at = zeros (n, 3);
%!  for k = 1:n
%!    assert (rgbdSync (h, struct ("wait", "all")));
%!    [rgb{k}, depth{k}] = rgbdColor (h);
%!    ir{k} = rgbdInfrared (h);
%!    info = rgbdFrameInfo (h);
%!    at(k, :) = [info.depth.position, info.image.position, info.ir.position];
%!  end
%!endfunction

## Seeks in random order, with the waits 'all' and 'any', on the .oni route (as fast as read,
## once), the XML route (paced, repeating) and a recording made here: the depth and colour frames are the sequential
## read's of that number. The wait 'both' moves on 1 to 2 frames per call, the first after a seek
## as well.
%!test
%! ## A recording of this session as well: a recorder may write a set's frames in another order.
%! own = [tempname() ".oni"];
%! live = rgbdOpen (struct ("depth_node", struct (), "image_node", struct (), "ir_node", struct ()));
%! rgbdRecord (live, own);
%! for k = 1:30
%!   rgbdSync (live, every);
%! end
%! rgbdRecord (live);
%! rgbdClose (live);
%! cleanup = onCleanup (@() delete (own));
%! routes = {oni, struct("repeat", false, "playback_speed", 0); xml, []; own, struct("repeat", false, "playback_speed", 0)};
%! waits = {"all", "any", "both"};
%! ahead = [0 0 1];                                      # frames a wait may go past the seek
%! rand ("seed", 32);
%! for r = 1:rows (routes)
%!   if (isempty (routes{r, 2}))
%!     h = rgbdOpen (routes{r, 1});
%!   else
%!     h = rgbdOpen (routes{r, 1}, routes{r, 2});
%!   end
%!   n = rgbdSensorInfo (h).recording.frames.depth;
%!   [depth, rgb, at, ir] = read_all (h, n);
%!   assert (at, repmat ((1:n)', 1, 3));
%!   order = [randperm(n), 1, n, n, 1];
%!   for s = 1:numel (order)
%!     k = order(s);
%!     rgbdSeek (h, k);
%!     w = mod (s, 3) + 1;
%!     if (k == n && w == 3)
%!       w = 1;                 # 'both' waits past the last frame, where a recording that plays once ends
%!     end
%!     before = rgbdFrameInfo (h).depth.position;
%!     latched = rgbdSync (h, struct ("wait", waits{w}));
%!     info = rgbdFrameInfo (h);
%!     [c, d] = rgbdColor (h);
%!     at = info.depth.position;
%!     ## The frames latched already are not new: a move to them latches nothing new.
%!     assert (latched || isequal (before, at), sprintf ("route %d, seek to %d, wait %s", r, k, waits{w}));
%!     assert (at >= k && at <= min (n, k + ahead(w)), sprintf ("depth %d after a seek to %d (%s)", at, k, waits{w}));
%!     assert (isequal (d, depth{at}), sprintf ("depth after a seek to %d", k));
%!     j = info.image.position;
%!     assert (j == at || (w == 3 && j >= k && j <= at), sprintf ("colour %d after a seek to %d (%s)", j, k, waits{w}));
%!     assert (isequal (c, rgb{j}), sprintf ("colour after a seek to %d", k));
%!   end
%!   ## Back to the first frame while it is latched: every stream's first frame comes again
%!   ## (a seek alone leaves a stream whose frame was latched with nothing new to latch).
%!   for w = {"all", "any"}
%!     rgbdSeek (h, 1);
%!     rgbdSync (h, every);                      # latches the first set (not new if it was latched)
%!     rgbdSeek (h, 1);
%!     rgbdSync (h, struct ("wait", w{1}));
%!     info = rgbdFrameInfo (h);
%!     assert (isequal ([info.depth.position, info.image.position, info.ir.position], [1 1 1]), ...
%!             sprintf ("positions after a seek to 1 from 1 (route %d, wait %s)", r, w{1}));
%!     [c, d] = rgbdColor (h);
%!     assert (isequal (d, depth{1}) && isequal (c, rgb{1}) && isequal (rgbdInfrared (h), ir{1}), ...
%!             sprintf ("frames after a seek to 1 from 1 (route %d, wait %s)", r, w{1}));
%!   end
%!   ## Reading goes on from the new position.
%!   rgbdSeek (h, 10);
%!   [~, ~, next] = read_all (h, 3);
%!   assert (next(:, 1)', 10:12);
%!   rgbdClose (h);
%! end

## Positions and duration: a recording's frames count from 1, a live sensor has none.
%!test
%! h = rgbdOpen (oni, struct ("playback_speed", 0));
%! rec = rgbdSensorInfo (h).recording;
%! assert (rec.duration, rec.frames.depth / rgbdSensorInfo (h).depth.fps, 1e-12);
%! assert (isempty (rgbdFrameInfo (h).depth.position));     # nothing latched yet
%! rgbdSync (h, struct ("wait", "all"));
%! assert (rgbdFrameInfo (h).ir.position, 1);
%! rgbdClose (h);
%! live = rgbdOpen (struct ("depth_node", struct ()));
%! rgbdSync (live);
%! assert (isempty (rgbdFrameInfo (live).depth.position));
%! assert (isempty (rgbdSensorInfo (live).recording));
%! assert (rgbd_test_error (@() rgbdSeek (live, 1)), "rgbd:notPlayback");
%! rgbdClose (live);

## The refusals; the playback reads on after each.
%!test
%! h = rgbdOpen (oni, struct ("repeat", false, "playback_speed", 0));
%! for bad = {0, -1, 1.5, NaN, Inf, [1 2], "3", true, complex(2, 1)}
%!   assert (rgbd_test_error (@() rgbdSeek (h, bad{1})), "rgbd:invalidArgument");
%! end
%! try
%!   rgbdSeek (h, 31);
%!   error ("no error");
%! catch err
%!   assert (err.identifier, "rgbd:outOfRange");
%!   assert (! isempty (strfind (err.message, "30 frames")));
%! end
%! rgbdSeek (h, 30);
%! assert (rgbdSync (h, every));
%! assert (! rgbdSync (h, every));                          # the end of a recording that plays once
%! assert (rgbd_test_error (@() rgbdSeek (h, 1)), "rgbd:endOfRecording");
%! rgbdClose (h);
%! assert (rgbd_test_error (@() rgbdSeek (h, 1)), "rgbd:closedHandle");
%! h = rgbdOpen (xml);
%! rgbdStart (h);
%! assert (rgbd_test_error (@() rgbdSeek (h, 2)), "rgbd:acquiring");
%! rgbdStop (h);
%! left = [rgbdFrameInfo(h).depth.position, 0](1);            # the frame the thread left, if any
%! k = mod (left + 10, 30) + 1;                                 # another one
%! rgbdSeek (h, k);
%! assert (rgbdSync (h, every) && rgbdFrameInfo (h).depth.position == k);
%! rgbdClose (h);
