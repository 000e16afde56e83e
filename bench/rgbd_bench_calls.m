% RGBD_BENCH_CALLS  Seconds that n calls of a function take, one after another.
%   seconds = rgbd_bench_calls(n, f) calls f() n times and returns the time they took together.

% SPDX-License-Identifier: BSD-3-Clause
function seconds = rgbd_bench_calls (n, f)
  start = tic ();
  for k = 1:n
    f ();
  end
  seconds = toc (start);
end
