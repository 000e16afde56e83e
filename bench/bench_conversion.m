function bench_conversion (build_dir)
  % Whole-call time of rgbdUvzToXyz and rgbdXyzToUvz on a 640x480 depth frame of the simulated
  % sensor, next to a host baseline measured in the same run: making an output of the same size
  % (zeros) and copying one plane of the input into it, which every call pays for at least.
  h = rgbdOpen (struct ("depth_node", struct ()));
  unwind_protect
    rgbdSync (h);
    depth = rgbd_depth_frame (h);
    xyz = rgbdUvzToXyz (h, depth);
    reps = 30;
    t_xyz = best_time (@() rgbdUvzToXyz (h, depth), reps);
    t_uvz = best_time (@() rgbdXyzToUvz (h, xyz), reps);
    t_base_xyz = best_time (@() host_baseline (depth, "single"), reps);
    t_base_uvz = best_time (@() host_baseline (xyz, "uint16"), reps);
    printf ("%-14s %10s %14s %10s\n", "call", "time [ms]", "baseline [ms]", "ratio");
    printf ("%-14s %10.2f %14.2f %9.1fx\n", "rgbdUvzToXyz", 1e3 * t_xyz, 1e3 * t_base_xyz, t_xyz / t_base_xyz);
    printf ("%-14s %10.2f %14.2f %9.1fx\n", "rgbdXyzToUvz", 1e3 * t_uvz, 1e3 * t_base_uvz, t_uvz / t_base_uvz);
  unwind_protect_cleanup
    rgbdClose (h);
  end_unwind_protect
end

function depth = rgbd_depth_frame (h)
  % The depth map of the latest frame; a synthetic wall when no frame plug-in is built.
  if (exist ("rgbdColor") == 3)
    [~, depth] = rgbdColor (h);
  else
    depth = repmat (uint16 (4000), 480, 640);
  end
end

function out = host_baseline (in, cls)
  out = zeros (size (in, 1), size (in, 2), 3, cls);
  out(:, :, 1) = in(:, :, 1);
end

function t = best_time (f, reps)
  t = Inf;
  for k = 1:reps
    tic; f (); t = min (t, toc);
  end
end
