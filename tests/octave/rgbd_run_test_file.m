function rgbd_run_test_file (file, build_dir)
  % Runs the test blocks of one file and prints a machine-readable result line for ./rgbd test.

% SPDX-License-Identifier: BSD-3-Clause
  global RGBD_BUILD_DIR
  RGBD_BUILD_DIR = build_dir;
  [n, nmax] = test (file, "quiet", stdout);
  printf ("rgbd-test-result %d %d\n", n, nmax);
end
