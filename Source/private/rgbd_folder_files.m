% SPDX-License-Identifier: BSD-3-Clause
% Keeps files whose texts name absolute paths of the toolbox folder right wherever the folder is.
function root = rgbd_folder_files (folder, files)
  % root = rgbd_folder_files(folder, files) returns a folder that holds files, an n-by-2 cell array
  % of relative paths and texts: folder itself when its files already read so or can be written
  % there, otherwise a folder of this user's under tempdir (a read-only installation). The texts
  % name the folder's own paths, so a moved folder gets them rewritten on first use.
  if holds_files (folder, files) || write_files (folder, files)
    root = folder;
    return;
  end
  root = fullfile (tempdir, ['rgbd_' safe_name(getenv ('USER')) '_' folder_tag(folder)]);
  if ~ (holds_files (root, files) || write_files (root, files))
    error ('rgbd:folderNotWritable', ...
           'rgbd: cannot write the files of %s into it nor into %s', folder, root);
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

function name = safe_name (text)
  name = regexprep (char (text), '[^A-Za-z0-9_]', '');
  if isempty (name), name = 'user'; end
end

% A short name that tells folders apart: a checksum of the folder's path.
function tag = folder_tag (folder)
  code = double (folder);
  sum_a = 1;
  sum_b = 0;
  for k = 1:numel (code)
    sum_a = mod (sum_a + code(k), 65521);
    sum_b = mod (sum_b + sum_a, 65521);
  end
  tag = sprintf ('%08x', sum_b * 65536 + sum_a);
end
