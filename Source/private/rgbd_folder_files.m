% Keeps files whose texts name absolute paths of the toolbox folder right
% wherever the folder is.

% SPDX-License-Identifier: BSD-3-Clause
function root = rgbd_folder_files (folder, files)
  % root = rgbd_folder_files(folder, files) returns a folder that holds files,
  % an n-by-2 cell array of relative paths and texts: folder itself when its
  % files already read so or can be written there, otherwise a folder of the
  % user's own (a read-only installation). The texts name the folder's own
  % paths, so a moved folder gets them rewritten on first use.
  %
  % Every file is written to a temporary file beside it and renamed into
  % place, so that another process starting at the same moment reads the old
  % text or the new one, never a part of either.
  %
  % The user's own folder is one per user and toolbox folder, reused by every
  % session: rgbd-UID under tempdir, used only while it is a real folder (not
  % a symbolic link) owned by the user with no access for others (mode 0700);
  % in MATLAB, under prefdir. When it cannot be used, a folder of this
  % session's with a name nobody can guess takes its place and is removed
  % when the session ends, so that no other user of a shared tempdir can slip
  % a module list of theirs in.
  if holds_files (folder, files) || write_files (folder, files)
    root = folder;
    return;
  end
  base = user_base ();
  if ~ isempty (base)
    root = fullfile (base, folder_key (folder));
    if holds_files (root, files) || write_files (root, files)
      return;
    end
  end
  root = session_folder (folder);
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
    if ~ write_by_rename (file, files{k, 2}), return; end
  end
  written = true;
end

% The text goes into a new file of an unguessable name in the same folder,
% which then replaces the file in one step.
function written = write_by_rename (file, text)
  temporary = tempname (fileparts (file));
  fid = fopen (temporary, 'w');
  written = false;
  if fid < 0, return; end
  count = fwrite (fid, text, 'char');
  closed = fclose (fid);
  if count == numel (text) && closed == 0
    % rename(2) in both hosts: MATLAB's movefile takes '*' in a name as a wildcard.
    if exist ('OCTAVE_VERSION', 'builtin')
      written = rename (temporary, file) == 0;
    elseif usejava ('jvm')
      written = java.io.File (temporary).renameTo (java.io.File (file));
    else
      written = movefile (temporary, file, 'f');
    end
  end
  if ~ written && exist (temporary, 'file')
    rgbd_remove_file (temporary);
  end
end

% The user's folder for the rewritten files of every toolbox folder, or ''
% when there is none that is safe to use.
function base = user_base ()
  if ~ exist ('OCTAVE_VERSION', 'builtin')
    base = fullfile (prefdir (), 'rgbd');
    if ~ exist (base, 'dir') && ~ mkdir (base)
      base = '';
    end
    return;
  end
  base = fullfile (tempdir (), sprintf ('rgbd-%d', geteuid ()));
  [~, missing] = lstat (base);
  if missing
    old_mask = umask (77);   % read as octal 0077: the folder gets mode 0700
    mkdir (base);
    umask (old_mask);
  end
  if ~ own_private_folder (base)
    base = '';
  end
end

function ok = own_private_folder (path)
  [info, failed] = lstat (path);
  ok = ~ failed && S_ISDIR (info.mode) && info.uid == geteuid () ...
       && bitand (info.mode, 63) == 0;
end

% A name for each toolbox folder: its last part, readable, and a checksum of
% its whole path.
function key = folder_key (folder)
  h = [5381, 52711];
  for c = double (folder)
    h = mod (h * 33 + c, 2^32);   % below 2^38: exact in doubles
  end
  [~, name] = fileparts (folder);
  name = regexprep (name, '[^A-Za-z0-9_.-]', '_');
  key = sprintf ('%s-%08x%08x', name, h(1), h(2));
end

% A folder of this session's, one per toolbox folder, removed when the
% session ends.
function root = session_folder (folder)
  persistent made_for made_root removers
  if isempty (made_for)
    made_for = {};
    made_root = {};
    removers = {};
  end
  known = find (strcmp (made_for, folder), 1);
  if ~ isempty (known)
    root = made_root{known};
    return;
  end
  root = [tempname() '_rgbd'];
  if exist ('OCTAVE_VERSION', 'builtin')
    old_mask = umask (77);
    made = mkdir (root);
    umask (old_mask);
  else
    made = mkdir (root);
  end
  if ~ made
    error ('rgbd:folderNotWritable', ...
           'rgbd: cannot write the files of %s into it nor create %s', folder, root);
  end
  made_for{end + 1} = folder;
  made_root{end + 1} = root;
  % At exit this file's own functions are gone: the handle calls the shell.
  quoted = ['''' strrep(root, '''', '''\''''') ''''];
  removers{end + 1} = onCleanup (@() system (['rm -rf -- ' quoted]));
end
