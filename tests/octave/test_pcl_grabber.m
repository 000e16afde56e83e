% Recordings of the toolbox opened with the Point Cloud Library's ONIGrabber (its test program
% pcl_oni_read, built where libpcl-dev is installed): the grabber finds the depth node's
% properties in every file, and its frame IDs, points, colours and intensities are the toolbox's.

% SPDX-License-Identifier: BSD-3-Clause

%!function program = pcl_reader ()
%!  program = fullfile (rgbd_test_path ("build"), "bin", "pcl_oni_read");
%!  if ! exist (program, "file")
%!    program = "";
%!    printf ("skipped: %s\n", "pcl_oni_read is not built (libpcl-dev is not installed)");
%!  end
%!endfunction

## What the grabber delivered for the first `frames` frames of the file: depth frames (frame ID,
## timestamp) and clouds by kind (1 points, 2 coloured points, 3 points with intensity), each with
## the timestamp of its depth frame and its points as rows x columns x values.
%!function [frames, clouds] = pcl_read (program, oni, n)
%!  out = [tempname() ".bin"];
%!  cleanup = onCleanup (@() unlink (out));
%!  # No simulated sensor: the grabber's context plays the file alone.
%!  [status, text] = system (sprintf ("RGBD_SIM_SENSORS=0 '%s' '%s' '%s' %d 2>&1", program, oni, out, n));
%!  assert (status == 0, "pcl_oni_read of %s: %s", oni, text);
%!  fid = fopen (out, "r");
%!  frames = zeros (0, 2);
%!  clouds = struct ("kind", {}, "stamp", {}, "values", {});
%!  while true
%!    head = fread (fid, 4, "uint32=>double");
%!    if numel (head) < 4, break; end
%!    stamp = fread (fid, 1, "uint64=>double");
%!    if head(1) == 0
%!      frames(end+1, :) = [head(2) stamp];
%!      continue;
%!    end
%!    width = [3 6 4](head(1));
%!    values = fread (fid, width * head(3) * head(4), "single=>single");
%!    clouds(end+1) = struct ("kind", head(1), "stamp", stamp, ...
%!                            "values", permute (reshape (values, width, head(3), head(4)), [3 2 1]));
%!  end
%!  fclose (fid);
%!endfunction

## The toolbox's first n frames of the same file (or all it holds), in order.
%!function frames = toolbox_read (oni, n)
%!  h = rgbdOpen (oni, struct ("repeat", false, "playback_speed", 0));
%!  cleanup = onCleanup (@() rgbdClose (h));
%!  for k = 1:n
%!    if ! rgbdSync (h, struct ("wait", "all"))
%!      break;
%!    end
%!    info = rgbdFrameInfo (h);
%!    f = struct ("id", info.depth.frame_id, "stamp", round (info.depth.timestamp * 1e6));
%!    if h.has_image_node
%!      [f.rgb, f.depth] = rgbdColor (h);
%!    end
%!    if h.has_ir_node
%!      [f.ir, f.depth] = rgbdInfrared (h);
%!    end
%!    f.xyz = rgbdUvzToXyz (h, f.depth);
%!    frames(k) = f;
%!  end
%!endfunction

## The toolbox frame whose `field` equals `values` where `mask` is true, or 0.
%!function k = frame_holding (frames, field, values, mask)
%!  k = 0;
%!  mask = repmat (mask, [1 1 size(values, 3)]);
%!  for j = 1:numel (frames)
%!    mine = double (frames(j).(field));
%!    if isequal (size (mine), size (values)) && max (abs (values(mask) - mine(mask))) < 0.01
%!      k = j;
%!      return;
%!    end
%!  end
%!endfunction

## Compares what the grabber gave with the toolbox's frames; empty when they agree, else what differs.
## The grabber's depth frames carry the toolbox's frame IDs and timestamps. Its clouds carry no
## frame of their own, and a coloured or IR cloud pairs a depth frame with whichever colour or IR
## frame its synchronizer found: each cloud's depth is found among the toolbox's frames, and so
## are its colours or intensities.
%!function problem = compare (pcl_frames, clouds, frames)
%!  problem = "";
%!  ## Read frame by frame, the grabber gives the file's frames in order (it starts where its
%!  ## player stands after opening the file; its device thread passes over a frame that comes
%!  ## while it is still busy with the one before, as on a busy machine).
%!  ids = [frames.id];
%!  [known, k] = ismember (pcl_frames(:, 1)', ids);
%!  if isempty (pcl_frames) || ! all (known) || ! isequal (pcl_frames(:, 2)', [frames(k).stamp]) || any (diff (k) < 1)
%!    problem = sprintf ("depth frames %s, the toolbox's %s", mat2str (pcl_frames), mat2str ([ids' [frames.stamp]']));
%!    return;
%!  end
%!  for c = clouds
%!    # PCL's axes: metres, y down.
%!    z = double (c.values(:, :, 3)) * 1000;
%!    z(isnan (z)) = 0;   # no depth
%!    k = frame_holding (frames, "depth", z, true (size (z)));
%!    if k == 0, problem = sprintf ("a cloud of kind %d holds the depth of no frame", c.kind); return; end
%!    f = frames(k);
%!    valid = f.depth > 0;
%!    switch c.kind
%!      case 1
%!        # ZPD and ZPPS from the file give the grabber the focal length the toolbox uses.
%!        xy = double (c.values(:, :, 1:2)) .* reshape ([1000 -1000], 1, 1, 2);
%!        off = abs (xy - double (f.xyz(:, :, 1:2)));
%!        off = max (off(repmat (valid, [1 1 2])));
%!        if ! (off < 0.05), problem = sprintf ("frame %d: points %g mm off the toolbox's", f.id, off); return; end
%!      case 2
%!        # The grabber spreads coloured points with a colour focal length of its own (525 px at
%!        # 640 columns) that no file sets: their depth and colour are compared, not X and Y.
%!        if frame_holding (frames, "rgb", double (c.values(:, :, 4:6)), valid) == 0
%!          problem = "a coloured cloud holds the colours of no frame";
%!          return;
%!        end
%!      case 3
%!        if frame_holding (frames, "ir", double (c.values(:, :, 4)), valid) == 0
%!          problem = "a cloud with intensities holds those of no frame";
%!          return;
%!        end
%!    end
%!  end
%!endfunction

## The bundled recording (depth, colour, IR at 640x480), and files rgbdRecord makes of depth
## with colour at 320x240 and of depth with IR at 640x480: the grabber opens each, and every
## kind of cloud it offers holds the toolbox's values.
%!test
%! program = pcl_reader ();
%! if isempty (program), return; end
%! rgbd_test_sensors (1);
%! folder = tempname ();
%! mkdir (folder);
%! cleanup = onCleanup (@() confirm_recursive_rmdir (false, "local") || rmdir (folder, "s"));
%! bundled = regexprep (rgbd_test_path ("recording"), '\.xml$', '.oni');
%! files = {bundled, [0 1 2]};
%! for take = {{"colour_qvga.oni", struct("depth_node", struct("width", 320, "height", 240), ...
%!                                        "image_node", struct("width", 320, "height", 240))}, ...
%!             {"ir_vga.oni", struct("depth_node", struct(), "ir_node", struct())}}
%!   [name, cfg] = take{1}{:};
%!   file = fullfile (folder, name);
%!   h = rgbdOpen (cfg);
%!   rgbdRecord (h, file);
%!   for k = 1:4, rgbdSync (h, struct ("wait", "all")); end
%!   rgbdRecord (h);
%!   rgbdClose (h);
%!   files(end+1, :) = {file, []};
%! end
%! for k = 1:rows (files)
%!   [pcl_frames, clouds] = pcl_read (program, files{k, 1}, 3);
%!   kinds = unique ([clouds.kind]);
%!   assert (any (kinds == 1), "%s: no points", files{k, 1});
%!   # The grabber reads up to 8 frames per cloud it is asked for until each kind came (on a busy
%!   # machine its synchronizer may pair the first colour frames late).
%!   problem = compare (pcl_frames, clouds, toolbox_read (files{k, 1}, 8 * 3));
%!   assert (isempty (problem), "%s: %s", files{k, 1}, problem);
%!   printf ("%s: clouds of kinds %s agree\n", files{k, 1}, mat2str (kinds));
%! end
