% The command-line recorder (build/bin/rgbd_record, run by ./rgbd record) on the simulated
% sensor: a recording it finishes, and recordings that a file-size limit, a deletion or a
% replacement of the file stops. It then exits with status 1, says on stderr why and how many
% frames of each stream the file keeps, and the file plays exactly those frames.

% SPDX-License-Identifier: BSD-3-Clause

%!shared folder, program
%! folder = tempname ();
%! mkdir (folder);
%! program = fullfile (rgbd_test_path ("build"), "bin", "rgbd_record");

## Runs the recorder with the simulated sensor paced as given; the exit status and what it wrote
## to stdout and stderr. A shell prefix (limits, signal dispositions) goes before the command.
%!function [status, out] = run_recorder (program, pacing, arguments, prefix)
%!  rgbd_simulated_sensor (1, "pacing", pacing);
%!  [status, out] = system (sprintf ("(%s exec '%s' %s) 2>&1", prefix, program, arguments));
%!endfunction

## The frame sets that a playback of the file gives, each stream's frame counted once.
%!function n = frames_in (file)
%!  h = rgbdOpen (file, struct ("repeat", 0, "playback_speed", 0));
%!  n = 0;
%!  while (n < 5000 && rgbdSync (h, struct ("wait", "all")))
%!    n = n + 1;
%!  end
%!  rgbdClose (h);
%!endfunction

## The frames per stream that the recorder's message says the file keeps; the whole sets of them
## are what a playback gives.
%!function check_kept_frames (what, out, file)
%!  counts = str2double ([regexp(out, "(\\d+) (?:depth|image|IR)", "tokens"){:}]);
%!  assert (numel (counts) == 3 && min (counts) >= 1 && max (counts) - min (counts) <= 1, [what ": " out]);
%!  played = frames_in (file);
%!  assert (played == min (counts), sprintf ("%s: %d sets played; the recorder says: %s", what, played, out));
%!endfunction

## A recording that runs to its end, paced as users meet the sensor: status 0, and every frame
## set asked for plays.
%!test
%! file = fullfile (folder, "whole.oni");
%! [status, out] = run_recorder (program, "paced", sprintf ("--frames 7 --out '%s'", file), "");
%! assert (status == 0, out);
%! assert (frames_in (file), 7);
%! assert (exist (fullfile (folder, "whole.xml"), "file") == 2);

## A file-size limit (EFBIG, as a FAT file system gives at 4 GiB) stops the recording at its last
## complete frames, paced and fast, with SIGXFSZ ignored by the shell or left to the recorder,
## which ignores it itself: the file is complete, within the limit, and plays what the message
## says it keeps.
%!test
%! cases = {
%!   "paced", "trap '' XFSZ; ulimit -f 16384;"
%!   "fast",  "trap '' XFSZ; ulimit -f 16384;"
%!   "fast",  "ulimit -f 16384;"
%! };
%! for c = 1:rows (cases)
%!   what = sprintf ("%s, %s", cases{c, :});
%!   file = fullfile (folder, sprintf ("limited_%d.oni", c));
%!   [status, out] = run_recorder (program, cases{c, 1}, sprintf ("--frames 2000 --out '%s'", file), cases{c, 2});
%!   assert (status == 1, sprintf ("%s: status %d: %s", what, status, out));
%!   assert (! isempty (strfind (out, "File too large")), [what ": " out]);
%!   assert (! isempty (strfind (out, "the file is complete")), [what ": " out]);
%!   d = dir (file);
%!   assert (d.bytes <= 16384 * 1024, what);
%!   check_kept_frames (what, out, file);
%! end

## A file deleted, or moved away and replaced, while the recorder writes it: the recording stops
## at once and the recorder says which, with status 1 and no playback file for what now has the
## name; the file moved away plays every frame set it holds.
%!test
%! for change = {"deleted", "replaced"}
%!   file = fullfile (folder, [change{1} ".oni"]);
%!   moved = fullfile (folder, [change{1} "_moved.oni"]);
%!   done = fullfile (folder, [change{1} ".status"]);
%!   rgbd_simulated_sensor (1, "pacing", "paced");
%!   system (sprintf ("('%s' --frames 3000 --out '%s' >'%s.log' 2>&1; echo $? >'%s') &", program, file, done, done));
%!   for k = 1:400
%!     d = dir (file);
%!     if (! isempty (d) && d.bytes > 8e6), break; end
%!     pause (0.025);
%!   end
%!   if (strcmp (change{1}, "deleted"))
%!     unlink (file);
%!   else
%!     rename (file, moved);
%!     fclose (fopen (file, "w"));
%!   end
%!   for k = 1:400
%!     if (exist (done, "file") == 2 && ! isempty (fileread (done))), break; end
%!     pause (0.025);
%!   end
%!   out = fileread ([done ".log"]);
%!   assert (str2double (fileread (done)) == 1, [change{1} ": " out]);
%!   expected = {"was deleted while it was recorded", "was moved or replaced while it was recorded"};
%!   assert (! isempty (strfind (out, expected{strcmp (change{1}, {"deleted", "replaced"})})), [change{1} ": " out]);
%!   assert (exist (fullfile (folder, [change{1} ".xml"]), "file") == 0, change{1});
%!   if (strcmp (change{1}, "replaced"))
%!     assert (frames_in (moved) >= 1, out);
%!   end
%! end

%!test
%! confirm_recursive_rmdir (false, "local");
%! rmdir (folder, "s");
