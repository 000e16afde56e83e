% Background acquisition (rgbdStart, rgbdStop): every frame for a loop slower than the sensor, drops
% counted exactly, background recording, sets of two sensors, the thread's end with stop, close,
% clear and exit, a stalled sensor, and what the host may do while the thread acquires. The
% simulated sensor is paced at 30 frames per second here, as users meet it.

% SPDX-License-Identifier: BSD-3-Clause

%!function n = threads ()
%!  n = numel (dir ("/proc/self/task")) - 2;
%!endfunction

## body () with the simulated sensors paced (and the faults given), read when a context starts.
%!function paced (body, faults, sensors)
%!  if nargin < 2
%!    faults = "";
%!  end
%!  if nargin < 3
%!    sensors = 1;
%!  end
%!  setenv ("RGBD_SIM_PACING", "paced");
%!  setenv ("RGBD_SIM_FAULTS", faults);
%!  rgbd_test_sensors (sensors);
%!  unwind_protect
%!    body ();
%!  unwind_protect_cleanup
%!    # Unloading the plug-ins closes every sensor, so that a failed body leaves no acquisition
%!    # running into the tests that follow it in the same session.
%!    clear -f rgbd*
%!    setenv ("RGBD_SIM_PACING", "fast");
%!    unsetenv ("RGBD_SIM_FAULTS");
%!    rgbd_test_sensors (1);
%!  end_unwind_protect
%!endfunction

## Opens a sensor and lets it run a few frames: the simulated sensor prepares its first frames
## late while its run starts, and skips some there whoever reads it.
%!function h = open_running (config, index)
%!  if nargin < 2
%!    index = 0;
%!  end
%!  h = rgbdOpen (config, index);
%!  for k = 1:10
%!    rgbdSync (h, struct ("wait", "all"));
%!  end
%!endfunction

## Frame IDs of depth, image and IR of the latched set, one row.
%!function ids = latched_ids (h)
%!  info = rgbdFrameInfo (h);
%!  ids = [info.depth.frame_id, info.image.frame_id, info.ir.frame_id];
%!endfunction

## Syncs with `work` seconds of work per loop for `seconds`; the latched IDs, one row per loop.
## The first sets are left out: the simulated sensor may compose them of frames it rendered one
## after another as its run settles, some frames apart, before it hands over prepared frames (on a
## busy machine that takes a few frame periods after the ring is first filled).
%!function ids = slow_loop (h, work, seconds)
%!  ids = zeros (0, 3);
%!  t0 = tic ();
%!  while toc (t0) < seconds
%!    assert (rgbdSync (h, struct ("wait", "all")));
%!    ids(end + 1, :) = latched_ids (h);
%!    [rgb, depth] = rgbdColor (h);
%!    pause (work);
%!  end
%!  ids = ids(4:end, :);
%!endfunction

## Bounded busy loops, one per core, that keep the machine's cores busy while body () runs.
%!function loaded (body)
%!  [~, pids] = system (sprintf (["for i in $(seq %d); do timeout 40 sh -c 'while :; do :; done' " ...
%!                                ">/dev/null 2>&1 & echo $!; done"], nproc ()));
%!  unwind_protect
%!    body ();
%!  unwind_protect_cleanup
%!    system (sprintf ("kill %s 2>/dev/null", strjoin (strsplit (strtrim (pids)), " ")));
%!  end_unwind_protect
%!endfunction

## Syncs until the sensors stop delivering (a stall_after fault), with `work` seconds of work per
## loop: the latched IDs of depth, image and IR per handle (a cell of one matrix per handle), and
## the frame infos of the last set.
%!function [ids, last] = until_stalled (hs, work, check)
%!  ids = repmat ({zeros(0, 3)}, 1, numel (hs));
%!  while rgbdSync (hs{1})
%!    infos = cellfun (@rgbdFrameInfo, hs);
%!    for j = 1:numel (hs)
%!      ids{j}(end + 1, :) = [infos(j).depth.frame_id, infos(j).image.frame_id, infos(j).ir.frame_id];
%!    end
%!    if nargin > 2
%!      check (infos);
%!    end
%!    pause (work);
%!  end
%!  last = cellfun (@rgbdFrameInfo, hs);
%!endfunction

## Each stream's lost frames as its frame IDs show them, from the last latch before the start.
%!function gaps = id_gaps (before, ids)
%!  steps = diff ([before; ids]);
%!  gaps = sum ((steps - 1) .* (steps > 0), 1);
%!endfunction

%!function assert_counts (info, gaps, what)
%!  counts = [info.depth.dropped, info.image.dropped, info.ir.dropped];
%!  assert (isequal (counts, gaps), sprintf ("%s: counted %s, ID gaps %s", what, mat2str (counts), mat2str (gaps)));
%!  assert (info.acquisition.dropped >= max ([counts info.acquisition.overflowed]), what);
%!endfunction

## One instant per set: depth and IR of a sensor the same frame, colour that frame or the one
## before, and every sensor's depth taken within half a period of the first's. No stream stalled
## while the sensors run (up to frame 150; stall_after=240 stops them).
%!function one_instant (infos)
%!  for j = 1:numel (infos)
%!    d = infos(j).depth;
%!    c = infos(j).image;
%!    assert (infos(j).ir.frame_id == d.frame_id && any (c.frame_id == d.frame_id - [0 1]), ...
%!            sprintf ("sensor %d: depth %d, image %d, IR %d", j, d.frame_id, c.frame_id, infos(j).ir.frame_id));
%!    assert (abs (d.timestamp - infos(1).depth.timestamp) < 0.5 / 30, sprintf ("sensor %d's depth", j));
%!    if d.frame_id <= 150
%!      assert (! any ([d.stalled c.stalled infos(j).ir.stalled infos(j).acquisition.stalled]));
%!    end
%!  end
%!endfunction

## Three sensors by three streams, the cores kept busy and the process stopped for 1.5 s (as a
## debugger or a swapping machine stops it): every lost frame is counted, per stream exactly as
## the frame IDs show it, and every set is of one instant.
%!function counts_under_load (all3)
%!  hs = {rgbdOpen(all3, 0), rgbdOpen(all3, 1), open_running(all3, 2)};
%!  before = cellfun (@(h) latched_ids (h), hs, "UniformOutput", false);
%!  rgbdStart (hs{1}, struct ("buffer", 300));
%!  [~, stopper] = system (sprintf ("(sleep 1; kill -STOP %d; sleep 1.5; kill -CONT %d) >/dev/null 2>&1 & echo $!", ...
%!                                  getpid (), getpid ()));
%!  unwind_protect
%!    [ids, last] = until_stalled (hs, 0.04, @one_instant);
%!  unwind_protect_cleanup
%!    # A failure before the stop must not leave the stop to the tests that follow.
%!    system (sprintf ("while kill -0 %s 2>/dev/null; do sleep 0.1; done", strtrim (stopper)));
%!  end_unwind_protect
%!  for j = 1:3
%!    assert_counts (last(j), id_gaps (before{j}, ids{j}), sprintf ("sensor %d", j));
%!  end
%!  assert (last(1).depth.dropped >= 30);                      # the stop's frames, at least
%!  cellfun (@rgbdClose, hs);
%!endfunction

%!test
%! loaded (@() paced (@() counts_under_load (rgbd_test_all_nodes ()), "stall_after=240", 3));

## The first set is the first frame after the last latch, with a buffer of 300 on a busy machine.
## (A thread that the machine holds up for part of a period may find the next colour frame come
## and take it: the frame it missed is counted, as the frame IDs show it.)
%!function first_set (all3)
%!  h = open_running (all3);
%!  before = latched_ids (h);
%!  snapshot = rgbd_run_delay ();
%!  state = rgbdStart (h, struct ("buffer", 300));
%!  assert (state.capacity, 300);
%!  assert (rgbdSync (h));
%!  held_up = rgbd_run_delay (snapshot);
%!  info = rgbdFrameInfo (h);
%!  assert_counts (info, id_gaps (before, latched_ids (h)), "the first set");
%!  if held_up < 1 / (4 * 30)
%!    assert (info.depth.frame_id, before(1) + 1);
%!    assert ([info.depth.dropped info.image.dropped info.ir.dropped], [0 0 0]);
%!  end
%!  rgbdClose (h);
%!endfunction

%!test
%! loaded (@() paced (@() first_set (rgbd_test_all_nodes ())));

%!function every_frame (all3)
%!  h = open_running (all3);
%!  state = rgbdStart (h, struct ("buffer", 150));
%!  assert ([state.capacity state.dropped state.overflowed], [150 0 0]);
%!  ids = slow_loop (h, 0.06, 4);
%!  info = rgbdFrameInfo (h);
%!  rgbdClose (h);
%!  assert (rows (ids) > 20);                                 # a loop of the host, maybe slowed
%!  assert (diff (ids), ones (rows (ids) - 1, 3));             # every frame, every stream
%!  assert ([info.acquisition.dropped info.depth.dropped info.image.dropped info.ir.dropped], [0 0 0 0]);
%!  assert (info.acquisition.buffered > 10);                  # the loop is behind, nothing lost
%!  assert (! any ([info.depth.stalled info.image.stalled info.ir.stalled info.acquisition.stalled]));
%!endfunction

## A 60 ms loop for 4 s after rgbdStart with a buffer of 150 sets gets every frame of each stream.
%!test
%! paced (@() every_frame (rgbd_test_all_nodes ()));

%!function drops_counted (all3, overflow)
%!  h = open_running (all3);
%!  before = latched_ids (h);
%!  rgbdStart (h, struct ("buffer", 10, "overflow", overflow));
%!  [ids, last] = until_stalled ({h}, 0.06);                  # falls behind by more than 10 sets
%!  rgbdClose (h);
%!  assert_counts (last, id_gaps (before, ids{1}), overflow);
%!  assert (last.acquisition.overflowed > 10, overflow);
%!  # The last ten sets: the sensor's last ten frames when the newest are kept; when the oldest
%!  # are, sets taken one by one as the loop made room, some frames apart. (A frame that the
%!  # thread missed on the busy machine widens either span by one.)
%!  span = ids{1}(end, 1) - ids{1}(end - 9, 1);
%!  if strcmp (overflow, "keep_oldest")
%!    assert (span >= 14, sprintf ("%s: the last ten sets span %d frames", overflow, span));
%!  else
%!    assert (span <= 11, sprintf ("%s: the last ten sets span %d frames", overflow, span));
%!  end
%!endfunction

## With a buffer of 10 sets the loop falls behind, on a busy machine: the drops are counted
## exactly (the frame IDs show the same gaps) under both policies.
%!test
%! for overflow = {"keep_oldest", "keep_newest"}
%!   loaded (@() paced (@() drops_counted (rgbd_test_all_nodes (), overflow{1}), "stall_after=120"));
%! end

## A recording's frame IDs and timestamps, with the depth maps of its first n frames.
%!function [ids, t, first] = played (file, n)
%!  p = rgbdOpen (file, struct ("repeat", 0, "playback_speed", 0));
%!  ids = zeros (0, 3);
%!  t = [];
%!  first = {};
%!  while rgbdSync (p, struct ("wait", "all"))
%!    ids(end + 1, :) = latched_ids (p);
%!    t(end + 1) = rgbdFrameInfo (p).depth.timestamp;
%!    if numel (first) < n
%!      [~, first{end + 1}] = rgbdColor (p);
%!    end
%!  end
%!  rgbdClose (p);
%!endfunction

%!function background_recording (all3, file)
%!  h = open_running (all3);
%!  rgbdStart (h, struct ("buffer", 150));
%!  rgbdRecord (h, file);
%!  seen = struct ("t", {}, "rgb", {}, "depth", {}, "ir", {});
%!  t0 = tic ();
%!  while toc (t0) < 4
%!    assert (rgbdSync (h));
%!    info = rgbdFrameInfo (h);
%!    [rgb, depth] = rgbdColor (h);
%!    seen(end + 1) = struct ("t", info.depth.timestamp, "rgb", rgb, "depth", depth, "ir", rgbdInfrared (h));
%!    pause (0.1);
%!  end
%!  rgbdRecord (h);
%!  rgbdClose (h);
%!  # The file's timestamps start at 0 with its first frame: one of the first loops' frames
%!  # anchors them on the sensor's clock. The loop's first sets may have been taken before the
%!  # recording started (a slow start, as under AddressSanitizer), so the anchor is looked for
%!  # among the first 30 of them.
%!  [ids, t, first] = played (file, 5);
%!  assert (rows (ids) >= 115, sprintf ("%d frames recorded", rows (ids)));
%!  assert (diff (ids), ones (rows (ids) - 1, 3));
%!  anchor = [];
%!  for k = 1:min (30, numel (seen))
%!    j = find (cellfun (@(d) isequal (d, seen(k).depth), first), 1);
%!    if ! isempty (j)
%!      anchor = seen(k).t - t(j);
%!      first_recorded = k;                                   # the sets before it predate the file
%!      break;
%!    end
%!  end
%!  assert (! isempty (anchor));
%!  p = rgbdOpen (file, struct ("repeat", 0, "playback_speed", 0));
%!  matched = 0;
%!  while rgbdSync (p, struct ("wait", "all"))
%!    k = find (abs ([seen.t] - anchor - rgbdFrameInfo (p).depth.timestamp) < 1e-4);
%!    if ! isempty (k)
%!      [rgb, depth] = rgbdColor (p);
%!      assert ({rgb, depth, rgbdInfrared(p)}, {seen(k).rgb, seen(k).depth, seen(k).ir});
%!      matched += 1;
%!    end
%!  end
%!  rgbdClose (p);
%!  assert (matched >= numel (seen) - first_recorded);      # the sets from the recording's start
%!endfunction

## rgbdRecord during acquisition records every set the thread takes, at the sensor's rate, while
## the loop sleeps 100 ms per iteration: played back, every frame, in order, pixel for pixel.
%!test
%! file = [tempname() ".oni"];
%! cleanup = onCleanup (@() unlink (file));
%! paced (@() background_recording (rgbd_test_all_nodes (), file));

%!function recording_across_start (all3, file)
%!  h = open_running (all3);
%!  rgbdRecord (h, file);
%!  for k = 1:5
%!    rgbdSync (h, struct ("wait", "all"));
%!  end
%!  started_at = rgbdFrameInfo (h).depth.timestamp;
%!  state = rgbdStart (h, struct ("buffer", 300));
%!  for k = 1:30
%!    assert (rgbdSync (h));
%!  end
%!  rgbdRecord (h);
%!  counted = rgbdFrameInfo (h).depth.dropped;
%!  rgbdClose (h);
%!  # The file numbers its frames anew; a frame missing from it shows as a longer step between
%!  # two timestamps. From the last latch before the start on, the thread takes every frame, or
%!  # counts one that it missed. (Before the start, the host's own syncs miss the frames that
%!  # come while the machine holds the host up, as with any sensor.)
%!  [ids, t] = played (file, 0);
%!  assert (rows (ids) >= 35, sprintf ("%d frames recorded", rows (ids)));
%!  after = t >= started_at - 1e-6;
%!  missing = sum (round (diff (t(after)) * 30) - 1);
%!  assert (missing <= counted, sprintf ("%d frames missing from the start on, %d counted", missing, counted));
%!endfunction

## A recording that runs across rgbdStart (a buffer of 300 sets) holds every frame from the last
## latch before it on, on a busy machine.
%!test
%! file = [tempname() ".oni"];
%! cleanup = onCleanup (@() unlink (file));
%! loaded (@() paced (@() recording_across_start (rgbd_test_all_nodes (), file)));

%!function two_sensors ()
%!  h0 = rgbdOpen (struct ("depth_node", struct (), "image_node", struct ()), 0);
%!  h1 = open_running (struct ("depth_node", struct ()), 1);
%!  rgbdStart (h1);                                           # the whole set, from either handle
%!  assert (rgbd_test_error (@() rgbdStart (h0)), "rgbd:alreadyAcquiring");
%!  assert (rgbd_test_error (@() rgbdOpen (struct ("ir_node", struct ()), 1)), "rgbd:acquiring");
%!  ids = zeros (0, 3);
%!  for k = 1:31
%!    assert (rgbdSync (h0));
%!    a = rgbdFrameInfo (h0);
%!    b = rgbdFrameInfo (h1);
%!    assert (isequal (a.acquisition.capacity, b.acquisition.capacity, 60));
%!    ids(end + 1, :) = [a.depth.frame_id a.image.frame_id b.depth.frame_id];
%!    pause (0.05);
%!  end
%!  rgbdClose (h1);                                           # closing one handle stops the set's thread
%!  assert (rgbdFrameInfo (h0).acquisition, []);
%!  rgbdClose (h0);
%!  assert (diff (ids(2:end, :)), ones (29, 3));             # the first set as in slow_loop
%!endfunction

## A set of two sensors: one thread, one buffer, every frame of both sensors; also when each
## sensor stamps its frames on a clock of its own, as sensors started one after another do.
%!test
%! for faults = {"", "clock_skew=5000"}
%!   paced (@two_sensors, faults{1}, 2);
%! end

## Leaving the host while acquiring and recording completes the file.
%!test
%! rgbd_test_sensors (1);
%! file = [tempname() ".oni"];
%! cleanup = onCleanup (@() unlink (file));
%! script = sprintf (["setenv ('RGBD_SIM_PACING', 'paced'); h = rgbdOpen (struct ('depth_node', struct ())); " ...
%!                    "rgbdStart (h); rgbdRecord (h, '%s'); pause (0.5); exit (0)"], file);
%! octave = fullfile (OCTAVE_HOME (), "bin", "octave-cli");
%! [status, out] = system (sprintf ("'%s' --no-init-file --quiet --path '%s' --eval \"%s\" 2>&1", ...
%!                                  octave, fileparts (which ("rgbdOpen")), script));
%! assert (status, 0, out);
%! p = rgbdOpen (file, struct ("repeat", 0, "playback_speed", 0));
%! n = 0;
%! while rgbdSync (p, struct ("wait", "all"))
%!   n += 1;
%! end
%! rgbdClose (p);
%! assert (n >= 10, sprintf ("%d frames", n));

%!function stalled ()
%!  h = rgbdOpen (struct ("depth_node", struct (), "image_node", struct ()));
%!  rgbdStart (h);
%!  n = 0;
%!  while rgbdSync (h)
%!    n += 1;
%!  end
%!  for wait = {"both", "all"}
%!    t0 = tic ();
%!    assert (rgbdSync (h, struct ("wait", wait{1})), false);   # waits its timeout, then gives up
%!    assert (toc (t0) > 1.8 && toc (t0) < 3);
%!  end
%!  info = rgbdFrameInfo (h);
%!  assert (any ([info.depth.frame_id info.image.frame_id] == 3));   # the last set the sensor made
%!  assert ([info.depth.is_new info.image.is_new info.acquisition.stalled], [false false true]);
%!  [rgb, depth] = rgbdColor (h);
%!  assert (any (rgb(:)) && any (depth(:)));
%!  rgbdStop (h);                                             # still running, and stops cleanly
%!  rgbdClose (h);
%!  assert (n <= 3);
%!endfunction

## A sensor that stops delivering (frame 3 is its last): rgbdSync returns false after its
## timeout, rgbdFrameInfo says stalled with the last frames latched, and acquisition goes on.
%!test
%! paced (@stalled, "stall_after=3");

%!function image_stalls (all3)
%!  h = open_running (all3);
%!  before = latched_ids (h);
%!  rgbdStart (h);
%!  ids = zeros (0, 3);
%!  t0 = tic ();
%!  while toc (t0) < 4
%!    assert (rgbdSync (h));
%!    ids(end + 1, :) = latched_ids (h);
%!  end
%!  info = rgbdFrameInfo (h);
%!  assert (ids(end, [1 3]) - before([1 3]) > 90);            # depth and IR went on
%!  assert (ids(end, 2), 8);                                  # the image's last frame
%!  assert ([info.image.is_new info.image.stalled info.acquisition.stalled], [false true true]);
%!  assert ([info.depth.is_new info.depth.stalled info.ir.stalled], [true false false]);
%!  assert_counts (info, id_gaps (before, ids), "image stalled");
%!  rgbdClose (h);
%!endfunction

## A stalled image stream (its 8th frame is its last) does not stop the others: after the usual
## timeout the sets carry depth and IR without it, and rgbdFrameInfo says which stream stalled.
%!test
%! loaded (@() paced (@() image_stalls (rgbd_test_all_nodes ()), "stall_after=8:image"));

## A slow reader of a paced recording: keeping the oldest sets, the player waits for the room
## each latch makes and the reader gets every frame; keeping the newest, it loses frames, each
## counted as the IDs show.
%!test
%! file = regexprep (rgbd_test_path ("recording"), "xml$", "oni");
%! for overflow = {"keep_oldest", "keep_newest"}
%!   p = rgbdOpen (file, struct ("repeat", 0, "playback_speed", 1));
%!   before = latched_ids (p);
%!   rgbdStart (p, struct ("buffer", 4, "overflow", overflow{1}));
%!   [ids, last] = until_stalled ({p}, 0.06);
%!   rgbdClose (p);
%!   assert_counts (last, id_gaps (before, ids{1}), overflow{1});
%!   if strcmp (overflow{1}, "keep_oldest")
%!     assert (ids{1}(:, 1)', 1:30);
%!   else
%!     assert (last.acquisition.overflowed > 5 && ids{1}(end, 1) == 30);
%!   end
%! end

## rgbdStop of a repeating recording whose buffer is full (the player waiting for room) returns
## at once.
%!test
%! p = rgbdOpen (regexprep (rgbd_test_path ("recording"), "xml$", "oni"), struct ("playback_speed", 0));
%! rgbdStart (p, struct ("buffer", 3));
%! pause (0.3);
%! assert (rgbdFrameInfo (p).acquisition.buffered, 3);
%! t0 = tic ();
%! rgbdStop (p);
%! assert (toc (t0) < 0.5);
%! rgbdClose (p);

## The default buffer holds two seconds of the slowest stream: depth at 60 frames per second and
## colour at 30 make 60 sets.
%!test
%! rgbd_test_sensors (1);
%! h = rgbdOpen (struct ("depth_node", struct ("width", 320, "height", 240, "fps", 60), "image_node", struct ()));
%! state = rgbdStart (h);
%! assert (state.capacity, 60);
%! rgbdClose (h);

%!function flush_and_newest (all3)
%!  h = open_running (all3);
%!  assert (rgbd_test_error (@() rgbdSync (h, struct ("newest", true))), "rgbd:notAcquiring");
%!  lastwarn ("");
%!  evalc ("n = rgbdFlush (h);");
%!  [~, id] = lastwarn ();
%!  assert ({n, id}, {0, "rgbd:notAcquiring"});
%!  before = latched_ids (h);
%!  rgbdStart (h, struct ("buffer", 60));
%!  pause (0.5);
%!  # The newest set, as a copy: the buffer and its counts stay as they are.
%!  state = rgbdFrameInfo (h).acquisition;
%!  assert (rgbdSync (h, struct ("newest", true)));
%!  newest = latched_ids (h);
%!  after = rgbdFrameInfo (h).acquisition;
%!  assert (newest(1) >= before(1) + state.buffered);
%!  assert (after.buffered >= state.buffered && after.dropped == state.dropped);
%!  assert (rgbdSync (h));
%!  assert (latched_ids (h)(1), before(1) + 1);               # the oldest unread set still
%!  assert (rgbd_test_error (@() rgbdSync (h, struct ("newest", true, "wait", "all"))), "rgbd:invalidOptions");
%!  # A flush discards the unread sets: the next set was taken after it.
%!  pause (0.3);
%!  assert (rgbdSync (h, struct ("newest", true)));
%!  newest = latched_ids (h);
%!  buffered = rgbdFrameInfo (h).acquisition.buffered;
%!  n = rgbdFlush (h);
%!  assert (n >= buffered && rgbdFrameInfo (h).acquisition.buffered == 0);
%!  assert (rgbdSync (h));
%!  info = rgbdFrameInfo (h);
%!  assert (info.depth.frame_id > newest(1));
%!  assert (info.depth.dropped, info.depth.frame_id - before(1) - 2);   # two sets latched before it
%!  rgbdClose (h);
%!endfunction

## rgbdFlush discards the buffered sets and says how many; rgbdSync's newest latches a copy of
## the newest set and takes none from the buffer. Both need background acquisition.
%!test
%! paced (@() flush_and_newest (rgbd_test_all_nodes ()));

## The examples of the help texts and of the README do what their text says.
%!function run_example (code)
%!  evalc (code);
%!endfunction

%!function code = help_example (name)
%!  text = strsplit (fileread (which ([name ".m"])), "\n");
%!  first = find (strncmp (text, "%   Example", 11), 1) + 1;
%!  last = find (strncmp (text, "%   See also", 12), 1) - 1;
%!  code = text(first:last);
%!  code = strjoin (regexprep (code(strncmp (code, "%       ", 8)), '^%       ', ''), "\n");   # not the prose
%!endfunction

%!function readme_example ()
%!  file = fullfile (fileparts (which ("rgbd_test_path")), "..", "..", "README.md");
%!  if ! exist (file, "file")
%!    printf ("      skipped the README's example: no README.md beside the tests (an installed package)\n");
%!    return;
%!  end
%!  readme = fileread (file);
%!  section = regexp (readme, '## Every frame, in the background(.*?)\n## ', "tokens", "once"){1};
%!  lines = strsplit (section, "\n");
%!  code = strjoin (regexprep (lines(strncmp (lines, "    ", 4)), '^    ', ''), "\n");
%!  code = strrep (code, "rgbdStop(h);", "state = info.acquisition; rgbdStop(h);");
%!  evalc (code);
%!  assert (state.dropped, 0, sprintf ("%d sets lost, %d of them to a full buffer", state.dropped, state.overflowed));
%!endfunction

%!test
%! paced (@() run_example (help_example ("rgbdStart")));
%! paced (@() run_example (help_example ("rgbdFlush")));
%! paced (@() run_example (help_example ("rgbdStop")));
%! paced (@readme_example);

%!function host_calls_while_acquiring (all3)
%!  h = rgbdOpen (all3);
%!  rgbdSync (h, struct ("wait", "all"));
%!  [~, depth] = rgbdColor (h);
%!  xyz = rgbdUvzToXyz (h, depth);
%!  uvz = rgbdXyzToUvz (h, xyz);
%!  rgbdStart (h, struct ("adjust_view_point", 0));
%!  for k = 1:20
%!    assert (rgbdReadParam (h, "Gain"), 50);
%!    rgbdWriteParam (h, "Gain", 50);
%!    assert (rgbdUvzToXyz (h, depth), xyz);                  # the same conversion as before
%!    assert (rgbdXyzToUvz (h, xyz), uvz);
%!    assert (rgbdSync (h, struct ("adjust_view_point", 0)));  # the view point rgbdStart set
%!  end
%!  assert (rgbd_test_error (@() rgbdSync (h, struct ("adjust_view_point", 1))), "rgbd:acquiring");
%!  assert (rgbdSync (h));                                    # acquisition goes on
%!  rgbdClose (h);
%!endfunction

## Property reads and writes and the sensor's conversions during acquisition give what they give
## without it; a view point change is refused and leaves acquisition running.
%!test
%! paced (@() host_calls_while_acquiring (rgbd_test_all_nodes ()));

## Options are checked before anything starts; a buffer beyond the memory there is is refused.
%!test
%! rgbd_test_sensors (1);
%! h = rgbdOpen (struct ("depth_node", struct ()));
%! bad = {struct("buffers", 10), struct("buffer", 0), struct("buffer", 1.5), struct("buffer", -1), ...
%!        struct("buffer", NaN), struct("buffer", "10"), struct("overflow", "drop"), struct("overflow", 1), ...
%!        struct("buffer", {1, 2}), 42, "buffer"};
%! for k = 1:numel (bad)
%!   assert ({k, rgbd_test_error(@() rgbdStart (h, bad{k}))}, {k, "rgbd:invalidOptions"});
%! end
%! for buffer = [1e8, 2^31, 2^62]
%!   try
%!     rgbdStart (h, struct ("buffer", buffer));
%!     error ("rgbd:test", "a buffer of %g sets started", buffer);
%!   catch err
%!     assert ({err.identifier, isempty(regexp (err.message, '\d+ bytes|more bytes', "once"))}, {"rgbd:outOfMemory", false});
%!   end
%! end
%! assert (rgbdFrameInfo (h).acquisition, []);
%! state = rgbdStart (h, struct ("buffer", 1, "overflow", "keep_newest"));
%! assert ([state.capacity, state.bytes > 3 * 640 * 480 * 2], [1 1]);
%! assert (rgbdSync (h));
%! rgbdStop (h);
%! rgbdClose (h);
%! n = rgbdOpen (struct ());
%! assert (rgbd_test_error (@() rgbdStart (n)), "rgbd:noMapNode");
%! rgbdClose (n);
%! evalc ('failed = rgbdOpen ("/no/such/file.xml");');
%! assert (rgbd_test_error (@() rgbdStart (failed)), "rgbd:noMapNode");
%! rgbdClose (failed);

## A recording is read through the buffer too: every frame once, then false at its end, at once.
%!test
%! p = rgbdOpen (regexprep (rgbd_test_path ("recording"), "xml$", "oni"), struct ("repeat", 0, "playback_speed", 0));
%! rgbdStart (p, struct ("buffer", 4));
%! ids = [];
%! while rgbdSync (p)
%!   ids(end + 1) = rgbdFrameInfo (p).depth.frame_id;
%! end
%! t0 = tic ();
%! assert (rgbdSync (p), false);
%! assert (toc (t0) < 1);
%! assert (ids, 1:30);
%! rgbdClose (p);

## rgbdStop, rgbdClose and clearing the plug-ins (clear functions, clear all; MATLAB's clear mex
## takes the same path) stop the thread and join it: the process has as many threads as before;
## the sensor then works without acquisition. Clearing also clears this file's helpers: it comes
## last and checks inline.
%!test
%! rgbd_test_sensors (1);
%! all3 = struct ("depth_node", struct (), "image_node", struct (), "ir_node", struct ());
%! h = rgbdOpen (all3);
%! rgbdSync (h);
%! before = threads ();
%! rgbdStart (h, struct ("buffer", 2));
%! assert (threads (), before + 1);
%! rgbdSync (h);
%! rgbdStop (h);
%! assert (threads (), before);
%! assert (rgbdFrameInfo (h).acquisition, []);
%! assert (rgbdSync (h, struct ("wait", "all")));
%! lastwarn ("");
%! evalc ("rgbdStop (h);");
%! [~, id] = lastwarn ();
%! assert (id, "rgbd:notAcquiring");
%! rgbdStart (h, struct ("buffer", 2));
%! rgbdClose (h);
%! assert (threads (), before);
%! h = rgbdOpen (all3);
%! rgbdStart (h, struct ("buffer", 2));
%! clear functions
%! assert (numel (dir ("/proc/self/task")) - 2, before);
%! setenv ("RGBD_TEST_THREADS", num2str (before));   # clear all clears every variable
%! h = rgbdOpen (struct ("depth_node", struct (), "image_node", struct ()));
%! rgbdStart (h, struct ("buffer", 2));
%! clear all
%! assert (numel (dir ("/proc/self/task")) - 2, str2double (getenv ("RGBD_TEST_THREADS")));
%! unsetenv ("RGBD_TEST_THREADS");
%! h = rgbdOpen (struct ("depth_node", struct ()));
%! assert (rgbdSync (h));
%! rgbdClose (h);
