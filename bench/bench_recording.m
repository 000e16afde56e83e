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
end

function sync_frames (h, n, options)
  for k = 1:n
    rgbdSync (h, options);
  end
end
