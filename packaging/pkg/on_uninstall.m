% SPDX-License-Identifier: BSD-3-Clause
% "pkg uninstall rgbd" also removes the user's private folder under tempdir
% (rgbd-UID), which holds rewritten copies of the simulated sensor's module
% list for toolbox folders that cannot be written; any toolbox folder still
% installed writes its copy again on first use.
function on_uninstall (desc)
  base = fullfile (tempdir (), sprintf ('rgbd-%d', geteuid ()));
  [info, failed] = lstat (base);
  % Only a real folder of the user's own: never a symbolic link or another user's folder.
  if ~ failed && S_ISDIR (info.mode) && info.uid == geteuid ()
    confirm_recursive_rmdir (false, 'local');
    rmdir (base, 's');
  end
end
