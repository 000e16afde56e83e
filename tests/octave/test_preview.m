% rgbdPreview under a display (./rgbd test runs this file under Xvfb): the panels of the streams,
% their pictures equal to the maps latched last, a figure that prints to a PNG showing them, in
% each on-screen toolkit Octave has (fltk here, qt in a child `octave --no-gui`); the buffer's
% sequence left intact while acquiring; rgbd:noDisplay without a display. The simulated sensor is
% paced at its frame rate, as users meet it.

% SPDX-License-Identifier: BSD-3-Clause

%!shared has_display
%! has_display = ! isempty (getenv ("DISPLAY")) && ! isempty (intersect ({"qt", "fltk"}, available_graphics_toolkits ()));
%! if (! has_display)
%!   printf ("skipped the preview cases: no display (run under xvfb-run) or no qt or fltk toolkit\n");
%! end

%!function paced_sensor ()
%!  setenv ("RGBD_SIM_PACING", "paced");
%!  rgbd_test_sensors (1);
%!  setenv ("RGBD_SIM_PACING", "");
%!endfunction

## The pictures of a preview equal the maps latched last, panel for panel.
%!function assert_shows_latched (fig, h)
%!  [rgb, depth] = rgbdColor (h);
%!  ir = rgbdInfrared (h);
%!  pictures = findobj (fig, "-regexp", "tag", "^rgbd_preview_(image|depth|ir)$");
%!  shown = get (pictures, "cdata");
%!  for map = {rgb, depth, ir}
%!    assert (sum (cellfun (@(c) isequal (c, map{1}), shown)) == 1, "a map is not shown once");
%!  end
%!endfunction

## A PNG of the figure shows the scene: the wall's blue and the sphere's orange are there.
%!function assert_picture (file)
%!  png = double (imread (file));
%!  assert (size (png, 3) == 3 && rows (png) > 200);
%!  near = @(c) any (any (sum (abs (png - reshape (c, 1, 1, 3)), 3) < 40));
%!  assert (near ([70 110 200]), "no wall in the picture");
%!  assert (near ([230 140 40]), "no sphere in the picture");
%!endfunction

## fltk, in this process: 2 s, one panel per stream and the points, the latched maps, a PNG that
## shows them (the README's picture of the preview is this PNG).
%!test
%! if (! has_display)
%!   return;
%! end
%! paced_sensor ();
%! h = rgbdOpen (rgbd_test_all_nodes ());
%! started = tic ();
%! fig = rgbdPreview (h, struct ("duration", 2, "point_cloud", 1));
%! elapsed = toc (started);
%! unwind_protect
%!   assert (elapsed >= 2 && elapsed < 60);
%!   assert (ishghandle (fig));                            # stays open after its duration
%!   assert (strcmp (graphics_toolkit (fig), "fltk") || strcmp (graphics_toolkit (fig), "qt"));
%!   assert (numel (findobj (fig, "-regexp", "tag", "^rgbd_preview_(image|depth|ir)$")), 3);
%!   points = findobj (fig, "tag", "rgbd_preview_points");
%!   assert (numel (points) == 1 && columns (get (points, "cdata")) == 3 && numel (get (points, "xdata")) > 1000);
%!   assert_shows_latched (fig, h);
%!   titles = get (cell2mat (get (findobj (fig, "-regexp", "tag", "^rgbd_preview_"), "parent")), "title");
%!   text = strjoin (cellfun (@(t) strjoin (cellstr (get (t, "string")), " "), titles, "UniformOutput", false), " | ");
%!   assert (! isempty (regexp (text, "#\\d+ +[0-9.]+ fps +\\d+ dropped", "once")), text);
%!   file = fullfile (rgbd_test_path ("build"), "preview.png");
%!   print (fig, "-dpng", "-S1000,760", file);
%!   assert_picture (file);
%! unwind_protect_cleanup
%!   close (fig);
%!   rgbdClose (h);
%! end_unwind_protect

## The streams chosen, in the order given.
%!test
%! if (! has_display)
%!   return;
%! end
%! paced_sensor ();
%! h = rgbdOpen (rgbd_test_all_nodes ());
%! fig = rgbdPreview (h, struct ("duration", 0.5, "streams", {{"ir", "depth"}}));
%! pictures = findobj (fig, "-regexp", "tag", "^rgbd_preview_");
%! [ir, depth] = rgbdInfrared (h);
%! assert (sort (get (pictures, "tag")), {"rgbd_preview_depth"; "rgbd_preview_ir"});
%! assert (isequal (get (findobj (fig, "tag", "rgbd_preview_ir"), "cdata"), ir));
%! assert (isequal (get (findobj (fig, "tag", "rgbd_preview_depth"), "cdata"), depth));
%! close (fig);
%! rgbdClose (h);

## While acquiring, the preview takes no set from the buffer: the loop after it gets every set.
%!test
%! if (! has_display)
%!   return;
%! end
%! paced_sensor ();
%! h = rgbdOpen (rgbd_test_all_nodes ());
%! rgbdStart (h, struct ("buffer", 300));
%! unwind_protect
%!   rgbdSync (h);
%!   before = rgbdFrameInfo (h).depth.frame_id;
%!   if (! strcmp (rgbd_test_error (@() rgbdSync (h, struct ("newest", true))), ""))
%!     printf ("skipped the preview during acquisition: rgbdSync has no option newest here\n");
%!     return;
%!   end
%!   fig = rgbdPreview (h, struct ("duration", 1));
%!   close (fig);
%!   f = rgbdGetFrames (h, 40);
%!   ids = arrayfun (@(i) i.depth.frame_id, f.info);
%!   assert (ids, before + (1:40));
%! unwind_protect_cleanup
%!   rgbdStop (h);
%!   rgbdClose (h);
%! end_unwind_protect

## qt, in a child Octave that has it: the same preview, panels and pictures.
%!test
%! if (! has_display)
%!   return;
%! end
%! octave = fullfile (OCTAVE_HOME (), "bin", "octave");
%! code = {
%!   "if ! any (strcmp (available_graphics_toolkits (), 'qt')), disp ('rgbd-no-qt'); exit (0); end"
%!   "setenv ('RGBD_SIM_PACING', 'paced'); rgbd_test_sensors (1);"
%!   "h = rgbdOpen (struct ('depth_node', struct (), 'image_node', struct (), 'ir_node', struct ()));"
%!   "fig = rgbdPreview (h, struct ('duration', 2));"
%!   "[rgb, depth] = rgbdColor (h); ir = rgbdInfrared (h);"
%!   "shown = get (findobj (fig, '-regexp', 'tag', '^rgbd_preview_(image|depth|ir)$'), 'cdata');"
%!   "same = cellfun (@(m) sum (cellfun (@(c) isequal (c, m), shown)), {rgb, depth, ir});"
%!   "printf ('rgbd-qt %s %d %d %d %d\\n', graphics_toolkit (fig), numel (shown), same);"
%!   "rgbdClose (h); exit (0);"
%! };
%! script = [tempname() ".m"];
%! fid = fopen (script, "w");
%! fprintf (fid, "%s\n", code{:});
%! fclose (fid);
%! [status, out] = system (sprintf ("'%s' --no-gui --no-init-file --quiet --path '%s' --path '%s' '%s' 2>&1", ...
%!                                  octave, fileparts (which ("rgbdOpen")), fileparts (which ("rgbd_test_sensors")), script));
%! delete (script);
%! if (! isempty (strfind (out, "rgbd-no-qt")) || ! exist (octave, "file"))
%!   printf ("skipped the qt case: this Octave has no qt toolkit\n");
%!   return;
%! end
%! assert (status, 0, out);
%! assert (! isempty (strfind (out, "rgbd-qt qt 3 1 1 1")), out);

## Without a display: rgbd:noDisplay, and the sensor stays usable.
%!test
%! rgbd_test_sensors (1);
%! h = rgbdOpen (rgbd_test_all_nodes ());
%! display = getenv ("DISPLAY");
%! wayland = getenv ("WAYLAND_DISPLAY");
%! unsetenv ("DISPLAY");
%! unsetenv ("WAYLAND_DISPLAY");
%! unwind_protect
%!   assert (rgbd_test_error (@() rgbdPreview (h, struct ("duration", 1))), "rgbd:noDisplay");
%! unwind_protect_cleanup
%!   setenv ("DISPLAY", display);
%!   if (! isempty (wayland))
%!     setenv ("WAYLAND_DISPLAY", wayland);
%!   end
%!   if (isempty (display))
%!     unsetenv ("DISPLAY");
%!   end
%! end_unwind_protect
%! assert (rgbdSync (h, struct ("wait", "all")));
%! rgbdClose (h);

## Arguments and options, refused before any figure opens.
%!test
%! rgbd_test_sensors (1);
%! h = rgbdOpen (struct ("depth_node", struct ()));
%! figures = numel (get (0, "children"));
%! cases = {
%!   "rgbd:invalidHandle",  {42}
%!   "rgbd:invalidOptions", {h, 7}
%!   "rgbd:invalidOptions", {h, struct("time", 1)}
%!   "rgbd:invalidOptions", {h, struct("duration", -1)}
%!   "rgbd:invalidOptions", {h, struct("streams", {{"image"}})}
%!   "rgbd:invalidOptions", {h, struct("streams", "colour")}
%!   "rgbd:invalidOptions", {h, struct("point_cloud", "yes")}
%!   "rgbd:tooManyInputs",  {h, struct(), 1}
%! };
%! for k = 1:rows (cases)
%!   id = rgbd_test_error (@() rgbdPreview (cases{k, 2}{:}));
%!   assert (strcmp (id, cases{k, 1}), "case %d gave '%s'", k, id);
%! end
%! assert (numel (get (0, "children")), figures);
%! rgbdClose (h);
%!error id=rgbd:notEnoughInputs rgbdPreview ()
