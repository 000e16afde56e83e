% Benchmark of recording: cost per frame of rgbdRecord against rgbdSync alone.

% SPDX-License-Identifier: BSD-3-Clause
function bench_recording (build_dir)
  % Time per frame of rgbdSync(h, struct('wait', 'all')) on the simulated sensor at 640x480 (run
  % with fast pacing, as ./rgbd bench does), without and with rgbdRecord recording the handle's
  % nodes, for three sets of nodes; the ratio is the recording loop's time against the sync-only
  % loop of the same nodes, measured in the same run. Also the file's bytes per frame against
  % the raw maps' bytes (the lossless codecs' compression), and the recording's own cost per frame
  % as a share of a 30 fps frame period.
  if nargin < 1
    build_dir = '';
  end
  mode = struct ('width', 640, 'height', 480, 'fps', 30);
  setups = {
    'depth',               struct('depth_node', mode),                                     2
    'depth + image',       struct('depth_node', mode, 'image_node', mode),                 5
    'depth + image + IR',  struct('depth_node', mode, 'image_node', mode, 'ir_node', mode), 7
  };
  n = 150;
  wait_all = struct ('wait', 'all');
  folder = tempname ();
  mkdir (folder);
  remover = onCleanup (@() rmdir (folder));   % emptied as the runs go

  fprintf ('recording, 640x480, simulated sensor (%d frames each; ratio: time against rgbdSync alone)\n', n);
  fprintf ('  %-22s %12s %14s %8s %12s %14s\n', 'nodes', 'sync alone', 'sync + record', 'ratio', ...
           'file / raw', 'of 1/30 s');
  for k = 1:size (setups, 1)
    h = rgbdOpen (setups{k, 2});
    closer = onCleanup (@() rgbdClose (h));
    for warm = 1:10
      rgbdSync (h, wait_all);
    end
    t_sync = rgbd_best_time (@() sync_frames (h, n, wait_all), 3);
    t_record = Inf;
    bytes = 0;
    for run = 1:3
      file = fullfile (folder, sprintf ('take%d_%d.oni', k, run));
      start = tic ();
      rgbdRecord (h, file);
      sync_frames (h, n, wait_all);
      rgbdRecord (h);
      t_record = min (t_record, toc (start));
      listing = dir (file);
      bytes = listing.bytes;
      delete (file);
    end
    clear closer;
    raw = setups{k, 3} * 640 * 480 * n;   % bytes a pixel: 2 for depth or IR, 3 for colour
    fprintf ('  %-22s %9.3f ms %11.3f ms %7.2fx %11.1f%% %13.1f%%\n', setups{k, 1}, 1e3 * t_sync / n, ...
             1e3 * t_record / n, t_record / t_sync, 100 * bytes / raw, 100 * 30 * (t_record - t_sync) / n);
  end
  bench_switching (setups{3, 2}, folder, wait_all);
end

% Splitting a recording: rgbdRecord(h, next_file) while recording, every 30 frames for 20 files,
% then a stop after 900 frames. The time of a switch and of a stop as a share of a 30 fps frame
% period (below 100% no frame of a paced sensor is missed), and the frames in the files against
% the frames latched (equal: none lost, none twice).
function bench_switching (config, folder, wait_all)
  h = rgbdOpen (config);
  closer = onCleanup (@() rgbdClose (h));
  files = arrayfun (@(k) fullfile (folder, sprintf ('part%02d.oni', k)), 0:20, 'UniformOutput', false);
  rgbdRecord (h, files{1});
  switches = zeros (1, 20);
  for k = 1:20
    sync_frames (h, 30, wait_all);
    start = tic ();
    rgbdRecord (h, files{k + 1});
    switches(k) = toc (start);
  end
  sync_frames (h, 30, wait_all);
  rgbdRecord (h);
  in_files = 0;
  for k = 1:numel (files)
    p = rgbdOpen (files{k}, struct ('repeat', 0, 'playback_speed', 0));
    while rgbdSync (p, wait_all)
      in_files = in_files + 1;
    end
    rgbdClose (p);
    delete (files{k});
  end
  long = fullfile (folder, 'long.oni');
  rgbdRecord (h, long);
  sync_frames (h, 900, wait_all);
  start = tic ();
  rgbdRecord (h);
  stop = toc (start);
  delete (long);
  fprintf ('switching files (depth + image + IR): a switch %.1f%% (median; %.1f%% at most) of 1/30 s, a stop after 900 frames %.1f%%; %d of %d frames in the files\n', ...
           100 * 30 * median (switches), 100 * 30 * max (switches), 100 * 30 * stop, in_files, 21 * 30);
end

function sync_frames (h, n, options)
  for k = 1:n
    rgbdSync (h, options);
  end
end
