function result = rgbd_run_delay (since)
  % How long the machine held this process up: the kernel's run-queue delay, the time a thread
  % waited for a processor, read from /proc/self/task/*/schedstat. Without an argument, a snapshot
  % of every thread's count; with a snapshot, the longest time one thread waited since then, in
  % seconds (NaN where the kernel keeps no such count). Tests of paced frames use it to tell a
  % reader that the machine held up from one that missed a frame it was in time for.
  %   snapshot = rgbd_run_delay ();  rgbdSync (h);  held_up = rgbd_run_delay (snapshot);

% SPDX-License-Identifier: BSD-3-Clause
  tasks = dir ('/proc/self/task');
  tasks = tasks(~ismember ({tasks.name}, {'.', '..'}));
  current = struct ('ids', {{}}, 'seconds', []);
  for k = 1:numel (tasks)
    fid = fopen (fullfile ('/proc/self/task', tasks(k).name, 'schedstat'), 'r');
    if fid < 0
      continue;   % a thread that ended meanwhile
    end
    fields = fscanf (fid, '%f', 3);
    fclose (fid);
    if numel (fields) >= 2
      current.ids{end+1} = tasks(k).name;
      current.seconds(end+1) = fields(2) / 1e9;
    end
  end
  if nargin == 0
    result = current;
    return;
  end
  if isempty (current.ids)
    result = NaN;
    return;
  end
  % A thread started since the snapshot counts from zero.
  [known, where] = ismember (current.ids, since.ids);
  before = zeros (size (current.seconds));
  before(known) = since.seconds(where(known));
  result = max (current.seconds - before);
end
