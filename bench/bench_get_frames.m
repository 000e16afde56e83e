% Benchmark of rgbdGetFrames: n frame sets as stacks in one call against the loop of three calls
% per set that it replaces (rgbdSync with wait 'all', rgbdColor, rgbdInfrared), with the loop's
% maps stored into preallocated stacks as a script would and, as a floor, not stored at all; and
% with rgbdFrameInfo, which rgbdGetFrames also gives per set. The
% simulated sensor runs fast (no pacing), so that the calls' own cost is what is measured; each
% time is the best of several runs, alternated on one handle. Each body runs three times in a row
% and its fastest run counts, so that each is measured in the heap state it leaves for itself: the
% storing loop frees 64 MB per sensor, which the allocator gives back to the system, and the body
% after it would otherwise pay for fresh pages that its own repeats do not need. Goal: rgbdGetFrames
% at most 1.2x the plain loop, the reference of every ratio (the stricter one: rgbdGetFrames also
% gives the infos).

% SPDX-License-Identifier: BSD-3-Clause
function bench_get_frames (~)
  pacing = getenv ('RGBD_SIM_PACING');
  sensors = getenv ('RGBD_SIM_SENSORS');
  restore = onCleanup (@() restore_env (pacing, sensors));
  setenv ('RGBD_SIM_PACING', 'fast');
  all3 = struct ('depth_node', struct (), 'image_node', struct (), 'ir_node', struct ());
  n = 30;
  fprintf ('rgbdGetFrames, %d frame sets of 640x480 depth, colour and IR, simulated sensor unpaced\n', n);
  fprintf ('  %-52s %10s %7s\n', 'call', 'ms/set', 'ratio');

  setenv ('RGBD_SIM_SENSORS', '1');
  rgbd_simulated_sensor (1, 'pacing', 'fast');
  h = rgbdOpen (all3);
  closer = onCleanup (@() rgbdClose (h));
  report (h, {h}, n);
  clear closer;

  setenv ('RGBD_SIM_SENSORS', '2');
  rgbd_simulated_sensor (2, 'pacing', 'fast');
  hs = {rgbdOpen(all3, 0), rgbdOpen(all3, 1)};
  fprintf ('  two sensors of one set:\n');
  report (hs, hs, n);
  cellfun (@rgbdClose, hs);
end

function report (target, hs, n)
  loop = Inf;  info = Inf;  stored = Inf;  stacks = Inf;
  for round = 1:5   % alternated, so that a busy moment of the machine falls on all of them alike
    loop = min (loop, rgbd_best_time (@() three_calls (hs, n, false, false), 3));
    info = min (info, rgbd_best_time (@() three_calls (hs, n, false, true), 3));
    stored = min (stored, rgbd_best_time (@() three_calls (hs, n, true, true), 3));
    stacks = min (stacks, rgbd_best_time (@() rgbdGetFrames (target, n), 3));
  end
  line ('loop of rgbdSync, rgbdColor, rgbdInfrared', loop, loop, n);
  line ('the same loop and rgbdFrameInfo', info, loop, n);
  line ('the same loop, storing maps and infos', stored, loop, n);
  line ('rgbdGetFrames (h, n)', stacks, loop, n);
  goal = 1.2;
  verdict = {'NOT met', 'met'}{1 + (stacks / loop <= goal)};
  fprintf ('  goal: rgbdGetFrames at most %.2fx the loop: %.2fx, %s\n', goal, stacks / loop, verdict);
end

function line (label, t, base, n)
  fprintf ('  %-52s %10.3f %6.2fx\n', label, 1000 * t / n, t / base);
end

function three_calls (hs, n, store, with_info)
  if store
    for s = 1:numel (hs)
      depth{s} = zeros (480, 640, n, 'uint16');
      image{s} = zeros (480, 640, 3, n, 'uint8');
      ir{s} = zeros (480, 640, n, 'uint16');
    end
  end
  options = struct ('wait', 'all');
  for k = 1:n
    rgbdSync (hs{1}, options);
    for s = 1:numel (hs)
      [rgb, d] = rgbdColor (hs{s});
      i = rgbdInfrared (hs{s});
      if with_info
        f = rgbdFrameInfo (hs{s});
      end
      if store
        image{s}(:, :, :, k) = rgb;
        depth{s}(:, :, k) = d;
        ir{s}(:, :, k) = i;
        infos{s}(k) = f;
      end
    end
  end
end

function restore_env (pacing, sensors)
  setenv ('RGBD_SIM_PACING', pacing);
  setenv ('RGBD_SIM_SENSORS', sensors);
end
