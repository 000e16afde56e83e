function rgbd_bench (build_dir)
  % Runs every whole-call benchmark script bench/bench_*.m of the toolbox, each as a function
  % taking the build folder.

% SPDX-License-Identifier: BSD-3-Clause
  here = fileparts (mfilename ('fullpath'));
  files = dir (fullfile (here, 'bench_*.m'));
  for k = 1:numel (files)
    [~, name] = fileparts (files(k).name);
    fprintf ('== %s\n', name);
    feval (name, build_dir);
  end
end
