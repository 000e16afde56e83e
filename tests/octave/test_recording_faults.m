% Recordings meeting what long unattended runs meet: a disk that fills, a process killed while it
% records, and a second process after the same file. Each case runs in an Octave process of its
% own, so that a crash shows as its exit status.

% SPDX-License-Identifier: BSD-3-Clause

%!shared folder, can_mount
%! folder = tempname ();
%! mkdir (folder);
%! rgbd_test_sensors (1);
%! probe = fullfile (folder, "probe");
%! mkdir (probe);
%! [status, out] = system (sprintf ("mount -t tmpfs -o size=1m tmpfs '%s' 2>&1 && umount '%s'", probe, probe));
%! can_mount = status == 0;
%! if (! can_mount)
%!   printf ("skipped the full-disk cases: cannot mount a small file system here (%s)\n", strtrim (out));
%! end

## Runs the lines of code in a new octave-cli with the toolbox on its path; the exit status and
## the output.
%!function [status, out] = run_child (folder, code, background)
%!  script = [tempname(folder, "child_") ".m"];
%!  fid = fopen (script, "w");
%!  fprintf (fid, "%s\n", code{:});
%!  fclose (fid);
%!  command = sprintf ("'%s' --no-init-file --quiet --path '%s' '%s'", fullfile (OCTAVE_HOME (), "bin", "octave-cli"), ...
%!                     fileparts (which ("rgbdOpen")), script);
%!  if (nargin > 2 && background)
%!    [status, out] = system ([command " >/dev/null 2>&1 & echo $!"]);
%!  else
%!    [status, out] = system ([command " 2>&1"]);
%!  end
%!endfunction

%!function n = frames_in (file)
%!  h = rgbdOpen (file, struct ("repeat", 0, "playback_speed", 0));
%!  n = 0;
%!  while (n < 5000 && rgbdSync (h, struct ("wait", "all")))
%!    n = n + 1;
%!  end
%!  rgbdClose (h);
%!endfunction

%!function wait_for_exit (pid)
%!  for k = 1:200
%!    if (system (sprintf ("kill -0 %d 2>/dev/null", pid)) != 0)
%!      return;
%!    end
%!    pause (0.05);
%!  end
%!  error ("process %d did not end", pid);
%!endfunction

## A disk that fills while recording: the recording stops cleanly at once with the warning
## rgbd:recordingFailed (the disk is full, the frames the file holds), the sensor keeps running
## with true syncs and new frames, every way of stopping afterwards leaves the process running to
## its end, and the file plays every frame it says it holds (paced runs use rgbdSync's default
## wait, 'both', whose first wait records the streams that are new). Depth alone on a 3 MB disk that the
## recording fills itself; depth, colour and IR on a 12 MB disk that another writer fills.
%!test
%! if (! can_mount)
%!   return;
%! end
%! layouts = {
%!   "depth",     "struct ('depth_node', struct ())",                                             "3m",  false
%!   "all three", "struct ('depth_node', struct (), 'image_node', struct (), 'ir_node', struct ())", "12m", true
%! };
%! for pacing = {"fast", "paced"}
%!   for l = 1:rows (layouts)
%!     for way = {"rgbdRecord", "rgbdClose", "clear functions", "exit"}
%!       what = sprintf ("%s, %s, %s", pacing{1}, layouts{l, 1}, way{1});
%!       disk = fullfile (folder, "disk");
%!       mkdir (disk);
%!       assert (system (sprintf ("mount -t tmpfs -o size=%s tmpfs '%s'", layouts{l, 3}, disk)), 0);
%!       unwind_protect
%!         file = fullfile (disk, "take.oni");
%!         wait = {"struct ('wait', 'all')", "struct ('wait', 'both')"}{1 + strcmp (pacing{1}, "paced")};
%!         code = {
%!           sprintf("rgbd_simulated_sensor (1, 'pacing', '%s');", pacing{1})
%!           sprintf("h = rgbdOpen (%s);", layouts{l, 2})
%!           sprintf("rgbdRecord (h, '%s');", file)
%!           "warned = '';"
%!           "for k = 1:2000"
%!           "  lastwarn ('');"
%!           sprintf("  ok = rgbdSync (h, %s);", wait)
%!           sprintf("  if (k == 3 && %d), system ('dd if=/dev/zero of=%s bs=64k 2>/dev/null'); end", layouts{l, 4}, fullfile (disk, "filler"))
%!           "  [msg, id] = lastwarn ();"
%!           "  if (strcmp (id, 'rgbd:recordingFailed')), warned = msg; break; end"
%!           "  if (! ok), error ('sync %d returned false while recording', k); end"
%!           "end"
%!           "if (isempty (warned)), error ('no rgbd:recordingFailed warning'); end"
%!           "printf ('WARNING<%s>\\n', warned);"
%!           "ids = [];"
%!           "for k = 1:5"
%!           sprintf("  if (! rgbdSync (h, %s)), error ('sync false after the disk filled'); end", wait)
%!           "  info = rgbdFrameInfo (h);"
%!           "  if (! info.depth.is_new), error ('no new depth frame after the disk filled'); end"
%!           "  ids(end+1) = info.depth.frame_id;"
%!           "end"
%!           "if (any (diff (ids) <= 0)), error ('frames did not move on'); end"
%!           {"rgbdRecord (h);", "rgbdClose (h);", "clear functions", ""}{strcmp (way{1}, {"rgbdRecord", "rgbdClose", "clear functions", "exit"})}
%!           "printf ('DONE\\n');"
%!         };
%!         [status, out] = run_child (folder, code);
%!         assert (status == 0, [what ": " out]);
%!         assert (! isempty (strfind (out, "DONE")), [what ": " out]);
%!         warned = regexp (out, "WARNING<([^>]*)>", "tokens", "once");
%!         assert (! isempty (strfind (warned{1}, "is full")), [what ": " warned{1}]);
%!         held = str2double (regexp (warned{1}, "(\\d+) depth", "tokens", "once"));
%!         assert (held >= 1, [what ": " warned{1}]);
%!         if (l == 2)
%!           ## 'all' syncs record whole frame sets; the first wait of 'both' records what is new.
%!           counts = str2double (regexp (warned{1}, "(\\d+) depth, (\\d+) image and (\\d+) IR", "tokens", "once"));
%!           spread = max (counts) - min (counts);
%!           assert (spread == 0 || (spread == 1 && strcmp (pacing{1}, "paced")), [what ": " warned{1}]);
%!           held = min (counts);
%!         end
%!         ## With streams that hold different counts (paced 'both'), an 'all' playback's count
%!         ## of frame sets can be one off the smallest count, whichever stream ends first.
%!         slack = (l == 2 && strcmp (pacing{1}, "paced"));
%!         played_sets = frames_in (file);
%!         assert (abs (played_sets - held) <= slack, sprintf ("%s: %d sets played, %d held", what, played_sets, held));
%!       unwind_protect_cleanup
%!         system (sprintf ("umount '%s'", disk));
%!         rmdir (disk);
%!       end_unwind_protect
%!     end
%!   end
%! end

## A process killed while it records leaves a file that rgbdOpen refuses as not finished, naming
## rgbdRepairRecording; the repair writes a copy that plays every complete frame it reports, and
## never changes the input. So it does for the killed file cut at other places.
%!test
%! file = fullfile (folder, "killed.oni");
%! code = {
%!   "h = rgbdOpen (struct ('depth_node', struct (), 'image_node', struct (), 'ir_node', struct ()));"
%!   sprintf("rgbdRecord (h, '%s');", file)
%!   "for k = 1:600, rgbdSync (h, struct ('wait', 'all')); end"
%! };
%! [~, pid] = run_child (folder, code, true);
%! pid = str2double (pid);
%! for k = 1:400
%!   d = dir (file);
%!   if (! isempty (d) && d.bytes > 6e6)
%!     break;
%!   end
%!   pause (0.05);
%! end
%! system (sprintf ("kill -KILL %d", pid));
%! wait_for_exit (pid);
%! try
%!   rgbdOpen (file);
%!   error ("no error");
%! catch e
%!   assert (e.identifier, "rgbd:damagedRecording");
%!   assert (! isempty (strfind (e.message, "not finished")) && ! isempty (strfind (e.message, "rgbdRepairRecording")), e.message);
%! end
%! before = hash ("md5", fileread (file));
%! r = rgbdRepairRecording (file);
%! assert (r.file, strrep (file, ".oni", "_repaired.oni"));
%! assert (hash ("md5", fileread (file)), before);
%! kept = sprintf ("%d depth, %d image, %d IR frames", r.depth, r.image, r.ir);
%! assert (r.depth >= 5 && abs (r.depth - r.image) <= 1 && abs (r.depth - r.ir) <= 1, kept);
%! assert (frames_in (r.file), min ([r.depth r.image r.ir]));
%! ## A name without the extension .oni: the copy gets it, and plays as a recording.
%! bare = fullfile (folder, "take1");
%! copyfile (file, bare);
%! r_bare = rgbdRepairRecording (bare);
%! assert (r_bare.file, [bare "_repaired.oni"]);
%! assert (frames_in (r_bare.file), min ([r_bare.depth r_bare.image r_bare.ir]));
%! whole = fileread (file);
%! for cut = round (linspace (2.5e6, numel (whole) - 1, 5))     # a frame set is about 1 MB
%!   part = fullfile (folder, sprintf ("cut_%d.oni", cut));
%!   fid = fopen (part, "w");
%!   fwrite (fid, whole(1:cut));
%!   fclose (fid);
%!   copy = fullfile (folder, sprintf ("cut_%d_fixed.oni", cut));
%!   r = rgbdRepairRecording (part, copy);
%!   assert (r.depth >= 1 && frames_in (copy) == min ([r.depth r.image r.ir]), sprintf ("cut at %d", cut));
%! end
%! fail ("rgbdRepairRecording (file, r.file)", "already exists");
%! part = fullfile (folder, "cut_short.oni");
%! fid = fopen (part, "w");
%! fwrite (fid, whole(1:4000));                                    # inside the first frame
%! fclose (fid);
%! fail ("rgbdRepairRecording (part)", "no complete frame");
%! assert (! exist (strrep (part, ".oni", "_repaired.oni"), "file"));

## A second process meets the lock on a file that is recorded: it cannot record to it (with
## overwrite neither), play it by either route or repair it; a file played here cannot be
## recorded over there. Once the recording stops, the file plays.
%!test
%! busy = fullfile (folder, "busy.oni");
%! played = fullfile (folder, "played.oni");
%! copyfile (regexprep (rgbd_test_path ("recording"), "xml$", "oni"), played);
%! p = rgbdOpen (played);
%! flag = fullfile (folder, "stop_now");
%! answer = fullfile (folder, "answer.txt");
%! code = {
%!   "h = rgbdOpen (struct ('depth_node', struct ()));"
%!   sprintf("try, rgbdRecord (h, '%s', struct ('overwrite', true)); id = 'none'; catch e, id = e.identifier; end", played)
%!   sprintf("fid = fopen ('%s', 'w'); fprintf (fid, '%%s', id); fclose (fid);", answer)
%!   sprintf("rgbdRecord (h, '%s');", busy)
%!   sprintf("for k = 1:1000, rgbdSync (h, struct ('wait', 'all')); if (exist ('%s', 'file')), break; end, pause (0.01); end", flag)
%!   "rgbdRecord (h);"
%! };
%! [~, pid] = run_child (folder, code, true);
%! pid = str2double (pid);
%! xml = fullfile (folder, "busy.xml");
%! fid = fopen (xml, "w");
%! fprintf (fid, '<OpenNI><ProductionNodes><Recording file="%s"/></ProductionNodes></OpenNI>\n', busy);
%! fclose (fid);
%! h = rgbdOpen (struct ("depth_node", struct ()));
%! unwind_protect
%!   for k = 1:400
%!     if (exist (answer, "file") && exist (busy, "file"))
%!       break;
%!     end
%!     pause (0.05);
%!   end
%!   pause (0.2);
%!   attempts = {
%!     @() rgbdRecord (h, busy, struct ("overwrite", true))
%!     @() rgbdRecord (h, busy)
%!     @() rgbdOpen (busy)
%!     @() rgbdOpen (xml)
%!     @() rgbdRepairRecording (busy, fullfile (folder, "busy_copy.oni"))
%!   };
%!   for k = 1:numel (attempts)
%!     try
%!       attempts{k} ();
%!       error ("attempt %d raised no error", k);
%!     catch e
%!       assert (e.identifier, "rgbd:fileInUse", sprintf ("attempt %d: %s", k, e.message));
%!     end
%!   end
%!   assert (fileread (answer), "rgbd:fileInUse");
%!   assert (rgbdSync (p));
%! unwind_protect_cleanup
%!   fclose (fopen (flag, "w"));
%!   wait_for_exit (pid);
%!   rgbdClose (h);
%!   rgbdClose (p);
%! end_unwind_protect
%! assert (frames_in (busy) > 0);
%! confirm_recursive_rmdir (false, "local");
%! rmdir (folder, "s");
