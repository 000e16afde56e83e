function bench_conversion (build_dir)
  % Whole-call speed of rgbdUvzToXyz and rgbdXyzToUvz on maps of the simulated sensor's scene at
  % 320x240, 640x480 and 1280x1024, with ratios against baselines measured in the same run:
  %   (a) OpenNI's bare conversion of the same points (arrays ready, timed inside a MEX file) plus
  %       the host's floor for the call: a call of the plug-ins' back end (.oct or MEX, whichever
  %       rgbdUvzToXyz is) that only returns an uninitialised output of the same class and size;
  %   (b) the conversion with working arrays allocated for each call at the map's size, all points
  %       in one OpenNI call (the plug-ins' former way);
  %   (c) the memory-traffic floor: a cold-cache memcpy that moves as many bytes as the call reads
  %       and writes (a copy of half their sum: it reads that many and writes that many), buffers
  %       out of every cache.
  % Also the minor page faults per call (getrusage) of each, in steady state.

% SPDX-License-Identifier: BSD-3-Clause
  if nargin < 1
    build_dir = fullfile (fileparts (fileparts (mfilename ('fullpath'))), 'build');
  end
  addpath (fullfile (build_dir, 'bench-mex'));
  h = rgbdOpen (struct ('depth_node', struct (), 'image_node', struct ()));
  cleanup = onCleanup (@() rgbdClose (h));
  rgbdSync (h);
  [~, frame] = rgbdColor (h);
  if ~any (frame(:))
    error ('bench_conversion: the simulated sensor gave no depth frame');
  end
  sizes = [320 240; 640 480; 1280 1024];
  reps = 40;
  [~, ~, back_end] = fileparts (which ('rgbdUvzToXyz'));
  if strcmp (back_end, '.oct')
    host_floor = @(class_name, dims) rgbd_bench_frames_oct ('floor', class_name, dims);
  else
    host_floor = @(class_name, dims) rgbd_bench_frames ('floor', class_name, dims);
  end
  fprintf ('conversions, whole calls (%d interleaved rounds, times are the fastest); ratios against\n', reps);
  fprintf ('(a) OpenNI''s bare conversion + the host''s %s floor for the same output (min and median\n', back_end);
  fprintf ('over the rounds), (b) working arrays allocated per call (min) and (c) the memory-traffic\n');
  fprintf ('floor, a cold memcpy moving the bytes the call reads and writes (medians)\n');
  fprintf ('%-10s %-13s %9s %9s %9s %9s %9s %8s %8s %8s %8s %14s\n', 'map', 'call', 'call [ms]', 'OpenNI', ...
           'floor', 'per call', 'memcpy', '/ (a)', 'med', '/ (b)', '/ (c)', 'faults/call');
  for s = 1:rows_of (sizes)
    width = sizes(s, 1);
    height = sizes(s, 2);
    % The frame resampled to the map's size; the conversion does not compare sizes.
    depth = frame(ceil ((1:height) * 480 / height), ceil ((1:width) * 640 / width));
    xyz = rgbdUvzToXyz (h, depth);
    label = sprintf ('%dx%d', width, height);

    % Bytes moved: 2 read and 12 written per point one way, 12 read and 6 written the other.
    traffic = @(bytes) @() rgbd_bench_frames ('memcpy_cold', round (bytes / 2), 1);
    floor_xyz = @() host_floor ('single', [height width 3]);
    [t, med] = best_times ({@() rgbdUvzToXyz(h, depth), @() rgbd_bench_conversion('openni_xyz', h, depth, 3), ...
                            floor_xyz, traffic(14 * width * height)}, reps);
    t = [t, best_times({@() rgbd_bench_conversion('per_call_xyz', h, depth)}, reps)];
    faults = [faults_per_call(@() rgbdUvzToXyz (h, depth)), faults_per_call(floor_xyz), ...
              faults_per_call(@() rgbd_bench_conversion ('per_call_xyz', h, depth))];
    report (label, 'rgbdUvzToXyz', t, med, faults, width >= 640, 1.5);

    floor_uvz = @() host_floor ('uint16', [height width 3]);
    [t, med] = best_times ({@() rgbdXyzToUvz(h, xyz), @() rgbd_bench_conversion('openni_uvz', h, xyz, 3), ...
                            floor_uvz, traffic(18 * width * height)}, reps);
    t = [t, best_times({@() rgbd_bench_conversion('per_call_uvz', h, xyz)}, reps)];
    faults = [faults_per_call(@() rgbdXyzToUvz (h, xyz)), faults_per_call(floor_uvz), ...
              faults_per_call(@() rgbd_bench_conversion ('per_call_uvz', h, xyz))];
    report (label, 'rgbdXyzToUvz', t, med, faults, width >= 640, []);
  end
  fprintf ('faults/call: the call, the floor, per call. Goals, at 640x480 and larger: the call within\n');
  fprintf ('1.3x of (a) (medians) and no more faults per call than the floor; rgbdUvzToXyz within 1.5x\n');
  fprintf ('of (c) (medians).\n');
end

function report (label, name, t, med, faults, judged, traffic_goal)
  % t: the call, OpenNI's bare conversion, the host floor, the memory-traffic floor, per-call
  % working arrays (fastest); med: the medians of the first four. A judged line gets the goals'
  % verdict.
  verdict = '';
  if judged
    met = med(1) / (med(2) + med(3)) <= 1.3 && faults(1) <= faults(2);
    if ~isempty (traffic_goal)
      met = met && med(1) / med(4) <= traffic_goal;
    end
    if met
      verdict = 'met';
    else
      verdict = 'MISSED';
    end
  end
  fprintf ('%-10s %-13s %9.3f %9.3f %9.3f %9.3f %9.3f %7.2fx %7.2fx %7.2fx %7.2fx %4.0f %4.0f %4.0f  %s\n', ...
           label, name, 1e3 * t(1), 1e3 * t(2), 1e3 * t(3), 1e3 * t(5), 1e3 * med(4), t(1) / (t(2) + t(3)), ...
           med(1) / (med(2) + med(3)), t(1) / t(5), med(1) / med(4), faults(1), faults(2), faults(3), verdict);
end

function n = rows_of (a)
  n = size (a, 1);
end

function [t, med] = best_times (fs, reps)
  % The fastest of reps rounds for each function, the functions taking turns in every round so
  % that a busy moment of the machine falls on all of them alike. (The per-call variant runs on its
  % own: the memory it takes and gives back each call would change what the host's allocator
  % hands the others.) The OpenNI baseline and the memcpy time themselves inside their MEX files and
  % return the seconds; the others are timed here, call and output included.
  all = zeros (reps, numel (fs));
  % Each function's output lives until its next call replaces it, as in a caller's loop.
  outs = cell (1, numel (fs));
  for k = 1:numel (fs)
    outs{k} = fs{k} ();  % warm: the first call may load the MEX file and touch its memory
  end
  for r = 1:reps
    for k = 1:numel (fs)
      start = tic;
      outs{k} = fs{k} ();
      took = toc (start);
      if k == 2 || k == 4  % OpenNI's baseline and the memcpy time themselves
        took = outs{k};
      end
      all(r, k) = took;
    end
  end
  t = min (all, [], 1);
  med = median (all, 1);
end

function n = faults_per_call (f)
  calls = 50;
  for k = 1:5
    out = f ();  %#ok<NASGU> steady state: the host's heap has settled
  end
  before = rgbd_bench_conversion ('minor_faults');
  for k = 1:calls
    out = f ();  %#ok<NASGU>
  end
  n = (rgbd_bench_conversion ('minor_faults') - before) / calls;
end
