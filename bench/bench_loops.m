function bench_loops (build_dir)
  % A caller's loop against a plain C++ program on OpenNI, on the simulated sensor at 640x480 (fast
  % pacing, as ./rgbd bench runs it), with 1 and with 4 sensors in one set:
  %   loop      rgbdSync (h, struct ('wait', 'all')) once, then per sensor [rgb, depth] =
  %             rgbdColor and xyz = rgbdUvzToXyz (h, depth)
  %   C++ loop  the program plain_openni_loop, built beside the benchmarks from plain OpenNI code
  %             and none of the toolbox's: xnWaitAndUpdateAll, per sensor a memcpy of the colour
  %             and depth maps and xnConvertProjectiveToRealWorld of the depth map, arrays kept
  %   rgbdSync  rgbdSync (h, struct ('wait', 'all')) alone, against the program's bare
  %             xnWaitAndUpdateAll
  % The program runs as a process of its own, once per round, and times its own iterations after
  % half a second of warm-up; each figure gets half a second of warm-up at the start and ten
  % untimed iterations right before each timed batch, so that both are timed warm. Figures and
  % references take turns in every round, in a new random order each, so that a busy moment of
  % the machine falls on all of them alike. Ratios are of the medians over the rounds. Also the
  % minor page faults per call of each loop in steady state.

% SPDX-License-Identifier: BSD-3-Clause
  if (nargin < 1)
    build_dir = fullfile (fileparts (fileparts (mfilename ('fullpath'))), 'build');
  end
  addpath (fullfile (build_dir, 'bench-mex'));
  program = fullfile (build_dir, 'bench', 'plain_openni_loop');
  if (~exist (program, 'file'))
    error ('bench_loops: %s is not built', program);
  end
  % Four simulated sensors for the contexts made from here on, then back to what it was.
  sensors_before = getenv ('RGBD_SIM_SENSORS');
  setenv ('RGBD_SIM_SENSORS', '4');
  restore = onCleanup (@() setenv ('RGBD_SIM_SENSORS', sensors_before));

  mode = struct ('width', 640, 'height', 480, 'fps', 30);
  config = struct ('image_node', mode, 'depth_node', mode);
  one = {rgbdOpen(config)};
  four = arrayfun (@(k) rgbdOpen (config, k), 0:3, 'UniformOutput', false);
  cleanup = onCleanup (@() cellfun (@rgbdClose, [one, four]));
  all_wait = struct ('wait', 'all');

  n = 40;
  rounds = 9;
  items = struct ('name', {}, 'body', {}, 'in_octave', {});
  items(end + 1) = item ('loop 1', @(n) rgbd_bench_calls (n, @() sensor_loop (one, all_wait)));
  items(end + 1) = item ('C++ loop 1', @(n) program_seconds (program, 1, n, 'loop'));
  items(end + 1) = item ('loop 4', @(n) rgbd_bench_calls (n, @() sensor_loop (four, all_wait)));
  items(end + 1) = item ('C++ loop 4', @(n) program_seconds (program, 4, n, 'loop'));
  items(end + 1) = item ('rgbdSync', @(n) rgbd_bench_calls (n, @() rgbdSync (one{1}, all_wait)));
  items(end + 1) = item ('C++ wait', @(n) program_seconds (program, 1, n, 'wait'));
  t = run_rounds (items, n, rounds);

  printf ('loops against a plain C++ program on OpenNI (%s), 640x480, simulated sensors\n', program);
  printf ('%d rounds of %d iterations each, interleaved; times per iteration; ratio = figure / reference\n', ...
          rounds, n);
  printf ('  %-52s %8s %8s %8s %8s  %s\n', 'figure / reference', 'min ms', 'med ms', 'min x', 'med x', 'goal');
  report (t, 'loop 1', 'sync all + rgbdColor + rgbdUvzToXyz, 1 sensor', 'C++ loop 1', ...
          'plain C++: wait, memcpy, xnConvertProjectiveToRealWorld', 0.8);
  report (t, 'loop 4', 'sync all + (rgbdColor + rgbdUvzToXyz) x 4 sensors', 'C++ loop 4', ...
          'plain C++: wait, (memcpy, xnConvert...) x 4', 0.8);
  report (t, 'rgbdSync', 'rgbdSync (h, struct (''wait'', ''all''))', 'C++ wait', ...
          'plain C++: xnWaitAndUpdateAll', 1.2);

  printf ('minor page faults per iteration, steady state (goal: 0)\n');
  sets = {one, four};
  labels = {'1 sensor', '4 sensors'};
  for k = 1:2
    f = rgbd_bench_faults (@() sensor_loop (sets{k}, all_wait), 20);  % four sensors settle in a few rounds
    printf ('    %-52s %8.2f  %s\n', ['loop, ' labels{k}], f, rgbd_bench_verdict (f == 0, '0'));
  end
end

function it = item (name, body)
  it = struct ('name', name, 'body', body, 'in_octave', isempty (strfind (name, 'C++')));
end

function name = field_of (label)
  name = ['f_' regexprep(label, '[^A-Za-z0-9]', '_')];
end

function t = run_rounds (items, n, rounds)
  % Seconds per iteration of every item in every round (t.(field)(round)).
  t = struct ();
  % Warm-up, half a second of each item, as the program warms up before it times: a sensor's
  % first few hundred frames in a process take longer.
  for k = 1:numel (items)
    start = tic ();
    while toc (start) < 0.5
      items(k).body (10);
    end
    t.(field_of (items(k).name)) = zeros (1, rounds);
  end
  for r = 1:rounds
    for k = randperm (numel (items))
      if items(k).in_octave
        items(k).body (10);  % warm, as the program is when it starts timing
      end
      t.(field_of (items(k).name))(r) = items(k).body (n) / n;
    end
  end
end

function report (t, key, label, reference, reference_label, goal)
  x = t.(field_of (key));
  a = t.(field_of (reference));
  printf ('  %-52s %8.3f %8.3f\n', label, 1e3 * min (x), 1e3 * median (x));
  printf ('    / %-48s %8.3f %8.3f %7.2fx %7.2fx  %s\n', reference_label, 1e3 * min (a), 1e3 * median (a), ...
          min (x) / min (a), median (x) / median (a), ...
          rgbd_bench_verdict (median (x) / median (a) <= goal, sprintf ('<= %gx', goal)));
end


function seconds = program_seconds (program, sensors, n, what)
  % The program's own time for n iterations.
  [status, out] = system (sprintf ('"%s" %d %d %s', program, sensors, n, what));
  if status ~= 0
    error ('bench_loops: %s failed: %s', program, out);
  end
  seconds = n * str2double (out);
end


function sensor_loop (handles, options)
  rgbdSync (handles{1}, options);
  for k = 1:numel (handles)
    [rgb, depth] = rgbdColor (handles{k});
    xyz = rgbdUvzToXyz (handles{k}, depth);
  end
end

