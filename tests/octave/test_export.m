% rgbdExport: the image sequence read back with imread and with Open3D (points as rgbdUvzToXyz
% gives them, Y flipped), timestamps as rgbdFrameInfo gives them, frame ranges and handles as
% sources, the live sensor paced as users meet it, and the refusals, a full disk among them.

% SPDX-License-Identifier: BSD-3-Clause

%!shared oni, xml, folder, every
%! xml = rgbd_test_path ("recording");
%! oni = regexprep (xml, "xml$", "oni");
%! folder = tempname ();
%! mkdir (folder);
%! every = struct ("wait", "all");
%! rgbd_test_sensors (1);

## The lines of a list that are not headers, as a cell array of their fields.
%!function fields = list_lines (file)
%!  text = strsplit (strtrim (fileread (file)), "\n");
%!  text = text(! strncmp (text, "#", 1));
%!  fields = cellfun (@(l) strsplit (strtrim (l), " "), text, "uniformoutput", false);
%!endfunction

## What a sequential read of frames first:last of a playback latches.
%!function [rgb, depth, ir, stamps] = read_frames (h, first, last)
%!  n = last - first + 1;
%!  rgb = cell (1, n); depth = cell (1, n); ir = cell (1, n); stamps = zeros (n, 3);
%!  rgbdSeek (h, first);
%!  for k = 1:n
%!    ## A seek to the frame latched already latches nothing new.
%!    assert (rgbdSync (h, struct ("wait", "all")) || rgbdFrameInfo (h).depth.position == first);
%!    [rgb{k}, depth{k}] = rgbdColor (h);
%!    ir{k} = rgbdInfrared (h);
%!    info = rgbdFrameInfo (h);
%!    stamps(k, :) = [info.image.timestamp, info.depth.timestamp, info.ir.timestamp];
%!  end
%!endfunction

## A whole recording and a range of it, at two depth scales: every PNG file reads back with
## imread as the frames rgbdColor and rgbdInfrared latch, the lists give rgbdFrameInfo's
## timestamps, the associations pair them per set, and the intrinsics are rgbdSensorInfo's.
%!test
%! h = rgbdOpen (oni, struct ("repeat", false, "playback_speed", 0));
%! k = rgbdSensorInfo (h).depth.intrinsics;
%! cases = {[1 30], 1000; [11 20], 5000};
%! for c = 1:rows (cases)
%!   range = cases{c, 1};
%!   out = fullfile (folder, sprintf ("range%d", c));
%!   report = rgbdExport (oni, out, struct ("frames", range, "depth_scale", cases{c, 2}));
%!   n = diff (range) + 1;
%!   assert ([report.frames, report.first], [n, range(1)]);
%!   assert (report.streams, {"rgb", "depth", "ir"});
%!   [rgb, depth, ir, stamps] = read_frames (h, range(1), range(2));
%!   for j = 1:n
%!     name = sprintf ("%06d.png", j);
%!     assert (isequal (imread (fullfile (out, "rgb", name)), rgb{j}), "rgb %s", name);
%!     scaled = uint16 (double (depth{j}) * cases{c, 2} / 1000);
%!     assert (isequal (imread (fullfile (out, "depth", name)), scaled), "depth %s", name);
%!     assert (isequal (imread (fullfile (out, "ir", name)), ir{j}), "ir %s", name);
%!   end
%!   streams = {"rgb", "depth", "ir"};
%!   for s = 1:3
%!     lines = list_lines (fullfile (out, [streams{s} ".txt"]));
%!     assert (numel (lines), n);
%!     assert (cellfun (@(l) str2double (l{1}), lines)', stamps(:, s), 1e-6);
%!     assert (cellfun (@(l) l{2}, lines, "uniformoutput", false), ...
%!             arrayfun (@(j) sprintf ("%s/%06d.png", streams{s}, j), 1:n, "uniformoutput", false));
%!   end
%!   pairs = list_lines (fullfile (out, "associations.txt"));
%!   assert (numel (pairs), n);
%!   assert (str2double (pairs{end}{3}), stamps(end, 2), 1e-6);
%!   assert (pairs{end}([2 4]), {sprintf("rgb/%06d.png", n), sprintf("depth/%06d.png", n)});
%!   camera = jsondecode (fileread (fullfile (out, "camera_intrinsic.json")));
%!   assert ([camera.width, camera.height], [640 480]);
%!   assert (camera.intrinsic_matrix(:)', [k.fx 0 0 0 k.fy 0 k.cx k.cy 1], 1e-9);
%!   assert ([camera.depth_scale, camera.registered], [cases{c, 2}, false]);
%! end
%! rgbdClose (h);

## Open3D reads the export: read_pinhole_camera_intrinsic, read_image and
## create_from_depth_image give rgbdUvzToXyz's points with Y negated, within 0.01 mm.
%!test
%! python = "/usr/bin/python3";
%! [status, out] = system ([python " -c 'import open3d' 2>&1"]);
%! if (status != 0)
%!   printf ("skipped the Open3D read-back: python3-open3d is not installed (%s)\n", strtrim (out));
%!   return;
%! end
%! h = rgbdOpen (oni, struct ("repeat", false, "playback_speed", 0));
%! for scale = [1000 5000]
%!   out = fullfile (folder, sprintf ("open3d%d", scale));
%!   rgbdExport (oni, out, struct ("frames", [7 7], "depth_scale", scale, "streams", "depth"));
%!   points = fullfile (out, "points.txt");
%!   script = fullfile (out, "read.py");
%!   fid = fopen (script, "w");
%!   fprintf (fid, "import sys, numpy, open3d\n");
%!   fprintf (fid, "k = open3d.io.read_pinhole_camera_intrinsic(sys.argv[1] + '/camera_intrinsic.json')\n");
%!   fprintf (fid, "d = open3d.io.read_image(sys.argv[1] + '/depth/000001.png')\n");
%!   fprintf (fid, "c = open3d.geometry.PointCloud.create_from_depth_image(d, k, depth_scale=%d, depth_trunc=1e9)\n", scale);
%!   fprintf (fid, "numpy.savetxt(sys.argv[2], numpy.asarray(c.points) * 1000, fmt='%%.9g')\n");
%!   fclose (fid);
%!   [status, text] = system (sprintf ("%s '%s' '%s' '%s' 2>&1", python, script, out, points));
%!   assert (status, 0, text);
%!   theirs = load (points);
%!   [~, ~, ~, ~] = read_frames (h, 7, 7);
%!   [~, depth] = rgbdColor (h);
%!   xyz = double (rgbdUvzToXyz (h, depth));
%!   valid = (depth > 0)';                            # Open3D's order: row by row
%!   ours = reshape (permute (xyz, [3 2 1]), 3, []);
%!   ours = ours(:, valid(:))';
%!   ours(:, 2) = -ours(:, 2);
%!   assert (size (theirs), size (ours));
%!   assert (max (abs (theirs(:) - ours(:))) < 0.01, sprintf ("scale %d: %g mm apart", scale, max (abs (theirs(:) - ours(:)))));
%! end
%! rgbdClose (h);

## Handles as sources: a paced playback (the XML route) from where it stands, after a seek; a
## live sensor paced at 30 fps for a count of sets, registered, whose timestamps rise a frame
## period apart; the progress line of a long export, silenced by progress false.
%!test
%! h = rgbdOpen (xml);
%! rgbdSeek (h, 25);
%! out = fullfile (folder, "handle");
%! report = rgbdExport (h, out, struct ("streams", {{"image", "depth"}}));
%! assert ([report.frames, report.first], [6 25]);
%! assert (report.streams, {"rgb", "depth"});
%! assert (! exist (fullfile (out, "ir"), "dir") && ! exist (fullfile (out, "ir.txt"), "file"));
%! [rgb, ~, ~, ~] = read_frames (h, 30, 30);
%! assert (isequal (imread (fullfile (out, "rgb", "000006.png")), rgb{1}));
%! rgbdClose (h);
%! setenv ("RGBD_SIM_PACING", "paced");
%! rgbd_test_sensors (1);
%! unwind_protect
%!   live = rgbdOpen (struct ("depth_node", struct (), "image_node", struct ()));
%!   out = fullfile (folder, "live");
%!   [text, report] = evalc ('rgbdExport (live, out, struct ("frames", 75, "registered", true))');
%!   assert (report.frames, 75);
%!   assert (isempty (report.first));
%!   assert (! isempty (regexp (text, '\d+% \(\d+ of 75 frame sets\), \d+ sets/s', "once")), text);
%!   stamps = cellfun (@(l) str2double (l{1}), list_lines (fullfile (out, "depth.txt")));
%!   ## Frames a frame period apart: whole periods, as the sensor took them (a simulated sensor
%!   ## on a machine loaded beyond its cores may itself skip one).
%!   periods = diff (stamps) * 30;
%!   assert (all (periods > 0.5 & abs (periods - round (periods)) < 0.12), "depth timestamps in whole frame periods");
%!   assert (jsondecode (fileread (fullfile (out, "camera_intrinsic.json"))).registered);
%!   assert (rgbdSensorInfo (live).registration);
%!   [text, report] = evalc ('rgbdExport (live, out, struct ("frames", 75, "overwrite", true, "progress", false))');
%!   assert (isempty (text));
%!   rgbdClose (live);
%! unwind_protect_cleanup
%!   clear -f rgbd*
%!   setenv ("RGBD_SIM_PACING", "fast");
%!   rgbd_test_sensors (1);
%! end_unwind_protect

## Refusals, each before anything is written; overwrite replaces a longer export's files.
%!test
%! out = fullfile (folder, "again");
%! rgbdExport (oni, out, struct ("frames", [1 12]));
%! assert (rgbd_test_error (@() rgbdExport (oni, out)), "rgbd:fileExists");
%! rgbdExport (oni, out, struct ("frames", [1 5], "overwrite", true, "streams", "depth"));
%! assert (numel (dir (fullfile (out, "depth", "*.png"))), 5);
%! assert (! exist (fullfile (out, "rgb"), "dir") && ! exist (fullfile (out, "rgb.txt"), "file"));
%! blocker = fullfile (folder, "a_file");
%! fclose (fopen (blocker, "w"));
%! assert (rgbd_test_error (@() rgbdExport (oni, fullfile (blocker, "sub"))), "rgbd:cannotWrite");
%! assert (rgbd_test_error (@() rgbdExport (oni, blocker)), "rgbd:cannotWrite");
%! assert (rgbd_test_error (@() rgbdExport (oni, fullfile (folder, "far"), struct ("frames", [20 31]))), "rgbd:outOfRange");
%! assert (! exist (fullfile (folder, "far"), "dir"));
%! live = rgbdOpen (struct ("depth_node", struct ()));
%! assert (rgbd_test_error (@() rgbdExport (live, fullfile (folder, "no_ir"), struct ("streams", "ir"))), "rgbd:invalidOptions");
%! assert (rgbd_test_error (@() rgbdExport (live, fullfile (folder, "no_ir"), struct ("frames", [1 2]))), "rgbd:invalidOptions");
%! assert (rgbdSync (live));                          # the sensor goes on
%! rgbdClose (live);
%! assert (rgbd_test_error (@() rgbdExport (live, fullfile (folder, "closed"))), "rgbd:closedHandle");
%! assert (rgbd_test_error (@() rgbdExport (fullfile (folder, "missing.oni"), fullfile (folder, "m"))), "rgbd:badFile");

## A disk that fills: the error names the frame sets written; those are complete and listed, and
## no later file is left.
%!test
%! disk = fullfile (folder, "disk");
%! mkdir (disk);
%! [status, text] = system (sprintf ("mount -t tmpfs -o size=2m tmpfs '%s' 2>&1", disk));
%! if (status != 0)
%!   printf ("skipped the full-disk case: cannot mount a small file system here (%s)\n", strtrim (text));
%!   return;
%! end
%! unwind_protect
%!   out = fullfile (disk, "export");
%!   try
%!     rgbdExport (oni, out);
%!     error ("the export fitted");
%!   catch err
%!     assert (err.identifier, "rgbd:diskFull");
%!     written = str2double (regexp (err.message, '(\d+) of 30 frame sets', "tokens", "once"){1});
%!   end
%!   assert (written > 0 && written < 30, err.message);
%!   for s = {"rgb", "depth", "ir"}
%!     files = dir (fullfile (out, s{1}, "*"));
%!     files = files(! [files.isdir]);
%!     assert (numel (files), written);
%!     assert (numel (list_lines (fullfile (out, [s{1} ".txt"]))), written);
%!     image = imread (fullfile (out, s{1}, sprintf ("%06d.png", written)));
%!     assert (columns (image), 640);
%!   end
%! unwind_protect_cleanup
%!   system (sprintf ("umount '%s'", disk));
%! end_unwind_protect

%!test
%! confirm_recursive_rmdir (false, "local");
%! rmdir (folder, "s");
