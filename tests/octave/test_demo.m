% The demo as users run it: its pictures with a display (Octave's fltk, as on a desktop) and
% without, the graphics settings of the session left as they were (also when it fails), and a
% folder or file that cannot be written named in an rgbd:cannotWrite error.

% SPDX-License-Identifier: BSD-3-Clause

%!function state = graphics_state ()
%!  w = warning ("query", "Octave:gnuplot-graphics");
%!  state = {graphics_toolkit(), get(0, "defaultfigurevisible"), w.state, numel(get (0, "children"))};
%!endfunction

%!function assert_pictures (folder)
%!  for name = {"colour.png", "depth.png", "infrared.png", "depth_aligned.png", "point_cloud.png"}
%!    file = dir (fullfile (folder, name{1}));
%!    assert (numel (file) == 1 && file.bytes > 1000, "%s is missing or empty", name{1});
%!  end
%!endfunction

## How far, in pixels, the sphere's edges in the demo's aligned depth lie from its edges in the
## colour image, measured in the points the demo wrote (point_cloud.ply: the aligned depth's
## points, each with the colour of its pixel). Each point goes back to its pixel through the depth
## intrinsics; in rows 300 to 400 only the sphere is nearer than 3 m, and only it is orange.
%!function off = sphere_edge_offset (folder)
%!  [points, colours] = rgbd_read_point_cloud (fullfile (folder, "point_cloud.ply"));
%!  f = [320 240] ./ [0.56 0.42];   # the simulated sensor's focal lengths at 640x480
%!  u = round (points(:, 1) ./ points(:, 3) * f(1) + 320);
%!  v = round (240 - points(:, 2) ./ points(:, 3) * f(2));
%!  c = double (colours);
%!  near = points(:, 3) < 3000;
%!  orange = c(:, 1) > 1.4 * c(:, 2) & c(:, 2) > 1.4 * c(:, 3);
%!  off = 0;
%!  for row = 300:400
%!    here = v == row;
%!    by_depth = u(here & near);
%!    by_colour = u(here & orange);
%!    assert (! isempty (by_depth) && ! isempty (by_colour), "row %d holds no sphere", row);
%!    off = max ([off, abs(min (by_depth) - min (by_colour)), abs(max (by_depth) - max (by_colour))]);
%!  end
%!endfunction

%!function remove_folder (folder)
%!  confirm_recursive_rmdir (false, "local");
%!  if exist (folder, "dir"), rmdir (folder, "s"); end
%!endfunction

## In this session (no display under ./rgbd test), and the session's settings are kept.
%!test
%! out = tempname ();
%! unwind_protect
%!   before = graphics_state ();
%!   pictures = rgbd_demo ("recording", "", out);
%!   assert (graphics_state (), before);
%!   assert (numel (pictures), 5);
%!   assert_pictures (out);
%!   off = sphere_edge_offset (out);
%!   assert (off <= 1, "the aligned depth's sphere edges lie %d px off the colour image's", off);
%! unwind_protect_cleanup
%!   remove_folder (out);
%! end_unwind_protect

## With a display, where Octave's default toolkit is fltk (which prints only visible figures).
%!test
%! if isempty (file_in_path (getenv ("PATH"), "xvfb-run"))
%!   rgbd_test_skip ("the demo with a display: no display server to run it under (xvfb-run is missing)");
%!   return;
%! end
%! out = tempname ();
%! folders = unique ({fileparts(which ("rgbd_demo")), fileparts(which ("rgbd_sample_recording")), ...
%!                    fileparts(which ("rgbdOpen"))});
%! paths = sprintf (" --path '%s'", folders{:});
%! session = sprintf (["assert (strcmp (graphics_toolkit (), 'fltk'), graphics_toolkit ()); " ...
%!                     "v = get (0, 'defaultfigurevisible'); rgbd_demo ('recording', '', '%s'); " ...
%!                     "assert (strcmp (graphics_toolkit (), 'fltk') && strcmp (get (0, 'defaultfigurevisible'), v)); " ...
%!                     "assert (isempty (get (0, 'children'))); disp ('demo-with-display-ok');"], out);
%! unwind_protect
%!   [status, text] = system (sprintf ("xvfb-run -a octave-cli --no-history --no-init-file --quiet%s --eval \"%s\" 2>&1", ...
%!                                     paths, session));
%!   assert (status == 0 && ! isempty (strfind (text, "demo-with-display-ok")), text);
%!   assert_pictures (out);
%! unwind_protect_cleanup
%!   remove_folder (out);
%! end_unwind_protect

## In the POSIX locale (LANG unset, as for a "su -" user): gnuplot says nothing about characters
## it cannot convert, and the session's locale variables are as they were.
%!test
%! out = tempname ();
%! folders = unique ({fileparts(which ("rgbd_demo")), fileparts(which ("rgbd_sample_recording")), ...
%!                    fileparts(which ("rgbdOpen"))});
%! paths = sprintf (" --path '%s'", folders{:});
%! session = sprintf (["rgbd_demo ('recording', '', '%s'); " ...
%!                     "assert (isempty (getenv ('LC_CTYPE')) && isempty (getenv ('LC_ALL'))); disp ('demo-posix-ok');"], out);
%! unwind_protect
%!   [status, text] = system (sprintf ("env -u LANG -u LC_ALL -u LC_CTYPE -u LANGUAGE octave-cli --no-history --no-init-file --quiet%s --eval \"%s\" 2>&1", ...
%!                                     paths, session));
%!   assert (status == 0 && ! isempty (strfind (text, "demo-posix-ok")), text);
%!   assert (isempty (strfind (text, "iconv")), text);
%!   assert_pictures (out);
%! unwind_protect_cleanup
%!   remove_folder (out);
%! end_unwind_protect

## A picture that cannot be written: the error names it, and the settings and figures are as before.
%!test
%! out = tempname ();
%! unwind_protect
%!   mkdir (fullfile (out, "depth.png"));   # a folder where the picture goes
%!   before = graphics_state ();
%!   try
%!     rgbd_demo ("recording", "", out);
%!     error ("rgbd_demo wrote over a folder");
%!   catch err
%!     assert (err.identifier, "rgbd:cannotWrite");
%!     assert (! isempty (strfind (err.message, fullfile (out, "depth.png"))), err.message);
%!   end
%!   assert (graphics_state (), before);
%! unwind_protect_cleanup
%!   remove_folder (out);
%! end_unwind_protect

## A folder that cannot be made or written: named before any frame is read.
%!test
%! work = tempname ();
%! unwind_protect
%!   mkdir (work);
%!   in_the_way = fullfile (work, "a file");
%!   fclose (fopen (in_the_way, "w"));
%!   unwritable = fullfile (work, "read only");
%!   mkdir (unwritable);
%!   if getuid () == 0
%!     unwritable = "/proc";   # root writes any folder that a mode forbids, but not here
%!   else
%!     system (sprintf ("chmod 555 '%s'", unwritable));
%!   end
%!   for folder = {fullfile(in_the_way, "pictures"), unwritable}
%!     try
%!       rgbd_demo ("recording", "", folder{1});
%!       error ("rgbd_demo wrote into %s", folder{1});
%!     catch err
%!       assert (err.identifier, "rgbd:cannotWrite");
%!       assert (! isempty (strfind (err.message, folder{1})), err.message);
%!       assert (isempty (strfind (err.message, "frame")), err.message);
%!     end
%!   end
%! unwind_protect_cleanup
%!   system (sprintf ("chmod -R u+w '%s'", work));
%!   remove_folder (work);
%! end_unwind_protect
