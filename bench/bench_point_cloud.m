function bench_point_cloud (build_dir)
  % Whole-call speed of rgbdWritePointCloud on a 640x480 frame of the simulated sensor (every
  % pixel with depth, with colours), per format, and the ratio against a baseline measured in the
  % same run: Octave writing the same number of bytes of the points with one fwrite.

% SPDX-License-Identifier: BSD-3-Clause
  if (nargin < 1)
    build_dir = "";
  end
  h = rgbdOpen (struct ("depth_node", struct (), "image_node", struct ()));
  rgbdSync (h, struct ("adjust_view_point", true));
  [rgb, depth] = rgbdColor (h);
  xyz = rgbdUvzToXyz (h, depth);
  rgbdClose (h);
  n = nnz (depth);
  folder = tempname ();
  mkdir (folder);
  cleanup = onCleanup (@() remove_folder (folder));
  raw = fullfile (folder, "raw.bin");
  bytes = zeros (15 * n, 1, "uint8");          # a binary PLY record: 3 floats and 3 bytes
  t_raw = rgbd_best_time (@() raw_write (raw, bytes), 5);
  printf ("  %d points; baseline: one fwrite of the same bytes %8.1f ms\n", n, 1e3 * t_raw);
  cases = {"PLY binary", "cloud.ply", struct();
           "PCD binary", "cloud.pcd", struct();
           "PCD binary organized", "organized.pcd", struct("organized", true);
           "PLY ASCII", "ascii.ply", struct("format", "ascii")};
  for k = 1:rows (cases)
    options = cases{k, 3};
    options.overwrite = true;
    file = fullfile (folder, cases{k, 2});
    t = rgbd_best_time (@() rgbdWritePointCloud (file, xyz, rgb, options), 5);
    printf ("  %-28s %8.1f ms  %6.2fx\n", cases{k, 1}, 1e3 * t, t / t_raw);
  end
end

function raw_write (file, bytes)
  fid = fopen (file, "w");
  fwrite (fid, bytes, "uint8");
  fclose (fid);
end

function remove_folder (folder)
  confirm_recursive_rmdir (false, "local");
  rmdir (folder, "s");
end
