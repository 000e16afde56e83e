function bench_point_cloud (build_dir)
  % Whole-call speed of rgbdWritePointCloud on a 640x480 frame of the simulated sensor (every
  % pixel with depth, with colours), per format, against Open3D's write_point_cloud of the same
  % points in the same format, measured in the same run (/usr/bin/python3 with open3d; skipped
  % with a message without it). Each side writes a new file per repetition (best of 7); the
  % replacement of an existing file (overwrite, which also flushes the new file to disk first) is
  % shown for information. Open3D writes PLY coordinates as doubles (27 bytes a point with colours,
  % against 15), PCD as floats (16 bytes, as here): the sizes are printed beside the times.

% SPDX-License-Identifier: BSD-3-Clause
  if (nargin < 1)
    build_dir = "";
  end
  h = rgbdOpen (struct ("depth_node", struct (), "image_node", struct ()));
  rgbdSync (h, struct ("adjust_view_point", true));
  [rgb, depth] = rgbdColor (h);
  xyz = rgbdUvzToXyz (h, depth);
  rgbdClose (h);
  folder = tempname ();
  mkdir (folder);
  cleanup = onCleanup (@() remove_folder (folder));
  repeats = 7;

  cases = {"PLY binary", "cloud.ply", struct(), true;
           "PCD binary", "cloud.pcd", struct(), true;
           "PCD binary organized", "organized.pcd", struct("organized", true), false;
           "PLY ASCII", "ascii.ply", struct("format", "ascii"), false};
  reference = open3d_times (folder, xyz, rgb, repeats);
  printf ("  %d points (ratio: against Open3D's write_point_cloud of the same points and format; goal <= 1.0)\n", ...
          nnz (depth));
  printf ("  %-28s %10s %12s %8s  %-6s %s\n", "case", "ms", "Open3D ms", "ratio", "goal", "bytes: ours, Open3D's");
  for k = 1:rows (cases)
    [label, name, options, compared] = cases{k, :};
    file = fullfile (folder, name);
    t = fresh_write_time (file, xyz, rgb, options, repeats);
    if (compared && isfield (reference, name(end-2:end)))
      t_ref = reference.(name(end-2:end));
      ratio = t / t_ref;
      printf ("  %-28s %10.2f %12.2f %7.2fx  %-6s %d, %d\n", label, 1e3 * t, 1e3 * t_ref, ratio, ...
              verdict (ratio <= 1.0), stat (file).size, reference.([name(end-2:end) "_bytes"]));
    else
      printf ("  %-28s %10.2f %12s %8s\n", label, 1e3 * t, "-", "-");
    end
  end
  options = struct ("overwrite", true);
  file = fullfile (folder, "cloud.ply");
  t = rgbd_best_time (@() rgbdWritePointCloud (file, xyz, rgb, options), repeats);
  printf ("  %-28s %10.2f   (replaces the file: flushed to disk before the rename)\n", "PLY binary, overwrite", 1e3 * t);
end

% Best time of writing file anew: the previous repetition's file is removed first, untimed.
function t = fresh_write_time (file, xyz, rgb, options, repeats)
  t = Inf;
  for k = 1:repeats
    if (exist (file, "file"))
      unlink (file);
    end
    start = tic ();
    rgbdWritePointCloud (file, xyz, rgb, options);
    t = min (t, toc (start));
  end
end

% Open3D's best times for .ply and .pcd (binary) of the points rgbdWritePointCloud writes: the
% same usable points with their colours, handed over through a raw file and timed in Python.
function times = open3d_times (folder, xyz, rgb, repeats)
  times = struct ();
  python = "/usr/bin/python3";
  if (system ([python " -c 'import open3d' >/dev/null 2>&1"]) != 0)
    printf ("  Open3D not found (%s with python3-open3d): no reference\n", python);
    return;
  end
  points = reshape (permute (single (xyz), [3 2 1]), 3, []);
  colours = reshape (permute (rgb, [3 2 1]), 3, []);
  keep = points(3, :) != 0 & all (isfinite (points), 1);
  raw = fullfile (folder, "points.bin");
  fid = fopen (raw, "w");
  fwrite (fid, points(:, keep), "single");
  fwrite (fid, colours(:, keep), "uint8");
  fclose (fid);
  script = fullfile (folder, "open3d_write.py");
  fid = fopen (script, "w");
  fprintf (fid, "%s\n", ...
    "import sys, time, os, numpy, open3d", ...
    "raw, n, repeats, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]", ...
    "data = open(raw, 'rb').read()", ...
    "xyz = numpy.frombuffer(data, dtype=numpy.float32, count=3 * n).reshape(n, 3)", ...
    "rgb = numpy.frombuffer(data, dtype=numpy.uint8, offset=12 * n).reshape(n, 3)", ...
    "cloud = open3d.geometry.PointCloud(open3d.utility.Vector3dVector(xyz.astype(numpy.float64)))", ...
    "cloud.colors = open3d.utility.Vector3dVector(rgb.astype(numpy.float64) / 255)", ...
    "for ext in ('ply', 'pcd'):", ...
    "    name = out + '.' + ext", ...
    "    best = float('inf')", ...
    "    for k in range(repeats):", ...
    "        if os.path.exists(name): os.remove(name)", ...
    "        start = time.perf_counter()", ...
    "        ok = open3d.io.write_point_cloud(name, cloud, write_ascii=False, compressed=False)", ...
    "        best = min(best, time.perf_counter() - start)", ...
    "        assert ok", ...
    "    print(ext, best, os.path.getsize(name))");
  fclose (fid);
  [status, text] = system (sprintf ("%s '%s' '%s' %d %d '%s' 2>&1", python, script, raw, nnz (keep), ...
                                    repeats, fullfile (folder, "open3d")));
  if (status != 0)
    printf ("  Open3D failed: %s\n", text);
    return;
  end
  for line = strsplit (strtrim (text), "\n")
    parts = strsplit (strtrim (line{1}), " ");
    if (numel (parts) == 3 && any (strcmp (parts{1}, {"ply", "pcd"})))
      times.(parts{1}) = str2double (parts{2});
      times.([parts{1} "_bytes"]) = str2double (parts{3});
    end
  end
end

function text = verdict (met)
  if (met)
    text = "met";
  else
    text = "MISSED";
  end
end

function remove_folder (folder)
  confirm_recursive_rmdir (false, "local");
  rmdir (folder, "s");
end
