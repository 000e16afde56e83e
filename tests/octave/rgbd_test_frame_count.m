function n = rgbd_test_frame_count (file, most)
  % How many frame sets a recording plays, played once and as fast as it can be read; counting
  % stops at most sets, so that a recording that never ends fails the test instead of hanging it.
  %   assert (rgbd_test_frame_count (file, 1000), 30);

% SPDX-License-Identifier: BSD-3-Clause
  h = rgbdOpen (file, struct ('repeat', 0, 'playback_speed', 0));
  n = 0;
  while n < most && rgbdSync (h, struct ('wait', 'all'))
    n = n + 1;
  end
  rgbdClose (h);
end
