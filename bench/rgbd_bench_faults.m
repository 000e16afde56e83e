% RGBD_BENCH_FAULTS  Minor page faults per call of a function in steady state.
%   n = rgbd_bench_faults(f, warm) calls f() warm times (5 when not given), so that the host's
%   heap settles, then returns the process's minor page faults per call over 50 more calls.

% SPDX-License-Identifier: BSD-3-Clause
function n = rgbd_bench_faults (f, warm)
  if nargin < 2
    warm = 5;
  end
  calls = 50;
  for k = 1:warm
    f ();
  end
  before = rgbd_bench_frames ('minor_faults');
  for k = 1:calls
    f ();
  end
  n = (rgbd_bench_frames ('minor_faults') - before) / calls;
end
