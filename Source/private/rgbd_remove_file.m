% Removes one file by its exact name: no pattern in the name is expanded
% and no shell reads it (Octave's and MATLAB's delete take '*' and, in
% Octave, '?' and '[...]' as wildcards). True when the file is gone.

% SPDX-License-Identifier: BSD-3-Clause
function removed = rgbd_remove_file (file)
  if exist ('OCTAVE_VERSION', 'builtin')
    removed = unlink (file) == 0;
  elseif usejava ('jvm')
    removed = java.io.File (file).delete ();
  elseif ~ any (file == '*')
    delete (file);
    removed = ~ exist (file, 'file');
  else
    removed = false;
  end
end
