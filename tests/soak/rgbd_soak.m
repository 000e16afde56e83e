function rgbd_soak (build_dir, cycles, frames)
  % Lifecycle soak: open/sync/read/close cycles through the XML route, the configuration route and
  % a 2-sensor set, then many frames on one open sensor, with the C heap measured along the way.
  % A cycle may cost what OpenNI itself keeps per context and per node: its bare Init/Shutdown
  % (rgbdSensorCount), measured in the same run, plus a few hundred bytes per node. A frame may
  % cost nothing. Raises an error when either is exceeded.
  %   rgbd_soak (build_dir)                  1000 cycles per route, 10000 frames
  %   rgbd_soak (build_dir, cycles, frames)

% SPDX-License-Identifier: BSD-3-Clause
  if nargin < 2, cycles = 1000; end
  if nargin < 3, frames = 10000; end
  addpath (fullfile (build_dir, "test-mex"));   # heap_in_use
  setenv ("RGBD_SIM_SENSORS", "2");
  xml = fullfile (build_dir, "data", "sim_sensor.xml");
  cfg = struct ("depth_node", struct (), "image_node", struct (), "ir_node", struct ());

  % OpenNI's own cost of an XML open (its file parser and the file's nodes), built here.
  mex_dir = tempname ();
  mkdir (mex_dir);
  mkoctfile ("--mex", "-I/usr/include/ni", "-o", fullfile (mex_dir, "openni_xml_cycle.mex"), ...
             fullfile (fileparts (mfilename ("fullpath")), "openni_xml_cycle.c"), "-lOpenNI");
  addpath (mex_dir);

  routes = {"XML route", @() cycle_xml (xml), 1;
            "configuration route", @() cycle_config (cfg), 3;
            "2-sensor set", @() cycle_pair (cfg), 6};
  for k = 1:rows (routes)   # warm up every path, so that first-use allocations are not counted
    for j = 1:20, rgbdSensorCount (); openni_xml_cycle (xml); routes{k, 2} (); end
  end

  bare = per_call (@() rgbdSensorCount (), cycles, "bare OpenNI init/shutdown");
  bare_xml = per_call (@() openni_xml_cycle (xml), cycles, "bare OpenNI XML init/release");
  failures = {};
  % What OpenNI keeps per node it made (measured in the lifecycle tests at a few hundred bytes).
  per_node_allowance = 512;
  for k = 1:rows (routes)
    [name, cycle, nodes] = routes{k, :};
    baseline = ifelse_xml (k == 1, bare_xml, bare);
    growth = per_call (cycle, cycles, name);
    allowed = max (baseline, 0) + nodes * per_node_allowance;
    printf ("  %s: %.0f bytes per cycle over OpenNI's baseline (allowed %.0f)\n", name, growth - baseline, ...
            allowed - baseline);
    if growth > allowed
      failures{end + 1} = sprintf ("%s grows %.0f bytes per cycle", name, growth);
    end
  end

  h = rgbdOpen (cfg);
  for j = 1:100, read_frame (h); end
  per_frame = per_call (@() read_frame (h), frames, "frame (sync, colour, IR, depth to points)");
  rgbdClose (h);
  if per_frame > 1
    failures{end + 1} = sprintf ("a frame grows the heap by %.1f bytes", per_frame);
  end

  if ! isempty (failures)
    error ("rgbd_soak: %s", strjoin (failures, "; "));
  end
  printf ("rgbd_soak: passed\n");
end

function b = ifelse_xml (is_xml, xml_cost, bare_cost)
  if is_xml, b = xml_cost; else, b = bare_cost; end
end

% Heap growth per call of fn, from the first tenth of n calls to the end (what grows with the
% number of calls, not one-time allocations), printed with the heap sampled at tenths of the run.
function growth = per_call (fn, n, name)
  samples = zeros (1, 11);
  start = heap_in_use ();
  samples(1) = start;
  t0 = tic ();
  for k = 1:n
    fn ();
    if k == ceil (n * numel (find (samples)) / 10)
      samples(numel (find (samples)) + 1) = heap_in_use ();
    end
  end
  growth = (samples(11) - samples(2)) / (n - ceil (n / 10));
  printf ("%s: %d calls, %.1f bytes per call, %.1f s; heap at each tenth (kB above start): %s\n", name, n, ...
          growth, toc (t0), sprintf ("%.0f ", (samples(2:end) - start) / 1024));
end

function cycle_xml (xml)
  h = rgbdOpen (xml);
  read_frame (h);
  rgbdClose (h);
end

function cycle_config (cfg)
  h = rgbdOpen (cfg);
  read_frame (h);
  rgbdClose (h);
end

function cycle_pair (cfg)
  h0 = rgbdOpen (cfg, 0);
  h1 = rgbdOpen (cfg, 1);
  read_frame (h0);
  read_frame (h1);
  rgbdClose (h1);
  rgbdClose (h0);
end

function read_frame (h)
  if ! rgbdSync (h)
    error ("rgbd_soak: no new frame latched");
  end
  [rgb, depth] = rgbdColor (h);
  ir = rgbdInfrared (h);
  xyz = rgbdUvzToXyz (h, depth);
  if ! (any (rgb(:)) && any (ir(:)) && any (xyz(:)))
    error ("rgbd_soak: empty frame");
  end
end
