function same = rgbd_same_frames (a, b)
  % True when a and b hold the same frames: equal sizes and values (isequal) and the same class,
  % element by element for cell arrays of frames. Tests assert it instead of comparing whole
  % frames with assert (a, b), whose message on a big array takes minutes to build.
  %   assert (rgbd_same_frames ({rgb, depth}, {expected_rgb, expected_depth}));

% SPDX-License-Identifier: BSD-3-Clause
  same = isequal (a, b) && strcmp (class (a), class (b));
  if same && iscell (a)
    same = all (cellfun (@(x, y) strcmp (class (x), class (y)), a(:), b(:)));
  end
end
