% RGBD_BEST_TIME  Shortest of several timed runs of a benchmark body, in seconds.
%   t = rgbd_best_time(body, repeats) calls body() repeats times (3 when not given) and returns the
%   shortest run: the least disturbed by the rest of the machine.

% SPDX-License-Identifier: BSD-3-Clause
function t = rgbd_best_time (body, repeats)
  if nargin < 2
    repeats = 3;
  end
  t = Inf;
  for k = 1:repeats
    start = tic ();
    body ();
    t = min (t, toc (start));
  end
end
