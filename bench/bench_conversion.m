function bench_conversion (build_dir)
  % Whole-call speed of rgbdUvzToXyz and rgbdXyzToUvz on maps of the simulated sensor's scene at
  % 320x240, 640x480 and 1280x1024, with ratios against baselines measured in the same run:
  %   (a) OpenNI's bare conversion of the same points (arrays ready, timed inside a MEX file) plus
  %       the host's floor for the call: a MEX call that only returns a zero-filled output of the
  %       same class and size;
  %   (b) the conversion with working arrays allocated for each call at the map's size, all points
  %       in one OpenNI call (the plug-ins' former way).
  % Also the minor page faults per call (getrusage) of each, in steady state.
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

    t_call = best_time (@() rgbdUvzToXyz (h, depth), reps);
    t_openni = rgbd_bench_conversion ('openni_xyz', h, depth, reps);
    t_floor = best_time (@() rgbd_bench_conversion ('floor', 'single', [height width 3]), reps);
    t_per_call = best_time (@() rgbd_bench_conversion ('per_call_xyz', h, depth), reps);
    faults = [faults_per_call(@() rgbdUvzToXyz (h, depth)), ...
              faults_per_call(@() rgbd_bench_conversion ('floor', 'single', [height width 3])), ...
              faults_per_call(@() rgbd_bench_conversion ('per_call_xyz', h, depth))];
    report (label, 'rgbdUvzToXyz', t_call, t_openni, t_floor, t_per_call, faults);

    t_call = best_time (@() rgbdXyzToUvz (h, xyz), reps);
    t_openni = rgbd_bench_conversion ('openni_uvz', h, xyz, reps);
    t_floor = best_time (@() rgbd_bench_conversion ('floor', 'uint16', [height width 3]), reps);
    t_per_call = best_time (@() rgbd_bench_conversion ('per_call_uvz', h, xyz), reps);
    faults = [faults_per_call(@() rgbdXyzToUvz (h, xyz)), ...
              faults_per_call(@() rgbd_bench_conversion ('floor', 'uint16', [height width 3])), ...
              faults_per_call(@() rgbd_bench_conversion ('per_call_uvz', h, xyz))];
    report (label, 'rgbdXyzToUvz', t_call, t_openni, t_floor, t_per_call, faults);
  end
  fprintf ('faults/call: the call, the floor, per call. Goal: the call within 1.3x of (a) at 640x480\n');
  fprintf ('and larger, and no more faults per call than the floor.\n');
end

function report (label, name, t_call, t_openni, t_floor, t_per_call, faults)
  fprintf ('%-10s %-13s %9.3f %9.3f %9.3f %9.3f %7.2fx %7.2fx %4.0f %4.0f %4.0f\n', label, name, 1e3 * t_call, ...
           1e3 * t_openni, 1e3 * t_floor, 1e3 * t_per_call, t_call / (t_openni + t_floor), ...
           t_call / t_per_call, faults(1), faults(2), faults(3));
end

function n = rows_of (a)
  n = size (a, 1);
end

function t = best_time (f, reps)
  f ();  % warm: the first call may load the MEX file and touch its memory
  t = Inf;
  for k = 1:reps
    start = tic;
    out = f ();  %#ok<NASGU> the output is made and dropped, as a caller's would be
    t = min (t, toc (start));
  end
end

function n = faults_per_call (f)
  calls = 20;
  out = f ();  %#ok<NASGU>
  before = rgbd_bench_conversion ('minor_faults');
  for k = 1:calls
    out = f ();  %#ok<NASGU>
  end
  n = (rgbd_bench_conversion ('minor_faults') - before) / calls;
end
