function bench_frames (build_dir)
  % Whole-call speed of the frame plug-ins on the simulated sensor at 640x480 (fast pacing, as
  % ./rgbd bench runs it), each figure as a ratio against anchors measured in the same run:
  %   Octave's deep copy   Octave copying arrays of the same sizes itself (a = b; a(1) = 0)
  %   native floor         a native Octave function (.oct) that only returns uninitialised arrays
  %                        of those sizes, made through the plug-ins' host layer
  %   MEX floor            the same through Octave's MEX interface (.mex)
  %   memcpy warm / cold   memcpy of the same bytes, buffers in cache / out of cache
  %   C++                  a plain C++ loop on OpenNI on the same nodes, with none of the toolbox's
  %                        code: the wait, a memcpy of each map, xnConvertProjectiveToRealWorld
  %   bare wait            xnWaitAndUpdateAll alone on the sensor's context
  % Every figure and anchor runs as a batch of calls in each of several rounds, the batches of a
  % round in a new random order, so that a busy moment of the machine falls on all of them alike;
  % min and median are over the rounds. A figure that misses its goal is marked MISSED.
  % Also the minor page faults per call (getrusage) in steady state, the first of them before
  % anything else runs, as in a fresh session.

% SPDX-License-Identifier: BSD-3-Clause
  if (nargin < 1)
    build_dir = fullfile (fileparts (fileparts (mfilename ('fullpath'))), 'build');
  end
  addpath (fullfile (build_dir, 'bench-mex'));
  width = 640;
  height = 480;
  mode = struct ('width', width, 'height', height, 'fps', 30);
  colour = rgbdOpen (struct ('image_node', mode, 'depth_node', mode));
  infrared = rgbdOpen (struct ('ir_node', mode, 'depth_node', mode), 0);
  cleanup = onCleanup (@() close_all (colour, infrared));
  all_wait = struct ('wait', 'all');

  % First, while the process's heap is as a fresh session has it (what runs later changes
  % which blocks the C library maps and unmaps): the faults of a caller's busier loop.
  user_faults = rgbd_bench_faults (@() user_loop (colour, infrared, all_wait), 30);
  rgbdSync (colour, all_wait);
  [rgb, depth] = rgbdColor (colour);
  rgbdSync (infrared, all_wait);
  [ir, ir_depth] = rgbdInfrared (infrared);
  rgb_bytes = numel (rgb) + 2 * numel (depth);
  ir_bytes = 2 * (numel (ir) + numel (ir_depth));
  rgb_sizes = {'uint8', [height width 3], 'uint16', [height width]};
  ir_sizes = {'uint16', [height width], 'uint16', [height width]};

  n = 40;
  rounds = 9;
  items = struct ('name', {}, 'body', {});
  items(end + 1) = item ('rgbdColor', @(n) rgbd_bench_calls (n, @() colour_call (colour)));
  items(end + 1) = item ('rgbdInfrared', @(n) rgbd_bench_calls (n, @() infrared_call (infrared)));
  items(end + 1) = item ('copy rgb', @(n) rgbd_bench_calls (n, @() deep_copies (rgb, depth)));
  items(end + 1) = item ('copy ir', @(n) rgbd_bench_calls (n, @() deep_copies (ir, ir_depth)));
  items(end + 1) = item ('native rgb', @(n) rgbd_bench_calls (n, @() native_floor (rgb_sizes)));
  items(end + 1) = item ('native ir', @(n) rgbd_bench_calls (n, @() native_floor (ir_sizes)));
  items(end + 1) = item ('mex rgb', @(n) rgbd_bench_calls (n, @() mex_floor (rgb_sizes)));
  items(end + 1) = item ('mex ir', @(n) rgbd_bench_calls (n, @() mex_floor (ir_sizes)));
  items(end + 1) = item ('memcpy warm rgb', @(n) rgbd_bench_frames ('memcpy_warm', rgb_bytes, n));
  items(end + 1) = item ('memcpy cold rgb', @(n) rgbd_bench_frames ('memcpy_cold', rgb_bytes, n));
  items(end + 1) = item ('memcpy warm ir', @(n) rgbd_bench_frames ('memcpy_warm', ir_bytes, n));
  items(end + 1) = item ('memcpy cold ir', @(n) rgbd_bench_frames ('memcpy_cold', ir_bytes, n));
  items(end + 1) = item ('rgbdSync all', @(n) rgbd_bench_calls (n, @() rgbdSync (colour, all_wait)));
  items(end + 1) = item ('rgbdSync', @(n) rgbd_bench_calls (n, @() rgbdSync (colour)));
  items(end + 1) = item ('mex call', @(n) rgbd_bench_calls (n, @() rgbd_bench_frames ('nothing', colour)));
  items(end + 1) = item ('native call', @(n) rgbd_bench_calls (n, @() rgbd_bench_frames_oct ('nothing', colour)));
  items(end + 1) = item ('bare wait', @(n) rgbd_bench_frames ('wait_all', colour, n));
  items(end + 1) = item ('rgbdUvzToXyz', @(n) rgbd_bench_calls (n, @() rgbdUvzToXyz (colour, depth)));
  items(end + 1) = item ('loop', @(n) rgbd_bench_calls (n, @() colour_loop (colour, all_wait)));
  items(end + 1) = item ('C++ loop', @(n) rgbd_bench_frames ('cxx_colour', colour, n, true));
  items(end + 1) = item ('ir loop', @(n) rgbd_bench_calls (n, @() infrared_loop (infrared, all_wait)));
  items(end + 1) = item ('C++ ir loop', @(n) rgbd_bench_frames ('cxx_infrared', infrared, n));
  % The MEX build's rgbdColor in the same rounds, by a link of another name to it (a MEX file's
  % entry point does not depend on its name), for the README's comparison of the back ends.
  [mex_colour, link_folder] = mex_build_function (build_dir, 'rgbdColor');
  if ~isempty (link_folder)
    remove_link = onCleanup (@() remove_folder (link_folder));
  end
  if ~isempty (mex_colour)
    items(end + 1) = item ('rgbdColor MEX', @(n) rgbd_bench_calls (n, @() colour_call_by (mex_colour, colour)));
  end
  t = run_rounds (items, n, rounds);

  plugin = which ('rgbdColor');
  [~, ~, ext] = fileparts (plugin);
  printf ('frame plug-ins, %dx%d, simulated sensor, plug-ins from %s (%s)\n', width, height, ...
          fileparts (plugin), ext);
  printf ('C library allocator: %s\n', rgbd_bench_frames ('allocator'));
  printf ('%d rounds of %d calls per figure and anchor, interleaved; times per call; ratio = figure / anchor\n', ...
          rounds, n);
  printf ('  %-46s %8s %8s %8s %8s  %s\n', 'figure / anchor', 'min ms', 'med ms', 'min x', 'med x', 'goal');
  report_figure (t, '[rgb, depth] = rgbdColor (h)', 'rgbdColor', ...
          {'copy rgb', 'Octave deep copy of rgb + depth', 3}, ...
          {'native rgb', 'native floor (.oct returning them)', []}, ...
          {'mex rgb', 'MEX floor (.mex returning them)', []}, ...
          {'memcpy warm rgb', 'memcpy of the same bytes, warm', []}, ...
          {'memcpy cold rgb', 'memcpy of the same bytes, cold', []});
  if ~isempty (mex_colour)
    report_figure (t, '[rgb, depth] = rgbdColor (h), MEX build', 'rgbdColor MEX');
    printf ('    rgbdColor%s takes 1/%.1f of the MEX build''s time (medians)\n', ext, ...
            median (t.(field_of ('rgbdColor MEX'))) / median (t.(field_of ('rgbdColor'))));
  end
  report_figure (t, '[ir, depth] = rgbdInfrared (h)', 'rgbdInfrared', ...
          {'copy ir', 'Octave deep copy of ir + depth', 3}, ...
          {'native ir', 'native floor (.oct returning them)', []}, ...
          {'mex ir', 'MEX floor (.mex returning them)', []}, ...
          {'memcpy warm ir', 'memcpy of the same bytes, warm', []}, ...
          {'memcpy cold ir', 'memcpy of the same bytes, cold', []});
  report_figure (t, 'rgbdSync (h, struct (''wait'', ''all''))', 'rgbdSync all', ...
          {'bare wait', 'bare xnWaitAndUpdateAll', 1.2});
  report_figure (t, '  the host''s cost of a call with a handle: MEX', 'mex call');
  report_figure (t, '  the host''s cost of a call with a handle: native', 'native call');
  report_figure (t, 'rgbdSync (h) (any-update, then all-update)', 'rgbdSync', ...
          {'bare wait', 'bare xnWaitAndUpdateAll', []});
  report_figure (t, 'sync all + rgbdColor + rgbdUvzToXyz loop', 'loop', ...
          {'C++ loop', 'plain C++: wait, memcpy, OpenNI conversion', 0.8});
  report_figure (t, 'sync all + rgbdInfrared loop', 'ir loop', ...
          {'C++ ir loop', 'plain C++: wait, memcpy of both maps', []});
  % The loop's parts, each measured alone in the same rounds as the loop.
  parts = {'rgbdSync all', 'rgbdColor', 'rgbdUvzToXyz'};
  shares = cellfun (@(p) median (t.(field_of (p))), parts) / median (t.(field_of ('loop')));
  printf ('  loop parts, medians measured alone in the same rounds, as shares of the loop''s median:\n');
  printf ('    rgbdSync %.0f%%, rgbdColor %.0f%%, rgbdUvzToXyz %.0f%% (sum %.0f%%)\n', 100 * shares, ...
          100 * sum (shares));

  printf ('minor page faults per call, steady state (goal for the loop: near 0, at most 1)\n');
  faults = @(f) rgbd_bench_faults (f);
  loop_faults = faults (@() colour_loop (colour, all_wait));
  printf ('    %-44s %8.1f\n', '[rgb, depth] = rgbdColor (h)', faults (@() colour_call (colour)));
  printf ('    %-44s %8.1f\n', '[ir, depth] = rgbdInfrared (h)', faults (@() infrared_call (infrared)));
  printf ('    %-44s %8.1f\n', 'xyz = rgbdUvzToXyz (h, depth)', faults (@() rgbdUvzToXyz (colour, depth)));
  printf ('    %-44s %8.1f\n', 'Octave deep copy of rgb + depth', faults (@() deep_copies (rgb, depth)));
  printf ('    %-44s %8.1f\n', 'native floor of rgb + depth', faults (@() native_floor (rgb_sizes)));
  printf ('    %-44s %8.1f\n', 'MEX floor of rgb + depth', faults (@() mex_floor (rgb_sizes)));
  printf ('    %-44s %8.1f  %s\n', 'sync all + rgbdColor + rgbdUvzToXyz loop', loop_faults, ...
          rgbd_bench_verdict (loop_faults <= 1, 'at most 1'));
  printf ('    %-44s %8.1f  %s\n', 'both sensors, both conversions, a mean (first)', user_faults, ...
          rgbd_bench_verdict (user_faults <= 1, 'at most 1'));
  before = rgbd_bench_frames ('minor_faults');
  rgbd_bench_frames ('cxx_colour', colour, 50, true);
  printf ('    %-44s %8.1f\n', 'the plain C++ loop', (rgbd_bench_frames ('minor_faults') - before) / 50);
end

function it = item (name, body)
  it = struct ('name', name, 'body', body);
end

function name = field_of (label)
  name = regexprep (label, '[^A-Za-z0-9]', '_');
  name = ['f_' name];
end

function t = run_rounds (items, n, rounds)
  % Seconds per call of every item in every round (t.(field)(round)).
  t = struct ();
  for k = 1:numel (items)
    items(k).body (2);  % warm: the first call may load a file and touch its memory
    t.(field_of (items(k).name)) = zeros (1, rounds);
  end
  for r = 1:rounds
    for k = randperm (numel (items))
      t.(field_of (items(k).name))(r) = items(k).body (n) / n;
    end
  end
end

function report_figure (t, label, key, varargin)
  % One figure and its ratio against each anchor {key, label, goal or []}.
  x = t.(field_of (key));
  printf ('  %-46s %8.3f %8.3f\n', label, 1e3 * min (x), 1e3 * median (x));
  for k = 1:numel (varargin)
    anchor = varargin{k};
    a = t.(field_of (anchor{1}));
    ratio_min = min (x) / min (a);
    ratio_med = median (x) / median (a);
    goal = '';
    if ~isempty (anchor{3})
      goal = rgbd_bench_verdict (ratio_med <= anchor{3}, sprintf ('<= %gx', anchor{3}));
    end
    printf ('    / %-42s %8.3f %8.3f %7.2fx %7.2fx  %s\n', anchor{2}, 1e3 * min (a), 1e3 * median (a), ...
            ratio_min, ratio_med, goal);
  end
end



function close_all (varargin)
  for k = 1:numel (varargin)
    rgbdClose (varargin{k});
  end
end

function colour_call (h)
  [rgb, depth] = rgbdColor (h);
end

function colour_call_by (name, h)
  [rgb, depth] = feval (name, h);
end

function [f, folder] = mex_build_function (build_dir, name)
  % The name of a link to the MEX build's plug-in in a folder of its own (on the path), or []
  % when the plug-ins are the MEX build, or there is none, or no way to link.
  f = [];
  folder = [];
  [~, ~, ext] = fileparts (which (name));
  target = make_absolute_filename (fullfile (build_dir, 'rgbd_mex', [name '.mex']));
  if ~strcmp (ext, '.oct') || ~exist (target, 'file') || ispc ()
    return;
  end
  folder = tempname ();
  link = ['rgbd_bench_mex_' name];
  [status, ~] = system (sprintf ('mkdir -p "%s" && ln -s "%s" "%s"', folder, target, ...
                                 fullfile (folder, [link '.mex'])));
  if status ~= 0
    folder = [];
    return;
  end
  addpath (folder);
  rehash ();
  f = link;
end

function remove_folder (folder)
  rmpath (folder);
  confirm_recursive_rmdir (false, 'local');
  rmdir (folder, 's');
end

function infrared_call (h)
  [ir, depth] = rgbdInfrared (h);
end

function deep_copies (a, b)
  x = a;
  x(1) = 0;  % the write makes Octave copy the whole array
  y = b;
  y(1) = 0;
end

function native_floor (sizes)
  [a, b] = rgbd_bench_frames_oct ('floor', sizes{:});
end

function mex_floor (sizes)
  [a, b] = rgbd_bench_frames ('floor', sizes{:});
end

function colour_loop (h, options)
  rgbdSync (h, options);
  [rgb, depth] = rgbdColor (h);
  xyz = rgbdUvzToXyz (h, depth);
end

function user_loop (colour, infrared, options)
  % A caller's loop with more going on: both handles, both conversions, a computation in double.
  rgbdSync (colour, options);
  [rgb, depth] = rgbdColor (colour);
  xyz = rgbdUvzToXyz (colour, depth);
  rgbdSync (infrared, options);
  [ir, ir_depth] = rgbdInfrared (infrared);
  uvz = rgbdXyzToUvz (colour, xyz);
  m = mean (double (depth(:)));
end

function infrared_loop (h, options)
  rgbdSync (h, options);
  [ir, depth] = rgbdInfrared (h);
end

