function bench_frames (build_dir)
  % Whole-call speed of the frame plug-ins on the simulated sensor at 640x480 (run with fast
  % pacing, as ./rgbd bench does): frames per second of rgbdSync + rgbdColor and rgbdSync +
  % rgbdInfrared, each plug-in alone, and ratios against baselines measured in the same run:
  %   - a bare loop making the same number of calls of a trivial function (Octave's call cost);
  %   - a plug-in call that does nothing but check its handle (the MEX call and handle check);
  %   - Octave copying the same bytes itself (a memcpy of both maps into new arrays);
  %   - Octave creating zero-filled arrays of the outputs' sizes.

% SPDX-License-Identifier: BSD-3-Clause
  if (nargin < 1)
    build_dir = "";
  end
  rgbd_report = @(label, seconds, n, base) printf ("  %-44s %9.1f /s  %8.3f ms  %6.2fx\n", ...
                                                  label, n / seconds, 1e3 * seconds / n, seconds / base);
  mode = struct ("width", 640, "height", 480, "fps", 30);
  colour = rgbdOpen (struct ("image_node", mode, "depth_node", mode));
  infrared = rgbdOpen (struct ("ir_node", mode, "depth_node", mode), 0);
  cleanup = onCleanup (@() close_all (colour, infrared));
  evalc ('failed = rgbdOpen ("/no/such/file.xml");');
  closer = onCleanup (@() rgbdClose (failed));

  n = 300;
  rgbdSync (colour);
  rgb = rgbdColor (colour);
  rgbdSync (infrared);
  [ir, depth] = rgbdInfrared (infrared);

  t_trivial = rgbd_best_time (@() trivial_calls (n, colour), 3);
  t_check = rgbd_best_time (@() check_calls (n, failed), 3);
  t_host_copy = rgbd_best_time (@() host_copies (n, rgb, depth), 3);
  t_host_copy_ir = rgbd_best_time (@() host_copies (n, ir, depth), 3);
  t_host_copy_ir1 = rgbd_best_time (@() host_copies (n, ir), 3);
  t_zeros = rgbd_best_time (@() zero_arrays (n), 3);
  t_color = rgbd_best_time (@() color_calls (n, colour), 3);
  t_infrared = rgbd_best_time (@() infrared_calls (n, infrared, 2), 3);
  t_infrared1 = rgbd_best_time (@() infrared_calls (n, infrared, 1), 3);
  t_sync_colour = rgbd_best_time (@() sync_calls (n, colour), 3);
  t_sync_infrared = rgbd_best_time (@() sync_calls (n, infrared), 3);
  t_loop_colour = rgbd_best_time (@() sync_color_loop (n, colour), 3);
  t_loop_infrared = rgbd_best_time (@() sync_infrared_loop (n, infrared), 3);

  printf ("frame plug-ins, 640x480, simulated sensor (%d calls each; ratio: time against the\n", n);
  printf ("baseline named in each block)\n");
  printf (" baselines                                           calls        per call   ratio\n");
  rgbd_report ("trivial Octave function, 2 calls", t_trivial, n, t_trivial);
  rgbd_report ("plug-in call, handle check only", t_check, n, t_trivial);
  rgbd_report ("Octave copy of colour + depth (a memcpy)", t_host_copy, n, t_trivial);
  rgbd_report ("Octave zeros of colour + depth sizes", t_zeros, n, t_trivial);
  printf (" copies, against Octave's own copy of the same bytes\n");
  rgbd_report ("[rgb, depth] = rgbdColor (h)", t_color, n, t_host_copy);
  rgbd_report ("[ir, depth] = rgbdInfrared (h)", t_infrared, n, t_host_copy_ir);
  rgbd_report ("ir = rgbdInfrared (h)", t_infrared1, n, t_host_copy_ir1);
  printf (" latching: the simulated sensor renders every map of every frame\n");
  rgbd_report ("rgbdSync (h), image + depth nodes", t_sync_colour, n, t_trivial);
  rgbd_report ("rgbdSync (h), IR + depth nodes", t_sync_infrared, n, t_trivial);
  printf (" whole loop: frames per second, ratio against rgbdSync alone\n");
  rgbd_report ("rgbdSync (h); [rgb, depth] = rgbdColor (h)", t_loop_colour, n, t_sync_colour);
  rgbd_report ("rgbdSync (h); [ir, depth] = rgbdInfrared (h)", t_loop_infrared, n, t_sync_infrared);
  printf ("  copy share of the colour loop: %.1f%%, of the infrared loop: %.1f%%\n", ...
          100 * t_color / t_loop_colour, 100 * t_infrared / t_loop_infrared);
end

function close_all (varargin)
  for k = 1:numel (varargin)
    rgbdClose (varargin{k});
  end
end

function v = trivial (h)
  v = h;
end

function trivial_calls (n, h)
  for k = 1:n
    trivial (h);
    trivial (h);
  end
end

function check_calls (n, failed)
  for k = 1:n
    rgbdSync (failed);      % returns right after the handle check
  end
end

function host_copies (n, varargin)
  for k = 1:n
    for m = 1:numel (varargin)
      a = varargin{m};
      a(1) = 0;             % the write makes Octave copy the whole array
    end
  end
end

function zero_arrays (n)
  for k = 1:n
    a = zeros (480, 640, 3, "uint8");
    b = zeros (480, 640, "uint16");
  end
end

function color_calls (n, h)
  for k = 1:n
    [rgb, depth] = rgbdColor (h);
  end
end

function infrared_calls (n, h, outputs)
  for k = 1:n
    if (outputs == 2)
      [ir, depth] = rgbdInfrared (h);
    else
      ir = rgbdInfrared (h);
    end
  end
end

function sync_calls (n, h)
  for k = 1:n
    rgbdSync (h);
  end
end

function sync_color_loop (n, h)
  for k = 1:n
    rgbdSync (h);
    [rgb, depth] = rgbdColor (h);
  end
end

function sync_infrared_loop (n, h)
  for k = 1:n
    rgbdSync (h);
    [ir, depth] = rgbdInfrared (h);
  end
end
