function rgbd_test_skip (reason, varargin)
  % Says that the calling test block checks nothing here, and why (a tool or a right that this
  % machine lacks): prints "rgbd-test-skip REASON", which ./rgbd test counts as a skipped test
  % instead of a passed one. The block returns right after the call.
  %   rgbd_test_skip ("no display server (xvfb-run is missing)");

% SPDX-License-Identifier: BSD-3-Clause
  printf ("rgbd-test-skip %s\n", sprintf (reason, varargin{:}));
end
