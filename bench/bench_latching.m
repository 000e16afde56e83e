% Benchmark of latching: distinct frames per second on the paced simulated sensor for each
% rgbdSync wait choice, a recording read to its end, a set of two sensors, frame sync pairing,
% and the cost of rgbdFrameInfo beside rgbdSync.

% SPDX-License-Identifier: BSD-3-Clause
function bench_latching (~)
  pacing = getenv ('RGBD_SIM_PACING');
  restore = onCleanup (@() setenv ('RGBD_SIM_PACING', pacing));
  colour = struct ('depth_node', struct (), 'image_node', struct ());

  setenv ('RGBD_SIM_PACING', 'paced');
  fprintf ('latched frames, simulated sensor paced at 30 fps, depth + image (ratio: against ''both'')\n');
  fprintf ('  %-40s %6s %9s %9s %9s %7s\n', 'loop', 'syncs', 'frames/s', 'step = 1', 'max step', 'ratio');
  fprintf ('  (frames/s: distinct depth frames latched per second; step: frame_id change per sync)\n');
  [rate_both, steps_both] = latch_rate (colour, 'both', 60);
  [rate_all, steps_all] = latch_rate (colour, 'all', 90);
  [rate_any, steps_any] = latch_rate (colour, 'any', 90);
  report_rate ('rgbdSync (h) (''both'', the default)', 60, rate_both, steps_both, rate_both);
  report_rate ('rgbdSync (h, struct (''wait'', ''all''))', 90, rate_all, steps_all, rate_both);
  report_rate ('rgbdSync (h, struct (''wait'', ''any''))', 90, rate_any, steps_any, rate_both);

  synced = setfield (colour, 'frame_sync', 1);
  fprintf ('depth-colour pairing over 100 syncs, paced (latches whose depth and image frame_id / timestamp are equal)\n');
  for wait = {'all', 'any', 'both'}
    [ids, stamps] = pairing (synced, wait{1}, 100);
    fprintf ('  frame_sync 1, wait %-6s  %3d of 100 equal frame_id, %3d of 100 equal timestamp\n', ...
             ['''' wait{1} ''''], ids, stamps);
  end
  [ids, stamps] = pairing (colour, 'all', 100);
  fprintf ('  frame_sync 0, wait %-6s  %3d of 100 equal frame_id, %3d of 100 equal timestamp\n', '''all''', ids, stamps);

  fprintf ('two sensors of one set, one rgbdSync per loop, paced at 30 fps\n');
  setenv ('RGBD_SIM_SENSORS', '2');
  for wait = {'all', 'both'}
    rates = set_rates (struct ('depth_node', struct (), 'image_node', struct ()), wait{1}, 90);
    fprintf ('  wait %-6s  sensor 0: %5.1f frames/s   sensor 1: %5.1f frames/s\n', ['''' wait{1} ''''], rates);
  end
  setenv ('RGBD_SIM_SENSORS', '1');

  recording_to_its_end (rgbd_sample_recording ());

  setenv ('RGBD_SIM_PACING', 'fast');
  frame_info_cost (colour);
end

function [rate, steps] = latch_rate (config, wait, n)
  h = rgbdOpen (config);
  closer = onCleanup (@() rgbdClose (h));
  options = struct ('wait', wait);
  for k = 1:5
    rgbdSync (h, options);           % the streams are running
  end
  ids = zeros (1, n + 1);
  info = rgbdFrameInfo (h);
  ids(1) = info.depth.frame_id;
  start = tic ();
  for k = 1:n
    rgbdSync (h, options);
    info = rgbdFrameInfo (h);
    ids(k + 1) = info.depth.frame_id;
  end
  seconds = toc (start);
  rate = numel (unique (ids(2:end))) / seconds;
  steps = diff (ids);
end

function report_rate (label, n, rate, steps, base)
  fprintf ('  %-40s %6d %9.1f %8.0f%% %9d %6.2fx\n', label, n, rate, 100 * mean (steps == 1), ...
           max (steps), rate / base);
end

function [equal_ids, equal_stamps] = pairing (config, wait, n)
  h = rgbdOpen (config);
  closer = onCleanup (@() rgbdClose (h));
  equal_ids = 0;
  equal_stamps = 0;
  for k = 1:n
    rgbdSync (h, struct ('wait', wait));
    info = rgbdFrameInfo (h);
    equal_ids = equal_ids + (info.depth.frame_id == info.image.frame_id);
    equal_stamps = equal_stamps + (info.depth.timestamp == info.image.timestamp);
  end
end

function rates = set_rates (config, wait, n)
  h = {rgbdOpen(config, 0), rgbdOpen(config, 1)};
  closer = onCleanup (@() cellfun (@rgbdClose, h));
  for k = 1:5
    rgbdSync (h{1}, struct ('wait', wait));
  end
  ids = zeros (n, 2);
  start = tic ();
  for k = 1:n
    rgbdSync (h{1}, struct ('wait', wait));
    for s = 1:2
      info = rgbdFrameInfo (h{s});
      ids(k, s) = info.depth.frame_id;
    end
  end
  seconds = toc (start);
  rates = [numel(unique (ids(:, 1))), numel(unique (ids(:, 2)))] / seconds;
end

% The bundled recording (30 frames) played once, as fast as it is read.
function recording_to_its_end (xml_file)
  xml = fileread (xml_file);
  xml = regexprep (xml, '<Recording file="([^"]*)"[^>]*>', '<Recording file="$1" playbackSpeed="0" repeat="false"/>');
  file = [tempname() '.xml'];
  fid = fopen (file, 'w');
  fprintf (fid, '%s', xml);
  fclose (fid);
  remover = onCleanup (@() delete (file));
  fprintf ('the bundled recording of 30 frames, repeat="false" playbackSpeed="0", read to its end\n');
  for wait = {'all', 'both', 'any'}
    h = rgbdOpen (file);
    ids = [];
    paired = 0;
    while rgbdSync (h, struct ('wait', wait{1})) && numel (ids) < 200
      info = rgbdFrameInfo (h);
      ids(end + 1) = info.depth.frame_id;
      paired = paired + (info.depth.frame_id == info.image.frame_id);
    end
    rgbdClose (h);
    latched = unique (ids(ids > 0));   % 'any' may latch colour before the first depth frame
    answer = {'no', 'yes'};
    fprintf (['  wait %-6s %3d syncs latched: %2d distinct depth frames, in order: %s, skipped: %d, ' ...
              'repeated: %d; depth and colour of one frame: %d of %d\n'], ...
             ['''' wait{1} ''''], numel (ids), numel (latched), answer{1 + all(diff (ids) >= 0)}, ...
             30 - numel (latched), numel (ids) - numel (latched), paired, numel (ids));
  end
end

% rgbdFrameInfo against rgbdSync (fast pacing: the sync returns at once) and a trivial call.
function frame_info_cost (config)
  h = rgbdOpen (config);
  closer = onCleanup (@() rgbdClose (h));
  n = 2000;
  rgbdSync (h);
  t_trivial = rgbd_best_time (@() trivial_calls (h, n));
  t_info = rgbd_best_time (@() info_calls (h, n));
  t_sync = rgbd_best_time (@() sync_calls (h, n));
  fprintf ('rgbdFrameInfo beside rgbdSync, fast pacing, %d calls each (ratio: against rgbdSync)\n', n);
  fprintf ('  %-40s %8.1f us   %6.2fx\n', 'trivial Octave function', 1e6 * t_trivial / n, t_trivial / t_sync);
  fprintf ('  %-40s %8.1f us   %6.2fx\n', 'info = rgbdFrameInfo (h)', 1e6 * t_info / n, t_info / t_sync);
  fprintf ('  %-40s %8.1f us   %6.2fx\n', 'rgbdSync (h, struct (''wait'', ''all''))', 1e6 * t_sync / n, 1);
  fprintf ('  rgbdFrameInfo takes %.2f%% of a frame period at 30 fps\n', 100 * (t_info / n) * 30);
end

function v = trivial (h)
  v = h;
end

function trivial_calls (h, n)
  for k = 1:n
    trivial (h);
  end
end

function info_calls (h, n)
  for k = 1:n
    info = rgbdFrameInfo (h);
  end
end

function sync_calls (h, n)
  options = struct ('wait', 'all');
  for k = 1:n
    rgbdSync (h, options);
  end
end
