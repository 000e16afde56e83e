function bench_conversion (build_dir)
  % Whole-call speed of rgbdUvzToXyz and rgbdXyzToUvz on maps of the simulated sensor's scene at
  % 320x240, 640x480 and 1280x1024, with ratios against baselines measured in the same run:
  %   (a) OpenNI's bare conversion of the same points (arrays ready, timed inside a MEX file) plus
  %       the host's floor for the call: a MEX call that only returns a zero-filled output of the
  %       same class and size;
  %   (b) the conversion with working arrays allocated for each call at the map's size, all points
  %       in one OpenNI call (the plug-ins' former way).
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
  fprintf ('conversions, whole calls (best of %d); ratios against (a) OpenNI''s bare conversion +\n', reps);
  fprintf ('the host''s MEX floor for the same output and (b) working arrays allocated per call\n');
  fprintf ('%-10s %-13s %9s %9s %9s %9s %8s %8s %14s\n', 'map', 'call', 'call [ms]', 'OpenNI', 'floor', ...
           'per call', '/ (a)', '/ (b)', 'faults/call');
  for s = 1:rows_of (sizes)
    width = sizes(s, 1);
    height = sizes(s, 2);
    % The frame resampled to the map's size; the conversion does not compare sizes.
    depth = frame(ceil ((1:height) * 480 / height), ceil ((1:width) * 640 / width));
    xyz = rgbdUvzToXyz (h, depth);
    label = sprintf ('%dx%d', width, height);

    floor_xyz = @() rgbd_bench_conversion ('floor', 'single', [height width 3]);
    t = [best_times({@() rgbdUvzToXyz(h, depth), @() rgbd_bench_conversion('openni_xyz', h, depth, 3), floor_xyz}, ...
                    reps), best_times({@() rgbd_bench_conversion('per_call_xyz', h, depth)}, reps)];
    faults = [faults_per_call(@() rgbdUvzToXyz (h, depth)), faults_per_call(floor_xyz), ...
              faults_per_call(@() rgbd_bench_conversion ('per_call_xyz', h, depth))];
    report (label, 'rgbdUvzToXyz', t, faults);

    floor_uvz = @() rgbd_bench_conversion ('floor', 'uint16', [height width 3]);
    t = [best_times({@() rgbdXyzToUvz(h, xyz), @() rgbd_bench_conversion('openni_uvz', h, xyz, 3), floor_uvz}, ...
                    reps), best_times({@() rgbd_bench_conversion('per_call_uvz', h, xyz)}, reps)];
    faults = [faults_per_call(@() rgbdXyzToUvz (h, xyz)), faults_per_call(floor_uvz), ...
              faults_per_call(@() rgbd_bench_conversion ('per_call_uvz', h, xyz))];
    report (label, 'rgbdXyzToUvz', t, faults);
  end
  fprintf ('faults/call: the call, the floor, per call. Goal: the call within 1.3x of (a) at 640x480\n');
  fprintf ('and larger, and no more faults per call than the floor.\n');
end

function report (label, name, t, faults)
  % t: the call, OpenNI's bare conversion, the host floor, per-call working arrays.
  fprintf ('%-10s %-13s %9.3f %9.3f %9.3f %9.3f %7.2fx %7.2fx %4.0f %4.0f %4.0f\n', label, name, 1e3 * t(1), ...
           1e3 * t(2), 1e3 * t(3), 1e3 * t(4), t(1) / (t(2) + t(3)), t(1) / t(4), faults(1), faults(2), faults(3));
end

function n = rows_of (a)
  n = size (a, 1);
end

function t = best_times (fs, reps)
  % The fastest of reps rounds for each function, the functions taking turns in every round so
  % that a busy moment of the machine falls on all of them alike. (The per-call variant runs on its
  % own: the memory it takes and gives back each call would change what the host's allocator
  % hands the others.) The OpenNI baseline times itself
  % inside its MEX file and returns the seconds; the others are timed here, call and output included.
  t = Inf (1, numel (fs));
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
      if k == 2
        took = outs{k};
      end
      t(k) = min (t(k), took);
    end
  end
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
