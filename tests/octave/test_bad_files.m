% Files and paths from outside: what is not a regular file, paths with a NUL, damaged recordings and
% XML files that ask for nodes no module offers. Each is refused or reported without harm, and a
% sensor that was open before keeps delivering.

% SPDX-License-Identifier: BSD-3-Clause

%!function [bytes, recs] = read_recording (file)
%!  ## The file's bytes and one row per record: offset (from 0), type, fields size, payload size.
%!  fid = fopen (file, "r");
%!  bytes = fread (fid, Inf, "uint8=>uint8");
%!  fclose (fid);
%!  recs = zeros (0, 4);
%!  pos = 24;
%!  while (pos + 28 <= numel (bytes))
%!    h = double (typecast (bytes(pos+1:pos+20), "uint32"));
%!    recs(end+1, :) = [pos h(2) h(4) h(5)];
%!    pos += h(4) + h(5);
%!  endwhile
%!endfunction

%!function xml = write_xml (dir, name, recording)
%!  xml = rgbd_test_recording_xml (fullfile (dir, [name ".xml"]), recording);
%!endfunction

%!function xml = write_recording (dir, name, bytes)
%!  oni = fullfile (dir, [name ".oni"]);
%!  fid = fopen (oni, "w");
%!  fwrite (fid, bytes, "uint8");
%!  fclose (fid);
%!  xml = write_xml (dir, name, oni);
%!endfunction

%!function b = put32 (b, offset, value)
%!  b(offset+1:offset+4) = typecast (uint32 (value), "uint8");
%!endfunction

%!function [id, msg] = open_error (path)
%!  [id, msg] = rgbd_test_error (@() rgbdClose (rgbdOpen (path)));
%!endfunction

%!function n = open_descriptors ()
%!  n = numel (readdir ("/proc/self/fd"));
%!endfunction

%!function b = setfield_byte (b, offset, value)
%!  b(offset+1) = value;
%!endfunction

%!shared dir, good, recs
%! rgbd_test_sensors (1);
%! dir = tempname ();
%! mkdir (dir);
%! named = regexp (fileread (rgbd_test_path ("recording")), 'file="([^"]+)"', "tokens", "once");
%! [good, recs] = read_recording (named{1});


## Fault 3, 4, 5: what is not a regular file, as the XML path or as the recording an XML file names,
## is refused before OpenNI sees it (a pipe used to block for good, a directory to run out of memory),
## and so is a path with a NUL (it used to open the file named by its first part).
%!test
%! fifo = fullfile (dir, "pipe");
%! assert (mkfifo (fifo, 600), 0);
%! cases = {dir, "is a directory"; fifo, "is a named pipe"; "/dev/null", "is a device"};
%! for k = 1:rows (cases)
%!   [id, msg] = open_error (cases{k, 1});
%!   assert (id, "rgbd:badFile");
%!   assert (! isempty (strfind (msg, ["XML file '" cases{k, 1} "' " cases{k, 2}])), msg);
%!   [id, msg] = open_error (write_xml (dir, sprintf ("names_%d", k), cases{k, 1}));
%!   assert (id, "rgbd:badFile");
%!   assert (! isempty (strfind (msg, ["recording '" cases{k, 1} "' " cases{k, 2}])), msg);
%! end
%! [id, msg] = open_error ([rgbd_test_path("recording") char(0) "x"]);
%! assert (id, "rgbd:badFile");
%! assert (! isempty (strfind (msg, "NUL")), msg);

## Fault 4: refusing a directory leaves no descriptor and no memory behind.
%!testif ; exist ("heap_in_use") == 3   # the heap probe comes with the build, not the package
%! open_error (dir);
%! fds = open_descriptors ();
%! heap = heap_in_use ();
%! for k = 1:20
%!   open_error (dir);
%! end
%! assert (open_descriptors (), fds);
%! assert ((heap_in_use () - heap) / 20 < 1000);

## A recording that does not exist keeps OpenNI's message and a handle that is not initialised.
%!test
%! missing = fullfile (dir, "none.oni");
%! out = evalc ("h = rgbdOpen (write_xml (dir, 'missing', missing));");
%! assert (strncmp (out, "Open failed: ", 13));
%! assert (h.context_initialised, 0);
%! rgbdClose (h);

## Faults 1 and 2: damaged recordings are refused with the offset and the fault, while a simulated
## sensor opened before, paced at its frame rate, keeps delivering; a good copy plays as before.
%!test
%! rgbd_simulated_sensor (1, "pacing", "paced");
%! unwind_protect
%!   live = rgbdOpen (rgbd_test_path ("sim_xml"));
%!   tic;
%!   for k = 1:4
%!     rgbdSync (live);
%!   end
%!   assert (toc > 0.06);   # paced at 30 frames per second
%!   data = recs(find (recs(:, 2) == 10, 2), 1);     # two frame records
%!   prop = recs(find (recs(:, 2) == 3, 1), 1);      # an integer property record
%!   name_length = double (typecast (good(prop+29:prop+32), "uint32"));
%!   end_record = recs(find (recs(:, 2) == 11, 1), 1);
%!   damages = {
%!     "fields_2gb",     data(2) + 12,   @(b) put32 (b, data(2) + 12, hex2dec ("7fffffff"));
%!     "name_8bit",      prop + 28,      @(b) setfield_byte (b, prop + 32 + 3, 200);
%!     "name_no_nul",    prop + 28,      @(b) setfield_byte (b, prop + 32 + name_length - 1, 120);
%!     "no_end",         end_record,     @(b) b(1:end_record);
%!     "payload_past_end", data(1) + 12, @(b) b(1:data(1) + 100)};
%!   for k = 1:rows (damages)
%!     xml = write_recording (dir, damages{k, 1}, damages{k, 3} (good));
%!     [id, msg] = open_error (xml);
%!     assert (id, "rgbd:damagedRecording", damages{k, 1});
%!     assert (! isempty (strfind (msg, sprintf ("is damaged at byte %d:", damages{k, 2}))), msg);
%!   end
%!   assert (rgbdSync (live));
%!   [rgb, depth] = rgbdColor (live);
%!   assert (any (rgb(:)) && any (depth(:)));
%!   rgbdClose (live);
%! unwind_protect_cleanup
%!   rgbd_simulated_sensor (1, "pacing", "fast");
%! end_unwind_protect
%! original = rgbdOpen (rgbd_test_path ("recording"));
%! copy = rgbdOpen (write_recording (dir, "good_copy", good));
%! [rgb1, depth1] = rgbdColor (original);
%! [rgb2, depth2] = rgbdColor (copy);
%! assert (rgbd_same_frames ({rgb2, depth2}, {rgb1, depth1}));
%! rgbdClose (copy);
%! rgbdClose (original);

## Fault 7: nodes that no module offers are named in the message, not followed by blank lines.
%!test
%! xml = fullfile (dir, "gesture.xml");
%! fid = fopen (xml, "w");
%! fprintf (fid, "<OpenNI><ProductionNodes><Node type=\"Gesture\" name=\"G\"/></ProductionNodes></OpenNI>\n");
%! fclose (fid);
%! out = evalc ("h = rgbdOpen (xml);");
%! lines = strsplit (strtrim (out), "\n");
%! assert (numel (lines), 2);
%! assert (strncmp (lines{1}, "Open failed: ", 13));
%! assert (! isempty (strfind (lines{2}, ["No installed OpenNI module offers a node that " xml])), out);
%! assert (h.context_initialised, 0);
%! rgbdClose (h);

%!test
%! confirm_recursive_rmdir (false, "local");
%! rmdir (dir, "s");
