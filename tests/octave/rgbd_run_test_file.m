function rgbd_run_test_file (file, build_dir)
  % Runs the test blocks of one file and prints a machine-readable result line for ./rgbd test:
  % "rgbd-test-result PASSED TOTAL SKIPPED". Blocks that Octave skips (testif) count as skipped,
  % and so does each block that calls rgbd_test_skip, which the runner takes off the passed ones.

% SPDX-License-Identifier: BSD-3-Clause
  global RGBD_BUILD_DIR
  RGBD_BUILD_DIR = build_dir;
  [n, nmax, ~, ~, nskip, nrtskip] = test (file, "quiet", stdout);
  printf ("rgbd-test-result %d %d %d\n", n, nmax, nskip + nrtskip);
end
