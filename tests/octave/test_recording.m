% Recording from the session with rgbdRecord and playing a recording file with rgbdOpen: frames
% back pixel for pixel and in order, a complete file however the recording ends, refusals that
% leave the sensor running, playback options.

% SPDX-License-Identifier: BSD-3-Clause

%!shared cfg, folder, bundled
%! cfg = struct ("depth_node", struct (), "image_node", struct (), "ir_node", struct ());
%! bundled = regexprep (rgbd_test_path ("recording"), "xml$", "oni");   # the build's recording
%! folder = tempname ();
%! mkdir (folder);
%! rgbd_test_sensors (2);

%!function sync_one (h)
%!  assert (rgbdSync (h, struct ("wait", "all")));
%!endfunction

## n frames latched one at a time, with what rgbdColor and rgbdInfrared return after each.
%!function [rgb, depth, ir] = latch_frames (h, n)
%!  rgb = cell (1, n); depth = cell (1, n); ir = cell (1, n);
%!  for k = 1:n
%!    sync_one (h);
%!    [rgb{k}, depth{k}] = rgbdColor (h);
%!    ir{k} = rgbdInfrared (h);
%!  end
%!endfunction

## Plays a recording to its end: the number of frames it holds.
%!function n = frames_in (file)
%!  n = rgbd_test_frame_count (file, 1000);
%!endfunction

%!function assert_running (h)
%!  [~, before] = rgbdColor (h);
%!  sync_one (h);
%!  [~, after] = rgbdColor (h);
%!  assert (any (after(:)) && ! isequal (before, after));
%!endfunction

## 30 frames recorded from the session play back the same depth, colour and IR maps, pixel for
## pixel and in order; nothing is latched before the first sync, and the file then ends.
%!test
%! file = fullfile (folder, "thirty.oni");
%! h = rgbdOpen (cfg);
%! sync_one (h);                      # a frame latched before the recording starts is not in it
%! rgbdRecord (h, file);
%! [rgb, depth, ir] = latch_frames (h, 30);
%! rgbdRecord (h);
%! rgbdClose (h);
%! p = rgbdOpen (file, struct ("repeat", false, "playback_speed", 0));
%! assert ([p.has_depth_node p.has_image_node p.has_ir_node], [1 1 1]);
%! [~, nothing_yet] = rgbdColor (p);
%! assert (! any (nothing_yet(:)));
%! [rgb_back, depth_back, ir_back] = latch_frames (p, 30);
%! for k = 1:30
%!   assert (isequal (depth_back{k}, depth{k}), sprintf ("depth of frame %d", k));
%!   assert (isequal (rgb_back{k}, rgb{k}), sprintf ("colour of frame %d", k));
%!   assert (isequal (ir_back{k}, ir{k}), sprintf ("IR of frame %d", k));
%! end
%! assert (! rgbdSync (p, struct ("wait", "all")));   # the end: no 31st frame
%! [rgb_end, depth_end] = rgbdColor (p);
%! assert (isequal (depth_end, depth{30}) && isequal (rgb_end, rgb{30}));
%! rgbdClose (p);

## A path of 300 characters, longer than OpenNI takes, is recorded and played back, frames and all,
## and the sensor's properties go with it; so is its repaired copy.
%!test
%! long = folder;
%! while numel (long) < 230                # then 230 to 280 characters: room for the name
%!   long = fullfile (long, repmat ("d", 1, 50));
%! end
%! mkdir (long);
%! file = fullfile (long, [repmat("f", 1, 300 - numel (long) - 5) ".oni"]);
%! assert (numel (file), 300);
%! h = rgbdOpen (cfg);
%! rgbdRecord (h, file);
%! [rgb, depth, ir] = latch_frames (h, 3);
%! rgbdRecord (h);
%! rgbdClose (h);
%! p = rgbdOpen (file, struct ("repeat", false, "playback_speed", 0));
%! [rgb_back, depth_back, ir_back] = latch_frames (p, 3);
%! assert (isequal (rgb_back, rgb) && isequal (depth_back, depth) && isequal (ir_back, ir));
%! assert (rgbdReadParam (p, "ZPD"), 120);
%! rgbdClose (p);
%! r = rgbdRepairRecording (file);
%! assert ({numel(r.file), r.depth, r.was_finished}, {309, 3, true});
%! assert (frames_in (r.file), 3);

## The file is complete however the recording ends: rgbdRecord (h), or rgbdClose (h) while
## another sensor of its set keeps the context running (clearing the functions and leaving the host
## are the last test of this file).
%!test
%! for ending = {"stop", "close"}
%!   file = fullfile (folder, ["ending_" ending{1} ".oni"]);
%!   h = rgbdOpen (cfg, 0);
%!   other = rgbdOpen (cfg, 1);
%!   rgbdRecord (h, file);
%!   latch_frames (h, 5);
%!   if (strcmp (ending{1}, "stop"))
%!     rgbdRecord (h);
%!     latch_frames (h, 2);           # later frames are not added
%!     assert (frames_in (file), 5);
%!     rgbdClose (h);
%!   else
%!     rgbdClose (h);
%!     latch_frames (other, 2);
%!     assert (frames_in (file), 5);
%!   end
%!   rgbdClose (other);
%! end

## Each sensor of a set records to its own file and plays back its own pictures.
%!test
%! files = {fullfile(folder, "set0.oni"), fullfile(folder, "set1.oni")};
%! h = {rgbdOpen(cfg, 0), rgbdOpen(cfg, 1)};
%! rgbdRecord (h{1}, files{1});
%! rgbdRecord (h{2}, files{2});
%! depth = cell (2, 4);
%! for k = 1:4
%!   sync_one (h{1});                 # one sync updates the whole set
%!   [~, depth{1, k}] = rgbdColor (h{1});
%!   [~, depth{2, k}] = rgbdColor (h{2});
%! end
%! rgbdClose (h{1});
%! rgbdClose (h{2});
%! for s = 1:2
%!   p = rgbdOpen (files{s}, struct ("repeat", 0, "playback_speed", 0));
%!   for k = 1:4
%!     sync_one (p);
%!     [~, back] = rgbdColor (p);
%!     assert (isequal (back, depth{s, k}), sprintf ("sensor %d, frame %d", s - 1, k));
%!   end
%!   rgbdClose (p);
%! end
%! assert (! isequal (depth{1, 1}, depth{2, 1}));

## Refusals leave the sensor running and any recording it has untouched; no earlier file is
## replaced without overwrite, and a failed start leaves no file behind.
%!test
%! file = fullfile (folder, "kept.oni");
%! fid = fopen (file, "w"); fprintf (fid, "an earlier take"); fclose (fid);
%! h = rgbdOpen (cfg);
%! sync_one (h);
%! busy = fullfile (folder, "busy.oni");
%! other = rgbdOpen (struct ("depth_node", struct ()), 1);            # joins h's set
%! rgbdRecord (other, busy);
%! empty = rgbdOpen (struct ());
%! played_file = fullfile (folder, "played.oni");   # a copy: a faulty refusal must not hit the build's
%! copyfile (bundled, played_file);
%! played = rgbdOpen (played_file);
%! d = dir (folder);
%! bad = {
%!   {h, file},                                    "rgbd:fileExists"
%!   {h, file, struct("overwrite", 0)},            "rgbd:fileExists"
%!   {h, fullfile(folder, "no", "such", "x.oni")}, "rgbd:cannotWrite"
%!   {h, folder},                                  "rgbd:cannotWrite"
%!   {h, busy, struct("overwrite", 1)},            "rgbd:fileInUse"
%!   {h, played_file, struct("overwrite", 1)},     "rgbd:fileInUse"
%!   {h, ""},                                      "rgbd:invalidArgument"
%!   {h, ["a" char(0) "b.oni"]},                   "rgbd:invalidArgument"
%!   {h, 42},                                      "rgbd:invalidArgument"
%!   {h, fullfile(folder, "x.oni"), 1},            "rgbd:invalidOptions"
%!   {h, fullfile(folder, "x.oni"), struct("overwrit", 1)},      "rgbd:invalidOptions"
%!   {h, fullfile(folder, "x.oni"), struct("overwrite", "yes")}, "rgbd:invalidOptions"
%!   {h, [], struct()},                            "rgbd:tooManyInputs"
%!   {empty, fullfile(folder, "none.oni")},        "rgbd:noMapNode"
%! };
%! for k = 1:rows (bad)
%!   try
%!     rgbdRecord (bad{k, 1}{:});
%!     error ("case %d raised no error", k);
%!   catch e
%!     assert (e.identifier, bad{k, 2}, sprintf ("case %d: %s", k, e.message));
%!   end
%! end
%! ## A refused switch of a running recording leaves it running into its file.
%! for k = [1 3 4 5 6 7]
%!   try
%!     rgbdRecord (other, bad{k, 1}{2:end});
%!     error ("switch %d raised no error", k);
%!   catch e
%!     assert (e.identifier, bad{k, 2}, sprintf ("switch %d: %s", k, e.message));
%!   end
%! end
%! sync_one (other);
%! fid = fopen (file); kept = fread (fid, Inf, "char=>char")'; fclose (fid);
%! assert (kept, "an earlier take");
%! assert (numel (dir (folder)), numel (d));     # no file left by a refused start
%! assert_running (h);
%! rgbdClose (played);
%! rgbdClose (empty);
%! lastwarn ("");
%! rgbdRecord (other);
%! assert (lastwarn (), "");                     # it was still recording
%! rgbdClose (other);                            # the file is complete and free
%! assert (frames_in (busy), 2);                 # h's sync above and other's after the refusals
%! rgbdRecord (h, file, struct ("overwrite", true));
%! latch_frames (h, 3);
%! rgbdClose (h);
%! assert (frames_in (file), 3);

## A recording that OpenNI cannot start gives rgbd:recordingFailed and leaves the earlier file as it
## was, even with overwrite. The sensor is opened in a private prefix whose module list has the
## simulated sensor but no recorder module.
%!function prefix = prefix_without_recorder (folder)
%!  listing = fullfile ("var", "lib", "ni");
%!  from = fullfile (getenv ("OPEN_NI_INSTALL_PATH"), listing);
%!  prefix = fullfile (folder, "no_recorder");
%!  mkdir (fullfile (prefix, listing));
%!  modules = strsplit (fileread (fullfile (from, "modules.xml")), "\n");
%!  modules = modules(cellfun ("isempty", strfind (modules, "libnimRecorder")));
%!  assert (any (! cellfun ("isempty", strfind (modules, "libRgbdSimSensor"))));
%!  fid = fopen (fullfile (prefix, listing, "modules.xml"), "w");
%!  fprintf (fid, "%s\n", modules{:});
%!  fclose (fid);
%!  copyfile (fullfile (from, "licenses.xml"), fullfile (prefix, listing));
%!endfunction
%!test
%! file = fullfile (folder, "earlier.oni");
%! fid = fopen (file, "w"); fprintf (fid, "an earlier take"); fclose (fid);
%! install_path = getenv ("OPEN_NI_INSTALL_PATH");
%! setenv ("OPEN_NI_INSTALL_PATH", prefix_without_recorder (folder));
%! unwind_protect
%!   h = rgbdOpen (cfg);
%! unwind_protect_cleanup
%!   setenv ("OPEN_NI_INSTALL_PATH", install_path);
%! end_unwind_protect
%! id = "";
%! try
%!   rgbdRecord (h, file, struct ("overwrite", 1));
%! catch e
%!   id = e.identifier;
%! end
%! assert (id, "rgbd:recordingFailed");
%! fid = fopen (file);
%! assert (fid >= 0, "the earlier file is gone");
%! kept = fread (fid, Inf, "char=>char")'; fclose (fid);
%! assert (kept, "an earlier take");
%! assert_running (h);
%! rgbdClose (h);

%!warning id=rgbd:notRecording
%! h = rgbdOpen (struct ("depth_node", struct ()));
%! rgbdRecord (h, []);
%! rgbdClose (h);
%!error id=rgbd:closedHandle
%! h = rgbdOpen (struct ("depth_node", struct ()));
%! rgbdClose (h);
%! rgbdRecord (h, tempname ());
%!error id=rgbd:notEnoughInputs rgbdRecord ()
%!error id=rgbd:invalidHandle rgbdRecord (struct (), "x.oni")
%!error id=rgbd:tooManyOutputs x = rgbdRecord (struct ())

## A failed XML open has no node to record.
%!test
%! evalc ("h = rgbdOpen ('/no/such/file.xml');");
%! fail ("rgbdRecord (h, tempname ())", "no depth, image or IR node");
%! rgbdClose (h);

## Playback options: repeat starts again at the first frame; a paced sensor's recording plays at
## its recorded rate at speed 1 and gives the same frames.
%!test
%! upper_case = fullfile (folder, "sim_scene.ONI");
%! symlink (bundled, upper_case);
%! p = rgbdOpen (upper_case, struct ("playback_speed", 0));
%! [~, first] = latch_frames (p, 1);
%! latch_frames (p, 29);
%! [~, again] = latch_frames (p, 1);
%! assert (isequal (again{1}, first{1}));
%! rgbdClose (p);
%!test
%! setenv ("RGBD_SIM_PACING", "paced");
%! unwind_protect
%!   file = fullfile (folder, "paced.oni");
%!   h = rgbdOpen (struct ("depth_node", struct (), "image_node", struct ()));
%!   rgbdRecord (h, file);
%!   start = tic ();
%!   [rgb, depth] = latch_frames (h, 12);
%!   recorded = toc (start);
%!   rgbdClose (h);
%! unwind_protect_cleanup
%!   setenv ("RGBD_SIM_PACING", "fast");
%! end_unwind_protect
%! p = rgbdOpen (file, struct ("repeat", 0));
%! start = tic ();
%! [rgb_back, depth_back] = latch_frames (p, 12);
%! played = toc (start);
%! rgbdClose (p);
%! assert (isequal (rgb_back, rgb) && isequal (depth_back, depth));
%! assert (recorded >= 10 / 30);        # 12 frames at 30 per second, paced
%! assert (played >= 10 / 30);          # played at the recorded rate

## Recordings without a depth node play alone while paced sensors are attached, by .oni and by
## XML: no user generator pulls the sensor's live depth node into the playback, and every frame
## comes in order, as fast as read and at the recorded rate.
%!test
%! setenv ("RGBD_SIM_PACING", "paced");
%! unwind_protect
%!   kinds = {struct("image_node", struct()), struct("ir_node", struct()), ...
%!            struct("image_node", struct(), "ir_node", struct())};
%!   for k = 1:numel (kinds)
%!     file = fullfile (folder, sprintf ("no_depth_%d.oni", k));
%!     h = rgbdOpen (kinds{k});
%!     rgbdRecord (h, file);
%!     for j = 1:10
%!       sync_one (h);
%!     end
%!     rgbdClose (h);
%!     for route = {file, rgbd_test_recording_xml([file ".xml"], file)}
%!       for speed = [0 1]
%!         p = rgbdOpen (route{1}, struct ("repeat", 0, "playback_speed", speed));
%!         where = sprintf ("%s at speed %d", route{1}, speed);
%!         assert ([p.has_depth_node p.has_user_node] == [0 0], where);
%!         ids = [];
%!         while (numel (ids) < 20 && rgbdSync (p, struct ("wait", "all")))
%!           info = rgbdFrameInfo (p);
%!           ids(end+1) = max ([info.image, info.ir].frame_id);
%!         end
%!         rgbdClose (p);
%!         assert (isequal (diff (ids), ones (1, 9)), "%s: frames %s", where, mat2str (ids));
%!       end
%!     end
%!   end
%! unwind_protect_cleanup
%!   setenv ("RGBD_SIM_PACING", "fast");
%! end_unwind_protect

## Playback options of an XML file are honoured for the recordings it plays, and refused for a file
## that plays none; a speed below what OpenNI's player honours (it waits at most 2 s for a frame:
## 1/60 for a recording at 30 fps) is refused with the range in the message.
%!test
%! xml = rgbd_test_path ("recording");
%! assert (frames_in (xml), 30);                    # repeat 0: 30 frames, then the end
%! p = rgbdOpen (xml, struct ("playback_speed", 0));
%! for k = 1:45
%!   sync_one (p);                                  # repeats by default
%! end
%! rgbdClose (p);
%! for route = {bundled, xml}
%!   p = rgbdOpen (route{1}, struct ("playback_speed", 1 / 60));
%!   rgbdClose (p);
%!   for speed = [1e-100 1e-6 0.01 0.0166]
%!     try
%!       rgbdOpen (route{1}, struct ("playback_speed", speed));
%!       error ("speed %g was accepted", speed);
%!     catch e
%!       assert (e.identifier, "rgbd:invalidOptions", e.message);
%!       assert (! isempty (strfind (e.message, "from 0.01667 (1/60) up")), e.message);
%!     end
%!   end
%! end
%! fail ("rgbdOpen (rgbd_test_path ('sim_xml'), struct ('repeat', 0))", "plays none");
%! p = rgbdOpen (rgbd_test_path ("sim_xml"), []);   # no options: a live sensor
%! rgbdClose (p);

## Recording files that cannot be played, and options that are not playback options.
%!function f = folder_named_oni (folder)
%!  f = fullfile (folder, "folder.oni");
%!  mkdir (f);
%!endfunction
%!test
%! fifo = fullfile (folder, "pipe.oni");
%! system (["mkfifo '" fifo "'"]);
%! text = fullfile (folder, "text.oni");
%! fid = fopen (text, "w"); fprintf (fid, "not a recording"); fclose (fid);
%! recording = bundled;
%! bad = {
%!   {fullfile(folder, "missing.oni")},              "rgbd:badFile"
%!   {folder_named_oni(folder)},                     "rgbd:badFile"
%!   {fifo},                                         "rgbd:badFile"
%!   {text},                                         "rgbd:damagedRecording"
%!   {recording, 3},                                 "rgbd:invalidOptions"
%!   {recording, struct("speed", 1)},                "rgbd:invalidOptions"
%!   {recording, struct("playback_speed", -1)},      "rgbd:invalidOptions"
%!   {recording, struct("playback_speed", NaN)},     "rgbd:invalidOptions"
%!   {recording, struct("playback_speed", Inf)},     "rgbd:invalidOptions"
%!   {recording, struct("repeat", "no")},            "rgbd:invalidOptions"
%!   {recording, struct("repeat", {0, 1})},          "rgbd:invalidOptions"
%! };
%! live = rgbdOpen (cfg);
%! for k = 1:rows (bad)
%!   try
%!     rgbdOpen (bad{k, 1}{:});
%!     error ("case %d raised no error", k);
%!   catch e
%!     assert (e.identifier, bad{k, 2}, sprintf ("case %d: %s", k, e.message));
%!   end
%! end
%! assert_running (live);
%! writing = fullfile (folder, "writing.oni");
%! rgbdRecord (live, writing);
%! sync_one (live);
%! fail ("rgbdOpen (writing)", "still being recorded");
%! rgbdClose (live);
%! p = rgbdOpen (writing, []);          # complete once its sensor is closed
%! rgbdClose (p);

## rgbdRecord (h, next_file) while recording switches files between two frames: in both pacings
## every frame latched is in exactly one file, in order, none lost and none twice. A file left
## before it held a frame (and one stopped so) is removed at once, with a warning.
%!test
%! opts = struct ("wait", "all");
%! unwind_protect
%!   for pacing = {"fast", "paced"}
%!     rgbd_simulated_sensor (1, "pacing", pacing{1});
%!     h = rgbdOpen (cfg);
%!     names = arrayfun (@(k) fullfile (folder, sprintf ("part_%s_%d.oni", pacing{1}, k)), 1:3, "UniformOutput", false);
%!     rgbdRecord (h, names{1});
%!     live = {};
%!     for part = 1:3
%!       for k = 1:4
%!         sync_one (h);
%!         [rgb, depth] = rgbdColor (h);
%!         live{end+1} = {rgb, depth, rgbdInfrared(h)};
%!       end
%!       if (part < 3)
%!         rgbdRecord (h, names{part + 1});
%!       end
%!     end
%!     rgbdRecord (h);
%!     rgbdClose (h);
%!     back = {};
%!     for part = 1:3
%!       p = rgbdOpen (names{part}, struct ("repeat", 0, "playback_speed", 0));
%!       while (rgbdSync (p, opts))
%!         [rgb, depth] = rgbdColor (p);
%!         back{end+1} = {rgb, depth, rgbdInfrared(p)};
%!       end
%!       rgbdClose (p);
%!     end
%!     assert (numel (back) == 12, pacing{1});
%!     assert (isequal (back, live), pacing{1});
%!   end
%! unwind_protect_cleanup
%!   rgbd_test_sensors (2);
%! end_unwind_protect
%! h = rgbdOpen (cfg);
%! never = fullfile (folder, "never.oni");
%! after = fullfile (folder, "after.oni");
%! rgbdRecord (h, never);
%! lastwarn ("");
%! rgbdRecord (h, after);
%! [~, id] = lastwarn ();
%! assert (id, "rgbd:emptyRecording");
%! assert (! exist (never, "file"));
%! lastwarn ("");
%! rgbdRecord (h);
%! [~, id] = lastwarn ();
%! assert (id, "rgbd:emptyRecording");
%! assert (! exist (after, "file"));
%! rgbdClose (h);

## A dangling symbolic link as the destination is named as such, with overwrite too.
%!test
%! link = fullfile (folder, "dangling.oni");
%! target = fullfile (folder, "no_such_folder", "take.oni");
%! [err, msg] = symlink (target, link);
%! assert (err, 0, msg);
%! h = rgbdOpen (cfg);
%! for opts = {{}, {struct("overwrite", true)}}
%!   try
%!     rgbdRecord (h, link, opts{1}{:});
%!     error ("no error");
%!   catch e
%!     assert (e.identifier, "rgbd:cannotWrite");
%!     assert (! isempty (strfind (e.message, "symbolic link")) && ! isempty (strfind (e.message, target)), e.message);
%!   end
%! end
%! assert_running (h);
%! rgbdClose (h);
%! delete (link);

## The files played are told apart by what they are, not by the path string: after a change of
## folder, the file played (named relatively at open) is refused and a namesake elsewhere is not.
%!test
%! a = fullfile (folder, "cd_a");
%! b = fullfile (folder, "cd_b");
%! mkdir (a);
%! mkdir (b);
%! copyfile (bundled, fullfile (a, "take.oni"));
%! copyfile (bundled, fullfile (b, "take.oni"));
%! here = pwd ();
%! h = rgbdOpen (struct ("depth_node", struct ()));
%! unwind_protect
%!   cd (a);
%!   p = rgbdOpen ("take.oni");
%!   cd (b);
%!   rgbdRecord (h, "take.oni", struct ("overwrite", true));     # b/take.oni: nobody plays it
%!   sync_one (h);
%!   rgbdRecord (h);
%!   try
%!     rgbdRecord (h, fullfile (a, "take.oni"), struct ("overwrite", true));
%!     error ("no error");
%!   catch e
%!     assert (e.identifier, "rgbd:fileInUse", e.message);
%!   end
%!   assert (rgbdSync (p));
%!   rgbdClose (p);
%! unwind_protect_cleanup
%!   cd (here);
%! end_unwind_protect
%! assert (frames_in (fullfile (b, "take.oni")), 1);
%! rgbdClose (h);

## A file still being recorded gets one answer, whether it is opened as a recording or through an
## XML file that names it.
%!test
%! live = rgbdOpen (cfg);
%! writing = fullfile (folder, "writing_named.oni");
%! rgbdRecord (live, writing);
%! sync_one (live);
%! xml = rgbd_test_recording_xml (fullfile (folder, "writing_named.xml"), writing);
%! for route = {writing, xml}
%!   try
%!     rgbdOpen (route{1});
%!     error ("no error");
%!   catch e
%!     assert (e.identifier, "rgbd:fileInUse", e.message);
%!   end
%! end
%! assert_running (live);
%! rgbdClose (live);
%! assert (frames_in (writing), 2);

## A recording whose file is deleted, or moved and replaced, under it stops with one warning
## naming what happened; the sensor runs on, and a file put in its place is left alone.
%!test
%! for how = {"deleted", "replaced"}
%!   file = fullfile (folder, ["gone_" how{1} ".oni"]);
%!   h = rgbdOpen (cfg);
%!   rgbdRecord (h, file);
%!   latch_frames (h, 2);
%!   if (strcmp (how{1}, "deleted"))
%!     unlink (file);
%!   else
%!     rename (file, strrep (file, "gone_", "moved_"));
%!     fid = fopen (file, "w"); fprintf (fid, "another file"); fclose (fid);
%!   end
%!   warned = {};
%!   for k = 1:5
%!     lastwarn ("");
%!     sync_one (h);
%!     [msg, id] = lastwarn ();
%!     if (! isempty (id))
%!       assert (id, "rgbd:recordingFailed", msg);
%!       warned{end+1} = msg;
%!     end
%!   end
%!   assert (numel (warned), 1, how{1});
%!   assert (! isempty (strfind (warned{1}, {"was deleted", "was moved or replaced"}{1 + strcmp (how{1}, "replaced")})), warned{1});
%!   assert_running (h);
%!   lastwarn ("");
%!   rgbdRecord (h);
%!   [~, id] = lastwarn ();
%!   assert (id, "rgbd:notRecording");
%!   rgbdClose (h);
%!   if (strcmp (how{1}, "replaced"))
%!     assert (fileread (file), "another file");
%!     assert (frames_in (strrep (file, "gone_", "moved_")) >= 2);
%!   end
%! end

## A finished recording gives back the space reserved ahead of it: the disk holds its bytes, no
## more than a few blocks besides.
%!test
%! file = fullfile (folder, "usage.oni");
%! h = rgbdOpen (cfg);
%! rgbdRecord (h, file);
%! latch_frames (h, 5);
%! rgbdRecord (h);
%! rgbdClose (h);
%! [status, out] = system (sprintf ("stat -c '%%b %%B %%s' '%s'", file));
%! assert (status, 0, out);
%! v = sscanf (out, "%d");
%! assert (v(1) * v(2) <= v(3) + 64 * 1024, sprintf ("%d bytes take %d on disk", v(3), v(1) * v(2)));

## Clearing the functions and leaving the host complete the file too. Clearing the functions also
## clears this file's helpers: the checks here are inline.
%!test
%! files = {fullfile(folder, "ending_clear.oni"), fullfile(folder, "ending_exit.oni")};
%! record = "h = rgbdOpen (struct ('depth_node', struct ())); rgbdRecord (h, '%s'); for k = 1:3, rgbdSync (h, struct ('wait', 'all')); end";
%! eval (sprintf (record, files{1}));
%! clear functions
%! octave = fullfile (OCTAVE_HOME (), "bin", "octave-cli");
%! [status, out] = system (sprintf ("'%s' --no-init-file --quiet --path '%s' --eval \"%s\" 2>&1", ...
%!                                  octave, fileparts (which ("rgbdOpen")), sprintf (record, files{2})));
%! assert (status, 0, out);
%! for k = 1:2
%!   h = rgbdOpen (files{k}, struct ("repeat", 0, "playback_speed", 0));
%!   n = 0;
%!   while (n < 10 && rgbdSync (h, struct ("wait", "all")))
%!     n = n + 1;
%!   end
%!   rgbdClose (h);
%!   assert (n, 3, files{k});
%! end
%! confirm_recursive_rmdir (false, "local");
%! rmdir (folder, "s");

