% Benchmark of rgbdRepairRecording against cp copying the same bytes.

% SPDX-License-Identifier: BSD-3-Clause
function bench_repair (build_dir)
  % An unfinished recording of 150 frame sets (depth, colour and IR at 640x480; its completion
  % cut off, as a killed recording leaves it) is repaired into a new file, and the same file is
  % copied with cp; the ratio is the repair's time against the copy's, both the best of 3 runs in
  % the same session, each into a file that did not exist. The repair also plays its copy through
  % OpenNI's player before it hands it out. Goal: at most 1.3x.
  if nargin < 1
    build_dir = '';
  end
  mode = struct ('width', 640, 'height', 480, 'fps', 30);
  folder = tempname ();
  mkdir (folder);
  remover = onCleanup (@() confirm_and_remove (folder));
  input = fullfile (folder, 'unfinished.oni');
  h = rgbdOpen (struct ('depth_node', mode, 'image_node', mode, 'ir_node', mode));
  rgbdRecord (h, input);
  for k = 1:150
    rgbdSync (h, struct ('wait', 'all'));
  end
  rgbdClose (h);
  fid = fopen (input, 'r+');
  fseek (fid, 0, 'eof');
  bytes = ftell (fid);
  fclose (fid);
  if system (sprintf ('truncate -s %d -- ''%s''', bytes - 300, input)) ~= 0
    error ('bench_repair: cannot cut the recording');
  end
  t_repair = rgbd_best_time (@() repair_once (input, folder), 3);
  t_copy = rgbd_best_time (@() copy_once (input, folder), 3);
  fprintf ('repair of an unfinished recording of %.0f MB (150 frame sets, 640x480, depth + image + IR)\n', bytes / 1e6);
  fprintf ('  %-28s %10.3f s\n  %-28s %10.3f s\n  %-28s %9.2fx (goal: at most 1.3x)\n', ...
           'rgbdRepairRecording', t_repair, 'cp of the same bytes', t_copy, 'ratio', t_repair / t_copy);
end

function repair_once (input, folder)
  copy = fullfile (folder, 'repaired.oni');
  if exist (copy, 'file')
    unlink (copy);
  end
  report = rgbdRepairRecording (input, copy);  %#ok<NASGU> (no note printed)
end

function copy_once (input, folder)
  copy = fullfile (folder, 'copied.oni');
  if exist (copy, 'file')
    unlink (copy);
  end
  system (sprintf ('cp -- ''%s'' ''%s''', input, copy));
end

function confirm_and_remove (folder)
  confirm_recursive_rmdir (false, 'local');
  rmdir (folder, 's');
end
