% Every function that writes files takes a name as only a name: brackets, quotes, $, backticks,
% $(...), spaces, wildcards and non-ASCII characters work, no command in a name runs, and nothing
% but the asked-for file is left. rgbdWritePointCloud replaces only regular files, leaves no
% temporary behind, writes no non-finite point and takes nothing from the user's random numbers.

% SPDX-License-Identifier: BSD-3-Clause

%!shared folder, names, xyz, rgb
%! rgbd_test_sensors (1);
%! folder = tempname ();
%! mkdir (folder);
%! ## Each name is one the file system accepts; the commands in them would create "ran".
%! names = {"br[1].x", "q'uote.x", "dq\"uote.x", "$HOME.x", "`touch ran`.x", "$(touch ran).x", ...
%!          "sp ace.x", "na\xc3\xafve \xe2\x82\xac.x", "*.x", "?.x", "-n.x", "~.x", "back\\slash.x", ...
%!          sprintf("new\nline.x"), "semi;colon&amp|.x", "{a,b}.x", "!bang.x", "%s%d.x"};
%! h = rgbdOpen (struct ("depth_node", struct ("width", 320, "height", 240), ...
%!                       "image_node", struct ("width", 320, "height", 240)));
%! rgbdSync (h, struct ("adjust_view_point", true));
%! [rgb, depth] = rgbdColor (h);
%! xyz = rgbdUvzToXyz (h, depth);
%! rgbdClose (h);

## The names in folder, without "." and "..", sorted (readdir: dir takes a pattern).
%!function listed = listing (folder)
%!  [listed, err, message] = readdir (folder);
%!  assert (err, 0, message);
%!  listed = sort (setdiff (listed.', {".", ".."}));
%!endfunction

%!function wipe (folder)
%!  for name = listing (folder)
%!    [info, err] = lstat (fullfile (folder, name{1}));
%!    if (! err && S_ISDIR (info.mode))
%!      confirm_recursive_rmdir (false, "local");
%!      rmdir (fullfile (folder, name{1}), "s");
%!    else
%!      unlink (fullfile (folder, name{1}));
%!    end
%!  end
%!endfunction

%!function assert_no_command_ran (folder)
%!  assert (! exist (fullfile (folder, "ran"), "file") && ! exist (fullfile (pwd, "ran"), "file"), ...
%!          "a command in a file name ran");
%!endfunction

%!function [p, c] = usable_points (xyz, rgb)
%!  p = reshape (permute (double (single (xyz)), [3 2 1]), 3, []).';
%!  c = reshape (permute (rgb, [3 2 1]), 3, []).';
%!  keep = p(:, 3) != 0 & all (isfinite (p), 2);
%!  p = p(keep, :);
%!  c = c(keep, :);
%!endfunction

## rgbdWritePointCloud: every name, both formats, then the same names replaced with overwrite.
%!test
%! wipe (folder);
%! [p, c] = usable_points (xyz, rgb);
%! written = {};
%! for k = 1:numel (names)
%!   for extension = {".ply", ".pcd"}
%!     file = fullfile (folder, [names{k} extension{1}]);
%!     rgbdWritePointCloud (file, xyz, rgb);
%!     rgbdWritePointCloud (file, xyz, rgb, struct ("overwrite", true));
%!     [got_p, got_c] = rgbd_read_point_cloud (file);
%!     assert (isequal (got_p, p) && isequal (got_c, c), "%s read back", file);
%!     written{end + 1} = [names{k} extension{1}];
%!   end
%! end
%! assert (listing (folder), sort (written));
%! assert_no_command_ran (folder);

## What is not a regular file is refused with cannotWrite, with overwrite too, and is left as it
## was; a symbolic link to a regular file is replaced through (the link stays a link).
%!test
%! wipe (folder);
%! mkfifo (fullfile (folder, "fifo.ply"), 600);
%! symlink (fullfile (folder, "nothing"), fullfile (folder, "dangling.ply"));
%! mkdir (fullfile (folder, "folder.ply"));
%! symlink (fullfile (folder, "folder.ply"), fullfile (folder, "to_folder.ply"));
%! refused = {"fifo.ply", "dangling.ply", "folder.ply", "to_folder.ply"};
%! [~, user] = system ("id -u");
%! if (str2double (user) == 0 && system (sprintf ("mknod '%s' c 1 3", fullfile (folder, "device.ply"))) == 0)
%!   refused{end + 1} = "device.ply";
%! else
%!   warning ("test_file_names: not root: the device node case is skipped");
%! end
%! before = cellfun (@(name) lstat (fullfile (folder, name)), refused, "UniformOutput", false);
%! for k = 1:numel (refused)
%!   for options = {struct(), struct("overwrite", true)}
%!     try
%!       rgbdWritePointCloud (fullfile (folder, refused{k}), xyz, options{1});
%!       error ("%s was written", refused{k});
%!     catch err
%!       assert (strcmp (err.identifier, "rgbd:cannotWrite"), "%s: %s", refused{k}, err.message);
%!     end
%!   end
%! end
%! after = cellfun (@(name) lstat (fullfile (folder, name)), refused, "UniformOutput", false);
%! assert (isequal (cellfun (@(s) [s.mode s.ino], before, "UniformOutput", false), ...
%!                  cellfun (@(s) [s.mode s.ino], after, "UniformOutput", false)));
%! assert (listing (folder), sort ([refused, {}]));
%! rgbdWritePointCloud (fullfile (folder, "real.ply"), xyz(1, 1:3, :));
%! symlink (fullfile (folder, "real.ply"), fullfile (folder, "link.ply"));
%! try
%!   rgbdWritePointCloud (fullfile (folder, "link.ply"), xyz);
%!   error ("a linked file was replaced without overwrite");
%! catch err
%!   assert (err.identifier, "rgbd:fileExists");
%! end
%! rgbdWritePointCloud (fullfile (folder, "link.ply"), xyz, rgb, struct ("overwrite", true));
%! [~, err] = readlink (fullfile (folder, "link.ply"));
%! assert (err, 0);
%! [p, c] = usable_points (xyz, rgb);
%! [got_p, got_c] = rgbd_read_point_cloud (fullfile (folder, "real.ply"));
%! assert (isequal (got_p, p) && isequal (got_c, c));
%! assert (listing (folder), sort ([refused, {"link.ply", "real.ply"}]));

## Non-finite coordinates (given, or made by the conversion of large doubles to single) never
## reach a file; an organized cloud marks such a pixel with NaN in x, y and z, and writes no Inf.
%!test
%! wipe (folder);
%! list = [1 2 3; Inf 1 1; 1 -Inf 1; 1 1 Inf; NaN 1 1; 1 NaN 1; 1 1 NaN; 1e39 1 1; 1 1 -1e39; 4 5 6; 7 8 0];
%! for file = {"list.ply", "list.pcd"}
%!   for format = {"binary", "ascii"}
%!     rgbdWritePointCloud (fullfile (folder, file{1}), list, struct ("format", format{1}, "overwrite", true));
%!     assert (isequal (rgbd_read_point_cloud (fullfile (folder, file{1})), [1 2 3; 4 5 6]), "%s %s", file{1}, format{1});
%!     rgbdWritePointCloud (fullfile (folder, file{1}), single (list), struct ("format", format{1}, "overwrite", true));
%!     assert (rgbd_read_point_cloud (fullfile (folder, file{1})), [1 2 3; 4 5 6]);
%!   end
%! end
%! map = reshape (list(1:10, :), 2, 5, 3);
%! for format = {"binary", "ascii"}
%!   rgbdWritePointCloud (fullfile (folder, "map.pcd"), map, ...
%!                        struct ("organized", true, "format", format{1}, "overwrite", true));
%!   [p, ~, layout] = rgbd_read_point_cloud (fullfile (folder, "map.pcd"));
%!   assert (layout, [2 5]);
%!   assert (! any (isinf (p(:))));
%!   good = all (isfinite (reshape (permute (single (map), [3 2 1]), 3, [])), 1).';
%!   assert (isequal (isnan (p), repmat (! good, 1, 3)) && isequal (p(good, :), [1 2 3; 4 5 6]));
%! end

## No temporary is left by a write that fails on the way (a file-size limit), nor by a refusal;
## the call takes nothing from the user's random-number stream.
%!test
%! wipe (folder);
%! state = rand ("state");
%! rgbdWritePointCloud (fullfile (folder, "a.ply"), xyz, rgb);
%! assert (isequal (rand ("state"), state), "the call used the random-number stream");
%! try
%!   rgbdWritePointCloud (fullfile (folder, "a.ply"), xyz);
%! catch
%! end
%! toolbox = fileparts (which ("rgbdWritePointCloud"));
%! limited = fullfile (folder, "limited.ply");
%! script = sprintf (["addpath ('%s'); try; rgbdWritePointCloud ('%s', rand (100, 100, 3)); " ...
%!                    "catch err; disp (err.identifier); end"], toolbox, limited);
%! [status, text] = system (sprintf ("ulimit -f 8; trap '' XFSZ; octave-cli --no-init-file --quiet --eval \"%s\" 2>&1", script));
%! assert (status, 0, text);
%! assert (any (strfind (text, "rgbd:cannotWrite")), text);
%! assert (listing (folder), {"a.ply"});

## Two sessions with the same random-number state write into one folder at the same moment, one
## of them the same files as the other: every file is written once and is complete, the second
## writer of a name is told rgbd:fileExists, and no temporary is left.
%!test
%! wipe (folder);
%! toolbox = fileparts (which ("rgbdWritePointCloud"));
%! script = fullfile (folder, "writer.m");
%! fid = fopen (script, "w");
%! fprintf (fid, "%s\n", "addpath (getenv ('RGBD_TOOLBOX')); rand ('state', 7); taken = 0;", ...
%!          "for k = 1:100", "  try", ...
%!          "    rgbdWritePointCloud (fullfile (getenv ('RGBD_OUT'), sprintf ('%d.ply', k)), rand (2000, 3) + 1);", ...
%!          "  catch err", "    assert (strcmp (err.identifier, 'rgbd:fileExists'), err.message); taken = taken + 1;", ...
%!          "  end", "end", "printf ('taken %d\\n', taken);");
%! fclose (fid);
%! out = fullfile (folder, "out");
%! mkdir (out);
%! setenv ("RGBD_TOOLBOX", toolbox);
%! setenv ("RGBD_OUT", out);
%! run = sprintf ("octave-cli --no-init-file --quiet '%s' 2>&1", script);
%! [status, text] = system (sprintf ("(%s) > '%s' & (%s) > '%s'; wait", run, fullfile (folder, "a.txt"), ...
%!                                   run, fullfile (folder, "b.txt")));
%! unsetenv ("RGBD_TOOLBOX");
%! unsetenv ("RGBD_OUT");
%! texts = {fileread(fullfile (folder, "a.txt")), fileread(fullfile (folder, "b.txt"))};
%! taken = cellfun (@(t) sscanf (t(strfind (t, "taken"):end), "taken %d"), texts, "UniformOutput", false);
%! assert (status == 0 && all (! cellfun (@isempty, taken)), [texts{:}]);
%! assert (taken{1} + taken{2}, 100);
%! assert (listing (out), sort (arrayfun (@(k) sprintf ("%d.ply", k), 1:100, "UniformOutput", false)));
%! for k = 1:100
%!   assert (rows (rgbd_read_point_cloud (fullfile (out, sprintf ("%d.ply", k)))), 2000);
%! end

## rgbdRecord and rgbdRepairRecording: the names as recording paths and as the repaired copy's.
%!test
%! wipe (folder);
%! h = rgbdOpen (struct ("depth_node", struct ("width", 320, "height", 240)));
%! unwind_protect
%!   for k = 1:numel (names)
%!     rgbdRecord (h, fullfile (folder, [names{k} ".oni"]));
%!     rgbdSync (h);
%!     rgbdSync (h);
%!     rgbdRecord (h);
%!   end
%! unwind_protect_cleanup
%!   rgbdClose (h);
%! end_unwind_protect
%! for k = 1:numel (names)
%!   file = fullfile (folder, [names{k} ".oni"]);
%!   played = rgbdOpen (file, struct ("repeat", 0, "playback_speed", 0));
%!   assert (rgbdSync (played));
%!   rgbdClose (played);
%!   report = rgbdRepairRecording (file, fullfile (folder, [names{k} "_copy.oni"]));
%!   assert (report.file, fullfile (folder, [names{k} "_copy.oni"]));
%! end
%! assert (listing (folder), sort ([strcat(names, ".oni"), strcat(names, "_copy.oni")]));
%! assert_no_command_ran (folder);

## The demo's out_dir: one name with every kind of character above.
%!test
%! wipe (folder);
%! out = fullfile (folder, "o'u\"t $(touch ran) `touch ran` [1] *?~ \xc3\xbc");
%! pictures = rgbd_demo ("recording", "", out);
%! for k = 1:numel (pictures)
%!   assert (exist (pictures{k}, "file") == 2, pictures{k});
%!   assert (strncmp (pictures{k}, out, numel (out)), pictures{k});
%! end
%! shown = cellfun (@(p) p(numel (out) + 2:end), pictures, "UniformOutput", false);
%! assert (listing (out), sort ([shown, {"point_cloud.ply"}]));
%! assert_no_command_ran (folder);

## The toolbox folder itself under such a name: the simulated sensor's module list is written
## there and the sensor opens, in a session of its own that finds the folder through the
## environment (no name in a command line).
%!test
%! wipe (folder);
%! toolbox = fileparts (which ("rgbd_simulated_sensor"));
%! moved = fullfile (folder, "t'o\"o $(touch ran) `touch ran` [1] *? \xc3\xbc");
%! quote = @(path) ["'" strrep(path, "'", "'\\''") "'"];
%! assert (system (["cp -a " quote(toolbox) " " quote(moved)]), 0);
%! unlink (fullfile (moved, "simulated_sensor", "var", "lib", "ni", "modules.xml"));
%! script = fullfile (folder, "open_there.m");
%! fid = fopen (script, "w");
%! fprintf (fid, "%s\n", "addpath (getenv ('RGBD_MOVED'));", "rgbd_simulated_sensor (1);", ...
%!          "h = rgbdOpen (struct ('depth_node', struct ()));", "assert (rgbdSync (h));", ...
%!          "rgbdClose (h); disp ('opened');");
%! fclose (fid);
%! setenv ("RGBD_MOVED", moved);
%! [status, text] = system (sprintf ("cd '%s' && octave-cli --no-init-file --quiet open_there.m 2>&1", folder));
%! unsetenv ("RGBD_MOVED");
%! assert (status == 0 && any (strfind (text, "opened")), text);
%! assert (exist (fullfile (moved, "simulated_sensor", "var", "lib", "ni", "modules.xml"), "file") == 2);
%! assert_no_command_ran (folder);

%!test
%! confirm_recursive_rmdir (false, "local");
%! rmdir (folder, "s");
