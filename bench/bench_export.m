function bench_export (build_dir)
  % Whole-call speed of rgbdExport: frame sets per second of 640x480 depth and colour, from a
  % recording of the simulated sensor, against two baselines measured in the same run on the
  % same images: Open3D's write_image (through /usr/bin/python3, when python3-open3d is
  % installed) and Octave's imwrite.

% SPDX-License-Identifier: BSD-3-Clause
  if (nargin < 1)
    build_dir = "";
  end
  sets = 150;
  folder = tempname ();
  mkdir (folder);
  cleanup = onCleanup (@() remove_folder (folder));
  oni = fullfile (folder, "scene.oni");
  h = rgbdOpen (struct ("depth_node", struct (), "image_node", struct ()));
  rgbdRecord (h, oni);
  for k = 1:sets
    rgbdSync (h, struct ("wait", "all"));
  end
  rgbdRecord (h);
  rgbdClose (h);

  out = fullfile (folder, "export");
  options = struct ("streams", {{"rgb", "depth"}}, "overwrite", true, "progress", false);
  t = rgbd_best_time (@() rgbdExport (oni, out, options), 3);
  bytes = sum ([dir(fullfile (out, "rgb", "*.png")).bytes, dir(fullfile (out, "depth", "*.png")).bytes]);
  printf ("  rgbdExport, %d sets of 640x480 depth and colour: %7.1f sets/s (%.2f MB a set)\n", ...
          sets, sets / t, bytes / sets / 1e6);

  % The same images written by Octave's imwrite (a few sets: it is slow).
  rgb = imread (fullfile (out, "rgb", "000001.png"));
  depth = imread (fullfile (out, "depth", "000001.png"));
  few = 10;
  t_imwrite = rgbd_best_time (@() octave_write (folder, rgb, depth, few), 2) / few;
  printf ("  Octave imwrite of the same images:       %7.1f sets/s  (rgbdExport %5.1fx)\n", ...
          1 / t_imwrite, t_imwrite / (t / sets));

  python = "/usr/bin/python3";
  if (system ([python " -c 'import open3d' >/dev/null 2>&1"]) != 0)
    printf ("  Open3D's write_image: skipped, python3-open3d is not installed\n");
    return;
  end
  script = fullfile (folder, "write.py");
  fid = fopen (script, "w");
  fprintf (fid, "import sys, time, open3d\n");
  fprintf (fid, "src, dst, n = sys.argv[1], sys.argv[2], int(sys.argv[3])\n");
  fprintf (fid, "rgb = [open3d.io.read_image('%%s/rgb/%%06d.png' %% (src, k)) for k in range(1, n + 1)]\n");
  fprintf (fid, "depth = [open3d.io.read_image('%%s/depth/%%06d.png' %% (src, k)) for k in range(1, n + 1)]\n");
  fprintf (fid, "best = float('inf')\n");
  fprintf (fid, "for run in range(3):\n");
  fprintf (fid, "    start = time.perf_counter()\n");
  fprintf (fid, "    for k in range(n):\n");
  fprintf (fid, "        open3d.io.write_image('%%s/c%%06d.png' %% (dst, k), rgb[k])\n");
  fprintf (fid, "        open3d.io.write_image('%%s/d%%06d.png' %% (dst, k), depth[k])\n");
  fprintf (fid, "    best = min(best, time.perf_counter() - start)\n");
  fprintf (fid, "print(best)\n");
  # Images harder to compress, as bench_png's (sensor-like noise on a gradient and a slanted wall).
  fprintf (fid, "import numpy\n");
  fprintf (fid, "g = numpy.random.default_rng(32)\n");
  fprintf (fid, "x = numpy.arange(640) / 640.0\n");
  fprintf (fid, "base = (60 + 120 * x)[None, :, None] + 40 * numpy.arange(3)[None, None, :]\n");
  fprintf (fid, "c = numpy.clip(base + 6 * g.standard_normal((480, 640, 3)), 0, 255).astype(numpy.uint8)\n");
  fprintf (fid, "z = (1500 + 1500 * numpy.arange(480) / 480.0)[:, None] * numpy.ones((1, 640))\n");
  fprintf (fid, "d = (z + g.standard_normal((480, 640)) * 1.5e-6 * z * z).astype(numpy.uint16)\n");
  fprintf (fid, "ci, di = open3d.geometry.Image(c), open3d.geometry.Image(d)\n");
  fprintf (fid, "start = time.perf_counter()\n");
  fprintf (fid, "for k in range(20):\n");
  fprintf (fid, "    open3d.io.write_image('%%s/nc%%06d.png' %% (dst, k), ci)\n");
  fprintf (fid, "    open3d.io.write_image('%%s/nd%%06d.png' %% (dst, k), di)\n");
  fprintf (fid, "print((time.perf_counter() - start) / 20)\n");
  fclose (fid);
  target = fullfile (folder, "open3d");
  mkdir (target);
  [status, text] = system (sprintf ("%s '%s' '%s' '%s' %d", python, script, out, target, sets));
  if (status != 0)
    printf ("  Open3D's write_image: failed (%s)\n", strtrim (text));
    return;
  end
  times = str2double (strsplit (strtrim (text), "\n"));
  t_open3d = times(1);
  o3d_bytes = sum ([dir(fullfile (target, "c*.png")).bytes, dir(fullfile (target, "d*.png")).bytes]);
  printf ("  Open3D write_image of the same images:   %7.1f sets/s  (rgbdExport %5.1fx; %.2f MB a set)\n", ...
          sets / t_open3d, t_open3d / t, o3d_bytes / sets / 1e6);
  printf ("  Open3D write_image of noisy images:      %7.1f sets/s on one thread (bench_png: rgbdExport's\n", ...
          1 / times(2));
  printf ("                                           encoder on the same kind of images, per thread)\n");
end

function octave_write (folder, rgb, depth, n)
  for k = 1:n
    imwrite (rgb, fullfile (folder, sprintf ("c%06d.png", k)));
    imwrite (depth, fullfile (folder, sprintf ("d%06d.png", k)));
  end
end

function remove_folder (folder)
  confirm_recursive_rmdir (false, "local");
  rmdir (folder, "s");
end
