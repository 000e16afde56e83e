% Recordings meeting what long unattended runs meet: a disk that fills, a process killed while it
% records, and a second process after the same file. Each case runs in an Octave process of its
% own, so that a crash shows as its exit status.

% SPDX-License-Identifier: BSD-3-Clause

%!shared folder
%! folder = tempname ();
%! mkdir (folder);
%! rgbd_test_sensors (1);

## Whether a small file system can be mounted here (it takes root); says why not. The cases that
## need one are skipped otherwise.
%!function ok = can_mount_small_disk ()
%!  probe = tempname ();
%!  mkdir (probe);
%!  [status, out] = system (sprintf ("mount -t tmpfs -o size=1m tmpfs '%s' 2>&1 && umount '%s'", probe, probe));
%!  rmdir (probe);
%!  ok = status == 0;
%!  if (! ok)
%!    printf ("skipped: cannot mount a small file system here (%s)\n", strtrim (out));
%!  end
%!endfunction

## Runs the lines of code in a new octave-cli with the toolbox on its path; the exit status and
## the output.
## A shell prefix (limits, a preloaded library) goes before the command.
%!function [status, out] = run_child (folder, code, background, prefix)
%!  script = [tempname(folder, "child_") ".m"];
%!  fid = fopen (script, "w");
%!  fprintf (fid, "%s\n", code{:});
%!  fclose (fid);
%!  command = sprintf ("'%s' --no-init-file --quiet --path '%s' '%s'", fullfile (OCTAVE_HOME (), "bin", "octave-cli"), ...
%!                     fileparts (which ("rgbdOpen")), script);
%!  if (nargin > 3)
%!    command = ["(" prefix " exec " command ")"];
%!  end
%!  if (nargin > 2 && background)
%!    [status, out] = system ([command " >/dev/null 2>&1 & echo $!"]);
%!  else
%!    [status, out] = system ([command " 2>&1"]);
%!  end
%!endfunction

%!function n = frames_in (file)
%!  n = rgbd_test_frame_count (file, 5000);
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

## The records of a recording's bytes that lie whole in them, in file order: offset (0-based),
## type, node ID, fields size and payload size. Frames (type 10) also carry their time stamp.
%!function records = read_records (bytes)
%!  records = struct ("at", {}, "type", {}, "node", {}, "fields", {}, "payload", {}, "timestamp", {});
%!  at = 24;
%!  while (at + 28 <= numel (bytes))
%!    u32 = double (typecast (bytes(at+5:at+20), "uint32"));
%!    if (u32(1) > 14 || at + u32(3) + u32(4) > numel (bytes))
%!      break;
%!    end
%!    timestamp = 0;
%!    if (u32(1) == 10)
%!      timestamp = typecast (bytes(at+29:at+36), "uint64");
%!    end
%!    records(end+1) = struct ("at", at, "type", u32(1), "node", u32(2), "fields", u32(3), "payload", u32(4), ...
%!                             "timestamp", timestamp);
%!    at = at + u32(3) + u32(4);
%!  end
%!endfunction

## OpenNI's node type (2 depth, 3 image, 5 IR) of each node ID of a recording, from its
## node-added records; and where each one's frame count, time stamps and seek table position are.
%!function [types, counts_at] = node_types (bytes, records)
%!  types = containers.Map ("KeyType", "double", "ValueType", "double");
%!  counts_at = containers.Map ("KeyType", "double", "ValueType", "double");
%!  for r = records([records.type] == 13)
%!    name_length = double (typecast (bytes(r.at+29:r.at+32), "uint32"));
%!    types(r.node) = double (typecast (bytes(r.at+33+name_length:r.at+36+name_length), "uint32"));
%!    counts_at(r.node) = r.at + 32 + name_length + 8;
%!  end
%!endfunction

## The frames per stream (depth, image, IR) that the whole records of bytes hold.
%!function counts = frames_held (bytes)
%!  records = read_records (bytes);
%!  types = node_types (bytes, records);
%!  counts = zeros (1, 3);
%!  for r = records([records.type] == 10)
%!    k = find (types(r.node) == [2 3 5]);
%!    counts(k) = counts(k) + 1;
%!  end
%!endfunction

## A repaired copy's node-added records give each stream's frame count and its first and last
## time stamps, and its seek table lists every frame's time stamp and record: all as the frame
## records of the copy say.
%!function check_node_records (copy)
%!  fid = fopen (copy); bytes = fread (fid, Inf, "uint8=>uint8")'; fclose (fid);
%!  records = read_records (bytes);
%!  [types, counts_at] = node_types (bytes, records);
%!  nodes = cell2mat (keys (types));
%!  for node = nodes(:)'
%!    frames = records([records.type] == 10 & [records.node] == node);
%!    at = counts_at(node);
%!    count = double (typecast (bytes(at+1:at+4), "uint32"));
%!    first = typecast (bytes(at+5:at+12), "uint64");
%!    last = typecast (bytes(at+13:at+20), "uint64");
%!    table = double (typecast (bytes(at+21:at+28), "uint64"));
%!    assert (count == numel (frames), sprintf ("node %d: frame count %d, %d frames", node, count, numel (frames)));
%!    assert (isequal ([first last], [frames(1).timestamp frames(end).timestamp]), sprintf ("node %d: time stamps", node));
%!    entries = reshape (bytes(table + 28 + 20 + (1:20 * count)), 20, count);
%!    stamps = typecast (reshape (entries(1:8, :), 1, []), "uint64");
%!    offsets = double (typecast (reshape (entries(13:20, :), 1, []), "uint64"));
%!    assert (isequal (stamps, [frames.timestamp]), sprintf ("node %d: seek table time stamps", node));
%!    assert (isequal (offsets, [frames.at]), sprintf ("node %d: seek table records", node));
%!  end
%!endfunction

## Recording code for a child: records the nodes of config (all three streams when not given)
## with 'all' syncs (whole frame sets) until a sync warns rgbd:recordingFailed, running extra at
## the third sync; then 5 more syncs with new frames, and a stop by way (rgbdRecord, rgbdClose,
## clear functions or exit).
%!function code = record_until_failure (pacing, file, background, way, extra, config)
%!  if (nargin < 6)
%!    config = "struct ('depth_node', struct (), 'image_node', struct (), 'ir_node', struct ())";
%!  end
%!  code = {
%!    sprintf("rgbd_simulated_sensor (1, 'pacing', '%s');", pacing)
%!    sprintf("h = rgbdOpen (%s);", config)
%!    {"", "rgbdStart (h);"}{1 + background}
%!    sprintf("rgbdRecord (h, '%s');", file)
%!    "warned = '';"
%!    "for k = 1:2000"
%!    "  lastwarn ('');"
%!    "  ok = rgbdSync (h, struct ('wait', 'all'));"
%!    sprintf("  if (k == 3), %s; end", extra)
%!    "  [msg, id] = lastwarn ();"
%!    "  if (strcmp (id, 'rgbd:recordingFailed')), warned = msg; break; end"
%!    "  if (! ok), error ('sync %d returned false while recording', k); end"
%!    "end"
%!    "if (isempty (warned)), error ('no rgbd:recordingFailed warning'); end"
%!    "printf ('WARNING<%s>\\n', warned);"
%!    "ids = [];"
%!    "for k = 1:5"
%!    "  lastwarn ('');"
%!    "  if (! rgbdSync (h, struct ('wait', 'all'))), error ('sync false after the failure'); end"
%!    "  if (! isempty (lastwarn ())), error ('warned again: %s', lastwarn ()); end"
%!    "  info = rgbdFrameInfo (h);"
%!    "  if (! info.depth.is_new), error ('no new depth frame after the failure'); end"
%!    "  ids(end+1) = info.depth.frame_id;"
%!    "end"
%!    "if (any (diff (ids) <= 0)), error ('frames did not move on'); end"
%!    {"rgbdRecord (h);", "rgbdClose (h);", "clear functions", ""}{strcmp (way, {"rgbdRecord", "rgbdClose", "clear functions", "exit"})}
%!    "printf ('DONE\\n');"
%!  };
%!endfunction

## The child ran to its end, warned once with reason, and the file plays exactly the frame sets
## the warning says it holds: a write stops at the last complete frame of each stream, and an
## 'all' playback gives as many sets as the stream with the fewest frames holds.
%!function check_stopped_recording (what, status, out, file, reason)
%!  assert (status == 0, [what ": " out]);
%!  assert (! isempty (strfind (out, "DONE")), [what ": " out]);
%!  warned = regexp (out, "WARNING<([^>]*)>", "tokens", "once");
%!  assert (! isempty (strfind (warned{1}, reason)), [what ": " warned{1}]);
%!  counts = str2double ([regexp(warned{1}, "(\\d+) (?:depth|image|IR)", "tokens"){:}]);
%!  assert (numel (counts) >= 1 && min (counts) >= 1 && max (counts) - min (counts) <= 1, [what ": " warned{1}]);
%!  played_sets = frames_in (file);
%!  assert (played_sets == min (counts), sprintf ("%s: %d sets played, the warning says: %s", what, played_sets, warned{1}));
%!endfunction

## A disk that fills while recording: the recording stops cleanly at once with the warning
## rgbd:recordingFailed (the disk is full, the frames the file holds), the sensor keeps running
## with true syncs and new frames, every way of stopping afterwards leaves the process running to
## its end, and the file plays exactly the frames it says it holds: syncs wait for whole frame
## sets, paced or not, so that every stream holds as many frames, or one fewer where the disk
## filled inside a set. Depth alone on a 3 MB disk that the recording fills itself; depth, colour
## and IR on a 12 MB disk that another writer fills.
%!testif ; can_mount_small_disk ()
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
%!         filler = sprintf ("system ('dd if=/dev/zero of=%s bs=64k 2>/dev/null')", fullfile (disk, "filler"));
%!         code = record_until_failure (pacing{1}, file, false, way{1}, {"0", filler}{1 + layouts{l, 4}}, layouts{l, 2});
%!         [status, out] = run_child (folder, code);
%!         check_stopped_recording (what, status, out, file, "is full");
%!       unwind_protect_cleanup
%!         system (sprintf ("umount '%s'", disk));
%!         rmdir (disk);
%!       end_unwind_protect
%!     end
%!   end
%! end

## A file-size limit (as a FAT file system has at 4 GiB; SIGXFSZ ignored, so that writes past it
## fail with EFBIG) stops the recording at its last complete frames, with or without background
## acquisition, paced or not; the host goes on and the file is complete.
%!test
%! ways = {"rgbdClose", "exit"};
%! n = 0;
%! for pacing = {"fast", "paced"}
%!   for background = [false true]
%!     n = n + 1;
%!     way = ways{1 + mod (n, 2)};
%!     what = sprintf ("size limit, %s, background %d, %s", pacing{1}, background, way);
%!     file = fullfile (folder, sprintf ("limited_%d.oni", n));
%!     code = record_until_failure (pacing{1}, file, background, way, "0");
%!     [status, out] = run_child (folder, code, false, "trap '' XFSZ; ulimit -f 16384;");
%!     check_stopped_recording (what, status, out, file, "File too large");
%!     d = dir (file);
%!     assert (d.bytes <= 16384 * 1024, what);
%!   end
%! end

## A file system without fallocate (a preloaded library makes it fail, as on many network and
## FUSE file systems) that another process fills while the recording runs: the recording stops at
## its last complete frames with the reason, and the host goes on.
%!testif ; can_mount_small_disk ()
%! library = fullfile (folder, "no_fallocate.so");
%! source = fullfile (fileparts (mfilename ("fullpath")), "no_fallocate.c");
%! [status, out] = system (sprintf ("cc -shared -fPIC -o '%s' '%s' 2>&1", library, source));
%! assert (status, 0, out);
%! for pacing = {"fast", "paced"}
%!   disk = fullfile (folder, "nfs_like");
%!   mkdir (disk);
%!   assert (system (sprintf ("mount -t tmpfs -o size=24m tmpfs '%s'", disk)), 0);
%!   unwind_protect
%!     file = fullfile (disk, "take.oni");
%!     filler = sprintf ("system ('dd if=/dev/zero of=%s bs=256k >/dev/null 2>&1 &')", fullfile (disk, "filler"));
%!     code = record_until_failure (pacing{1}, file, false, "rgbdClose", filler);
%!     [status, out] = run_child (folder, code, false, sprintf ("LD_PRELOAD='%s'", library));
%!     what = ["no fallocate, " pacing{1}];
%!     assert (! isempty (regexp (out, "No space left on device|is full", "once")), [what ": " out]);
%!     check_stopped_recording (what, status, out, file, "the recording stopped there");
%!   unwind_protect_cleanup
%!     system (sprintf ("umount '%s'", disk));
%!     rmdir (disk);
%!   end_unwind_protect
%! end

## A disk too small for the space a recording needs to start refuses the start with
## rgbd:recordingFailed and leaves no file; the host goes on recording elsewhere.
%!testif ; can_mount_small_disk ()
%! disk = fullfile (folder, "tiny");
%! mkdir (disk);
%! assert (system (sprintf ("mount -t tmpfs -o size=1m tmpfs '%s'", disk)), 0);
%! unwind_protect
%!   code = {
%!     "h = rgbdOpen (struct ('depth_node', struct (), 'image_node', struct (), 'ir_node', struct ()));"
%!     sprintf("try, rgbdRecord (h, '%s'); id = 'none'; catch e, id = e.identifier; end", fullfile (disk, "take.oni"))
%!     "printf ('ID<%s>\\n', id);"
%!     "for k = 1:30, rgbdSync (h, struct ('wait', 'all')); end"
%!     sprintf("rgbdRecord (h, '%s');", fullfile (folder, "elsewhere.oni"))
%!     "for k = 1:3, rgbdSync (h, struct ('wait', 'all')); end"
%!     "rgbdClose (h);"
%!     "printf ('DONE\\n');"
%!   };
%!   [status, out] = run_child (folder, code);
%!   assert (status == 0 && ! isempty (strfind (out, "DONE")), out);
%!   assert (! isempty (strfind (out, "ID<rgbd:recordingFailed>")), out);
%!   assert (isempty (dir (fullfile (disk, "*.oni"))));
%!   assert (frames_in (fullfile (folder, "elsewhere.oni")), 3);
%! unwind_protect_cleanup
%!   system (sprintf ("umount '%s'", disk));
%!   rmdir (disk);
%! end_unwind_protect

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
%! fid = fopen (file); whole = fread (fid, Inf, "uint8=>uint8")'; fclose (fid);
%! held = frames_held (whole);
%! assert ([r.depth r.image r.ir], held);
%! assert (r.depth >= 5);
%! assert (frames_in (r.file), min (held));
%! check_node_records (r.file);
%! ## A name without the extension .oni: the copy gets it, and plays as a recording.
%! bare = fullfile (folder, "take1");
%! copyfile (file, bare);
%! r_bare = rgbdRepairRecording (bare);
%! assert (r_bare.file, [bare "_repaired.oni"]);
%! assert (frames_in (r_bare.file), min ([r_bare.depth r_bare.image r_bare.ir]));
%! ## Cuts anywhere, and cuts just after a frame record, which leave the streams with different
%! ## counts: the report and the copy hold exactly the frames whole in the cut file.
%! records = read_records (whole);
%! frames = records([records.type] == 10);
%! ends = [frames.at] + [frames.fields] + [frames.payload];
%! cuts = [round(linspace(2.5e6, numel (whole) - 1, 4)), ends(end-4:end-1) + 10];
%! differing = false;
%! for cut = cuts
%!   part = fullfile (folder, sprintf ("cut_%d.oni", cut));
%!   fid = fopen (part, "w");
%!   fwrite (fid, whole(1:cut));
%!   fclose (fid);
%!   copy = fullfile (folder, sprintf ("cut_%d_fixed.oni", cut));
%!   r = rgbdRepairRecording (part, copy);
%!   held = frames_held (whole(1:cut));
%!   assert (isequal ([r.depth r.image r.ir], held), sprintf ("cut at %d: %s reported, %s held", cut, mat2str ([r.depth r.image r.ir]), mat2str (held)));
%!   assert (frames_in (copy) == min (held), sprintf ("cut at %d", cut));
%!   check_node_records (copy);
%!   differing = differing || r.image != r.ir;
%! end
%! assert (differing);
%! fail ("rgbdRepairRecording (file, strrep (file, '.oni', '_repaired.oni'))", "already exists");
%! part = fullfile (folder, "cut_short.oni");
%! fid = fopen (part, "w");
%! fwrite (fid, whole(1:4000));                                    # inside the first frame
%! fclose (fid);
%! fail ("rgbdRepairRecording (part)", "no complete frame");
%! assert (! exist (strrep (part, ".oni", "_repaired.oni"), "file"));

## Several hundred damaged variants of an unfinished recording (cuts, changed bytes, changed
## codec codes): the repair either writes a copy that plays every frame it reports, or raises an
## rgbd: error; rgbdOpen of the variant plays it or raises an rgbd: error. A finished recording
## with a codec its player lacks is refused by rgbdOpen as damaged.
%!test
%! file = fullfile (folder, "variants.oni");
%! mode = struct ("width", 320, "height", 240);
%! h = rgbdOpen (struct ("depth_node", mode, "image_node", mode, "ir_node", mode));
%! rgbdRecord (h, file);
%! for k = 1:6
%!   rgbdSync (h, struct ("wait", "all"));
%! end
%! rgbdClose (h);
%! fid = fopen (file); whole = fread (fid, Inf, "uint8=>uint8")'; fclose (fid);
%! ## The node-added records (type 13) and where each one's codec is.
%! codec_at = [];
%! at = 25;
%! while (at + 27 <= numel (whole))
%!   type = typecast (whole(at+4:at+7), "uint32");
%!   fields = double (typecast (whole(at+12:at+15), "uint32"));
%!   payload = double (typecast (whole(at+16:at+19), "uint32"));
%!   if (type == 13)
%!     name_length = double (typecast (whole(at+28:at+31), "uint32"));
%!     codec_at(end+1) = at + 32 + name_length + 4;
%!   end
%!   at = at + fields + payload;
%! end
%! assert (numel (codec_at), 3);
%! for c = codec_at
%!   finished = whole;
%!   finished(c:c+3) = uint8 ("XYZW");
%!   bad = fullfile (folder, "bad_codec.oni");
%!   fid = fopen (bad, "w"); fwrite (fid, finished); fclose (fid);
%!   fail ("rgbdOpen (bad)", "codec");
%!   try
%!     rgbdOpen (bad);
%!   catch e
%!     assert (e.identifier, "rgbd:damagedRecording");
%!   end
%! end
%! unfinished = whole(1:end - 300);                  # inside the completion: not finished
%! rand ("state", 31);
%! codecs = {"JPEG", "Im8z", "NONE", "16zT", "16zP", char([0 0 0 0]), "ABCD"};
%! variants = {};
%! for k = 1:120
%!   variants{end+1} = unfinished(1:randi (numel (unfinished)));
%! end
%! for k = 1:150
%!   v = unfinished;
%!   where = randi (min (numel (v), 4096 + mod (k, 2) * numel (v)));   # half in the first 4 KiB
%!   v(where) = uint8 (randi ([0 255]));
%!   variants{end+1} = v;
%! end
%! for k = 1:3 * numel (codecs)
%!   v = unfinished;
%!   c = codec_at(1 + mod (k, 3));
%!   v(c:c+3) = uint8 (codecs{1 + mod (k, numel (codecs))});
%!   variants{end+1} = v;
%! end
%! repaired = failed = 0;
%! for k = 1:numel (variants)
%!   input = fullfile (folder, sprintf ("variant_%d.oni", k));
%!   copy = fullfile (folder, sprintf ("variant_%d_fixed.oni", k));
%!   fid = fopen (input, "w"); fwrite (fid, variants{k}); fclose (fid);
%!   try
%!     r = rgbdRepairRecording (input, copy);
%!     counts = [r.depth r.image r.ir];
%!     assert (frames_in (copy), min (counts(counts > 0)), sprintf ("variant %d", k));
%!     repaired = repaired + 1;
%!     unlink (copy);
%!   catch e
%!     assert (strncmp (e.identifier, "rgbd:", 5), sprintf ("variant %d: %s (%s)", k, e.message, e.identifier));
%!     assert (! exist (copy, "file"), sprintf ("variant %d left a copy", k));
%!     failed = failed + 1;
%!   end
%!   try
%!     frames_in (input);
%!   catch e
%!     assert (strncmp (e.identifier, "rgbd:", 5), sprintf ("variant %d: %s (%s)", k, e.message, e.identifier));
%!   end
%!   unlink (input);
%! end
%! ## Both outcomes are met often: a changed byte in a property value (the first 4 KiB hold the
%! ## sensor's properties) may leave a file that still plays.
%! assert (repaired > 50 && failed > 25, sprintf ("%d repaired, %d refused", repaired, failed));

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
%! xml = rgbd_test_recording_xml (fullfile (folder, "busy.xml"), busy);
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
