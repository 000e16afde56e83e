% SPDX-License-Identifier: BSD-3-Clause
## Help texts read in a terminal: no line of a shipped .m file's help (its first comment block,
## what help prints) is wider than 80 columns.

%!function lines = help_block (file)
%!  text = strsplit (fileread (file), "\n");
%!  first = 1;
%!  if ! isempty (text) && ! isempty (regexp (text{1}, '^\s*function\s', "once"))
%!    first = 2;
%!  end
%!  last = first - 1;
%!  while last < numel (text) && ! isempty (regexp (text{last + 1}, '^\s*[%#](?!!)', "once"))
%!    last++;
%!  end
%!  lines = text(first:last);
%!endfunction

%!function files = m_files (folder)
%!  files = {};
%!  for entry = dir (folder)'
%!    if any (strcmp (entry.name, {".", ".."}))
%!      continue;
%!    end
%!    path = fullfile (folder, entry.name);
%!    if entry.isdir
%!      files = [files, m_files(path)];
%!    elseif numel (entry.name) > 2 && strcmp (entry.name(end-1:end), ".m")
%!      files{end + 1} = path;
%!    end
%!  end
%!endfunction

%!test
%! folder = fileparts (which ("rgbd_sample_recording"));
%! files = m_files (folder);
%! assert (numel (files) > 10);
%! wide = {};
%! for f = files
%!   lines = help_block (f{1});
%!   assert (! isempty (lines), "%s has no help text", f{1});
%!   for k = find (cellfun (@numel, lines) > 80)
%!     wide{end + 1} = sprintf ("%s: %d columns: %s", f{1}, numel (lines{k}), lines{k});
%!   end
%! end
%! assert (isempty (wide), "help lines wider than 80 columns:\n%s", strjoin (wide, "\n"));
