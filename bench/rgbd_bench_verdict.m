% RGBD_BENCH_VERDICT  The benchmarks' words for a goal met or missed.
%   text = rgbd_bench_verdict(met, goal) gives 'goal GOAL: met' or 'goal GOAL: MISSED'.

% SPDX-License-Identifier: BSD-3-Clause
function text = rgbd_bench_verdict (met, goal)
  if met
    text = ['goal ' goal ': met'];
  else
    text = ['goal ' goal ': MISSED'];
  end
end
