% Benchmark of background acquisition (rgbdStart): the host's cost of rgbdSync + rgbdColor from the
% buffer against the same calls without acquisition, the host's time per frame set, how long a
% property read waits for the thread's update, and the frames a 60 ms loop captures per second on
% the paced sensor against the sensor's rate; the rate of buffered sets from a sensor that raises no
% new-data events against direct syncs, and rgbdStart's time against the buffer's size.

% SPDX-License-Identifier: BSD-3-Clause
function bench_acquisition (~)
  pacing = getenv ('RGBD_SIM_PACING');
  restore = onCleanup (@() setenv ('RGBD_SIM_PACING', pacing));
  config = struct ('depth_node', struct (), 'image_node', struct ());
  n = 100;

  % The host's side alone: the buffer is full before the timed syncs, so none waits for a frame.
  setenv ('RGBD_SIM_PACING', 'fast');
  h = rgbdOpen (config);
  bare = rgbd_best_time (@() sync_and_copy (h, n, struct ('wait', 'all')), 5) / n;
  from_buffer = Inf;
  for run = 1:5
    rgbdStart (h, struct ('buffer', n));
    while rgbdFrameInfo (h).acquisition.buffered < n
      pause (0.01);
    end
    from_buffer = min (from_buffer, rgbd_best_time (@() sync_and_copy (h, n, struct ('wait', 'all')), 1) / n);
    rgbdStop (h);
  end
  fprintf ('host time per frame set, 640x480 depth + colour, rgbdSync + rgbdColor (ratio: against no acquisition; goal <= 1.2)\n');
  fprintf ('  %-44s %8.3f ms  %5.2fx\n', 'without acquisition (wait ''all'', fast sensor)', 1e3 * bare, 1);
  fprintf ('  %-44s %8.3f ms  %5.2fx\n', 'from a full buffer of 100 sets (cold memory)', 1e3 * from_buffer, from_buffer / bare);
  rgbdClose (h);

  % The same copy right after the set came, as in a loop that keeps up: paced, 60 sets each.
  setenv ('RGBD_SIM_PACING', 'paced');
  h = rgbdOpen (config);
  fresh_bare = copy_times (h, 60, struct ('wait', 'all'));
  rgbdStart (h, struct ('buffer', 4));
  fresh_buffer = copy_times (h, 60, struct ('wait', 'all'));
  rgbdStop (h);
  rgbdClose (h);
  fprintf ('  %-44s %8.3f ms  %5.2fx\n', 'rgbdColor after each sync, no acquisition', 1e3 * median (fresh_bare), 1);
  fprintf ('  %-44s %8.3f ms  %5.2fx\n', 'rgbdColor after each sync, from the buffer', 1e3 * median (fresh_buffer), ...
           median (fresh_buffer) / median (fresh_bare));

  % A property read waits at most for the thread's update and copy in progress.
  setenv ('RGBD_SIM_PACING', 'paced');
  h = rgbdOpen (setfield (config, 'ir_node', struct ()));
  idle = read_times (h, 300);
  rgbdStart (h);
  busy = read_times (h, 300);
  rgbdStop (h);
  fprintf ('rgbdReadParam (h, ''Gain''), paced 30 fps, depth + colour + IR (ratio: against no acquisition)\n');
  fprintf ('  %-44s mean %7.3f ms  max %7.3f ms\n', 'without acquisition', 1e3 * mean (idle), 1e3 * max (idle));
  fprintf ('  %-44s mean %7.3f ms  max %7.3f ms  %5.2fx\n', 'while acquiring', 1e3 * mean (busy), ...
           1e3 * max (busy), mean (busy) / mean (idle));
  rgbdClose (h);

  % Frames captured per second by a loop that works 60 ms per frame, paced at 30 fps.
  fprintf ('distinct frames per second, loop of rgbdSync + rgbdColor + 60 ms of work, 4 s, paced 30 fps (ratio: against the sensor''s rate)\n');
  h = rgbdOpen (config);
  [rate, gaps] = slow_loop_rate (h, 4);
  fprintf ('  %-44s %6.1f frames/s  %4d frames skipped  %5.2fx\n', 'without acquisition (wait ''all'')', rate, gaps, rate / 30);
  rgbdStart (h, struct ('buffer', 150));
  [rate, gaps, latched, elapsed] = slow_loop_rate (h, 4);
  info = rgbdFrameInfo (h);
  rgbdStop (h);
  % Every set the thread took: latched, waiting in the buffer, or dropped.
  captured = (latched + info.acquisition.buffered + info.acquisition.dropped) / elapsed;
  fprintf ('  %-44s %6.1f frames/s  %4d frames skipped  %5.2fx  (latched %.1f/s, dropped %d)\n', ...
           'rgbdStart, buffer 150', captured, gaps, captured / 30, rate, info.acquisition.dropped);
  rgbdClose (h);

  % A sensor without new-data events (the simulated sensor unpaced makes a frame per update): the
  % thread polls it at once, so that the buffered sets come at the rate of direct syncs.
  setenv ('RGBD_SIM_PACING', 'fast');
  h = rgbdOpen (setfield (config, 'ir_node', struct ()));
  n = 300;
  direct = n / rgbd_best_time (@() sync_and_copy (h, n, struct ('wait', 'all')), 3);
  buffered = 0;
  for run = 1:3
    rgbdStart (h, struct ('buffer', 30));
    rgbdSync (h);
    buffered = max (buffered, n / rgbd_best_time (@() sync_and_copy (h, n, struct ('wait', 'all')), 1));
    rgbdStop (h);
  end
  rgbdClose (h);
  fprintf ('frame sets per second, rgbdSync + rgbdColor, unpaced sensor without events, depth + colour + IR 640x480 (ratio: against direct syncs; goal >= 0.8)\n');
  fprintf ('  %-44s %8.0f sets/s  %5.2fx\n', 'direct (wait ''all'')', direct, 1);
  fprintf ('  %-44s %8.0f sets/s  %5.2fx\n', 'from the buffer', buffered, buffered / direct);

  % rgbdStart's own time: the buffer is reserved, not filled, so it costs no frame at any size.
  setenv ('RGBD_SIM_PACING', 'paced');
  h = rgbdOpen (setfield (config, 'ir_node', struct ()));
  rgbdSync (h, struct ('wait', 'all'));
  fprintf ('rgbdStart time, paced 30 fps, depth + colour + IR 640x480 (ratio: against a frame period, 33.3 ms; goal < 1 at 300 sets)\n');
  for sets = [5 60 300]
    best = Inf;
    for run = 1:5
      start = tic ();
      rgbdStart (h, struct ('buffer', sets));
      best = min (best, toc (start));
      rgbdStop (h);
    end
    fprintf ('  %-44s %8.3f ms  %5.3fx\n', sprintf ('buffer of %d sets', sets), 1e3 * best, best * 30);
  end
  rgbdClose (h);
end

function sync_and_copy (h, n, options)
  for k = 1:n
    rgbdSync (h, options);
    [rgb, depth] = rgbdColor (h);
  end
end

% rgbdColor's time after each of n syncs (each sync waits for the next set).
function t = copy_times (h, n, options)
  t = zeros (1, n);
  for k = 1:n
    rgbdSync (h, options);
    start = tic ();
    [rgb, depth] = rgbdColor (h);
    t(k) = toc (start);
  end
end

function t = read_times (h, n)
  t = zeros (1, n);
  for k = 1:n
    start = tic ();
    rgbdReadParam (h, 'Gain');
    t(k) = toc (start);
    pause (0.002);
  end
end

% Distinct depth frames latched per second, and the frames skipped between them.
function [rate, gaps, latched, elapsed] = slow_loop_rate (h, seconds)
  ids = [];
  start = tic ();
  while toc (start) < seconds
    rgbdSync (h, struct ('wait', 'all'));
    ids(end + 1) = rgbdFrameInfo (h).depth.frame_id;
    [rgb, depth] = rgbdColor (h);
    pause (0.06);
  end
  elapsed = toc (start);
  latched = numel (unique (ids));
  rate = latched / elapsed;
  gaps = sum (max (diff (ids) - 1, 0));
end
