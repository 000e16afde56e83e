% Every .m file shipped (the toolbox folder and the MATLAB build script) in the language that
% Octave and MATLAB share; the checker catches what it is there to catch.

% SPDX-License-Identifier: BSD-3-Clause

%!function files = shipped_m_files ()
%!  folder = fullfile (rgbd_test_path ("build"), "rgbd");
%!  files = [glob(fullfile (folder, "*.m")); glob(fullfile (folder, "private", "*.m"))];
%!  files{end + 1} = fullfile (fileparts (mfilename ("fullpath")), "..", "..", "packaging", "rgbd_build.m");
%!endfunction

%!function problems = problems_of (code)
%!  file = [tempname() ".m"];
%!  fid = fopen (file, "w");
%!  fputs (fid, code);
%!  fclose (fid);
%!  problems = rgbd_portability_problems ({file});
%!  delete (file);
%!endfunction

%!test
%! files = shipped_m_files ();
%! names = regexprep (files, '^.*/|\.m$', "");
%! for expected = {"Contents", "rgbd_demo", "rgbd_simulated_sensor", "rgbd_sample_recording", ...
%!                 "rgbd_example_live_depth", "rgbdOpen", "rgbd_build", "rgbd_folder_files"}
%!   assert (any (strcmp (names, expected{1})), "%s.m is not among the shipped files", expected{1});
%! end
%! problems = rgbd_portability_problems (files);
%! assert (isempty (problems), "not portable:\n%s", strjoin (problems, "\n"));

## Each planted fault is reported, with its line; guarded Octave set-up and look-alikes are not.
%!test
%! planted = {
%!   "y = !x;\n",                          ":1: Octave language extension used: ! used as operator"
%!   "if x != 1\n  y = 1;\nend\n",         ":1: Octave language extension used"
%!   "x = 1;\nx += 1;\n",                  ":2: Octave language extension used"
%!   "printf ('%d\\n', 1);\n",             ":1: printf is not a MATLAB function"
%!   "fflush (stdout);\n",                 ":1: fflush is not a MATLAB function"
%!   "n = rows (x);\n",                    ":1: rows is not a MATLAB function"
%!   "puts ('a');\n",                      ":1: puts is not a MATLAB function"
%!   "graphics_toolkit ('gnuplot');\n",    ":1: graphics_toolkit is not a MATLAB function"
%!   "# a comment\n",                      ":1: # comment"
%!   "s = \"text\";\n",                   ":1: double-quoted string"
%!   "if x\n  y = 1;\nendif\n",            ":3: Octave keyword endif"
%!   "y = 2 ** 3;\n",                      ":1: Octave operator **"
%!   "keep &= x > 0;\n",                   ":1: Octave operator &="
%!   "if exist ('OCTAVE_VERSION', 'builtin')\n  y = 1;\nelse\n  printf ('x');\nend\n", ":4: printf"
%! };
%! for k = 1:rows (planted)
%!   problems = problems_of (planted{k, 1});
%!   found = any (! cellfun (@isempty, strfind (problems, planted{k, 2})));
%!   assert (found, "planted %s gave: %s", planted{k, 1}, strjoin (problems, " | "));
%! end
%! clean = {
%!   "if exist ('OCTAVE_VERSION', 'builtin')\n  graphics_toolkit ('gnuplot');\n  fflush (stdout);\nend\n"
%!   "if exist ('OCTAVE_VERSION', 'builtin'), fflush (stdout); end\n"
%!   "fprintf ('say \"printf\" and # here % and !\\n');\n"
%!   "x = a';\ny = s.rows + x.'';\nz = [a' b'];\n"
%!   "% printf in a comment, # and \"quotes\" too\n"
%!   "%{\nprintf ('in a block comment');\n%}\n"
%!   "y = x(end) ~= 1;\nfor k = 1:3\n  y = ~ y;\nend\n"
%! };
%! for k = 1:numel (clean)
%!   problems = problems_of (clean{k});
%!   assert (isempty (problems), "clean code reported: %s", strjoin (problems, " | "));
%! end

## The contents page carries the project's version and a date, as MATLAB's ver reads it.
%!test
%! root = fullfile (fileparts (mfilename ("fullpath")), "..", "..");
%! project = fileread (fullfile (root, "CMakeLists.txt"));
%! version = regexp (project, "project\\(rgbd_toolbox VERSION ([0-9.]+)", "tokens", "once"){1};
%! contents = strsplit (fileread (fullfile (rgbd_test_path ("build"), "rgbd", "Contents.m")), "\n");
%! assert (regexp (contents{2}, "^% Version ([0-9.]+) \\d{2}-[A-Z][a-z]{2}-\\d{4}$", "tokens", "once"), {version});
