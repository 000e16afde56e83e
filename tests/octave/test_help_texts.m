% Help texts read in a terminal: no line of a shipped function's, demo's or example's help (its
% first comment block, what help prints) is wider than 80 columns; and NEWS names every function.

% SPDX-License-Identifier: BSD-3-Clause

%!function lines = help_block (file)
%!  text = strsplit (fileread (file), "\n");
%!  first = 1;
%!  if ! isempty (text) && ! isempty (regexp (text{1}, '^\s*(function|classdef)\s', "once"))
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
%!    if any (strcmp (entry.name, {".", "..", "tests"}))
%!      continue;   # a package's own tests (test files, fixtures) are not help users read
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
%! ## The toolbox folder; in an installed package, its architecture folder and the other one.
%! folders = unique ({fileparts(which ("rgbdOpen")), fileparts(which ("rgbd_sample_recording")), ...
%!                    fileparts(which ("rgbd_demo"))});
%! files = {};
%! for folder = folders
%!   files = [files, m_files(folder{1})];
%! end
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

## NEWS names every function a user can call: each plug-in and .m function of the toolbox folder
## (from the source tree, or the installed package's packinfo folder).
%!test
%! here = fileparts (which ("rgbd_test_path"));
%! candidates = {fullfile(here, "..", "..", "NEWS"), fullfile(here, "..", "packinfo", "NEWS")};
%! found = candidates(cellfun (@(f) exist (f, "file") == 2, candidates));
%! assert (! isempty (found), "no NEWS file in %s", strjoin (candidates, " or "));
%! news = fileread (found{1});
%! folders = unique ({fileparts(which ("rgbdOpen")), fileparts(which ("rgbd_sample_recording")), ...
%!                    fileparts(which ("rgbd_demo"))});
%! names = {};
%! for folder = folders
%!   for pattern = {"*.mex", "*.oct", "*.mexa64"}
%!     names = [names, regexprep({dir(fullfile (folder{1}, pattern{1})).name}, '\.\w+$', "")];
%!   end
%!   for file = dir (fullfile (folder{1}, "*.m"))'
%!     if ! isempty (regexp (fileread (fullfile (folder{1}, file.name)), '^\s*function\s', "once", "lineanchors"))
%!       names{end + 1} = regexprep (file.name, '\.m$', "");
%!     end
%!   end
%! end
%! names = unique (names);
%! assert (numel (names) > 10);
%! missing = names(cellfun (@(n) isempty (regexp (news, ['\<' n '\>'], "once")), names));
%! assert (isempty (missing), "NEWS does not name %s", strjoin (missing, ", "));
