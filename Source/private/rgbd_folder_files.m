% Keeps files whose texts name absolute paths of the toolbox folder right
% wherever the folder is.

% SPDX-License-Identifier: BSD-3-Clause
function root = rgbd_folder_files (folder, files)
  % root = rgbd_folder_files(folder, files) returns a folder that holds files, an n-by-2 cell array
  % of relative paths and texts: folder itself when its files already read so or can be written
  % there, otherwise a folder of this session's under tempdir (a read-only installation). The texts
  % name the folder's own paths, so a moved folder gets them rewritten on first use.
  %
  % The folder under tempdir gets a name nobody can guess and is made by this session, so that no
  % other user of a shared tempdir can slip a module list of theirs in; it is reused while it
  % holds the files.
  persistent made_for made_root
  if isempty (made_for)
    made_for = {};
    made_root = {};
  end
  if holds_files (folder, files) || write_files (folder, files)
    root = folder;
    return;
  end
  known = find (strcmp (made_for, folder), 1);
  if ~ isempty (known) && holds_files (made_root{known}, files)
    root = made_root{known};
    return;
  end
  root = [tempname() '_rgbd'];
  [made, ~] = mkdir (root);
  if ~ (made && write_files (root, files))
    error ('rgbd:folderNotWritable', ...
           'rgbd: cannot write the files of %s into it nor into %s', folder, root);
  end
  if isempty (known)
    made_for{end + 1} = folder;
    made_root{end + 1} = root;
  else
    made_root{known} = root;
  end
end

function same = holds_files (root, files)
  same = true;
  for k = 1:size (files, 1)
    fid = fopen (fullfile (root, files{k, 1}), 'r');
    if fid < 0
      same = false;
      return;
    end
    text = fread (fid, [1, Inf], '*char');
    fclose (fid);
    if ~ strcmp (text, files{k, 2})
      same = false;
      return;
    end
  end
end

function written = write_files (root, files)
  written = false;
  for k = 1:size (files, 1)
    file = fullfile (root, files{k, 1});
    parent = fileparts (file);
    if ~ exist (parent, 'dir')
      [made, ~] = mkdir (parent);
      if ~ made, return; end
    end
    fid = fopen (file, 'w');
    if fid < 0, return; end
    count = fwrite (fid, files{k, 2}, 'char');
    closed = fclose (fid);
    if count ~= numel (files{k, 2}) || closed ~= 0, return; end
  end
  written = true;
end
