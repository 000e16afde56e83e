% Device properties by name: rgbdWriteParam and rgbdReadParam on the simulated sensor's depth node.

% SPDX-License-Identifier: BSD-3-Clause

%!function h = open_depth ()
%!  rgbd_test_sensors (1);
%!  h = rgbdOpen (struct ("depth_node", struct ()));
%!endfunction

%!test  # every integer name reaches the depth node and reads back; both plug-ins list it alike
%! names = {"Gain", "HoleFilter", "MinDepthValue", "MaxDepthValue", "ShadowValue", ...
%!          "NoSampleValue", "Registration", "RegistrationType", "WhiteBalancedEnabled", ...
%!          "ConstShift", "PixelSizeFactor", "MaxShift", "ParamCoeff", "ShiftScale", ...
%!          "DeviceMaxDepth", "ZPD", "GmcMode", "OutputFormat"};
%! h = open_depth ();
%! unwind_protect
%!   for k = 1:numel (names)
%!     rgbdWriteParam (h, names{k}, 1000 + k);
%!   end
%!   values = cellfun (@(name) rgbdReadParam (h, name), names, "UniformOutput", false);
%!   assert (cellfun ("isclass", values, "double"));
%!   assert (cell2mat (values), 1000 + (1:numel (names)));
%! unwind_protect_cleanup
%!   rgbdClose (h);
%! end_unwind_protect

%!test  # real names are written and read as doubles, unrounded
%! h = open_depth ();
%! unwind_protect
%!   rgbdWriteParam (h, "ZPPS", 0.1234567890123);
%!   rgbdWriteParam (h, "LDDIS", -7.75);
%!   assert (rgbdReadParam (h, "ZPPS"), 0.1234567890123, 0);
%!   assert (rgbdReadParam (h, "LDDIS"), -7.75, 0);
%! unwind_protect_cleanup
%!   rgbdClose (h);
%! end_unwind_protect

%!test  # integer conversion of written values: doubles truncated, whole-number classes exact,
%!      # signed ones wrapping modulo 2^64 from their own width
%! cases = {2.9, 2; -0.5, 0; -1, 2^64; NaN, 2^63; Inf, 2^63; -Inf, 2^63; 2^64, 2^63; ...
%!          -2^64, 2^63; 2^53 + 2, 2^53 + 2; true, 1; single(7.5), 7; int8(-3), 2^64; ...
%!          intmax("uint64"), 2^64; intmax("uint64") - 1022, 2^64; intmin("int64"), 2^63; ...
%!          intmax("int64"), 2^63; intmax("uint32"), 2^32 - 1; int16(-1), 2^64; ...
%!          int32(-1), 2^64; intmin("int32"), 2^64 - 2^31; intmin("int16"), 2^64 - 2^15; intmin("int8"), 2^64};
%! h = open_depth ();
%! unwind_protect
%!   got = zeros (1, rows (cases));
%!   for k = 1:rows (cases)
%!     rgbdWriteParam (h, "Gain", cases{k, 1});
%!     got(k) = rgbdReadParam (h, "Gain");
%!   end
%!   assert (got, [cases{:, 2}]);
%! unwind_protect_cleanup
%!   rgbdClose (h);
%! end_unwind_protect

%!test  # the shift-to-depth table: MaxShift + 1 uint16 entries, bytes in order; 1-by-0 when refused
%! h = open_depth ();
%! unwind_protect
%!   [s2d, ok] = rgbdReadParam (h, "S2D");
%!   assert (ok, true);
%!   assert (class (s2d), "uint16");
%!   assert (size (s2d), [1, rgbdReadParam(h, "MaxShift") + 1]);
%!   assert (numel (s2d), 2048);
%!   shift = 0:9;  # the simulated sensor's curve, near range
%!   assert (s2d(1:10), uint16 (round (348000 ./ (1091.5 - shift))));
%!   rgbdWriteParam (h, "MaxShift", 4095);    # longer than the node's table: zeros after it
%!   s2d_long = rgbdReadParam (h, "S2D");
%!   assert (size (s2d_long), [1 4096]);
%!   assert (s2d_long(1:2048), s2d);
%!   rgbdWriteParam (h, "MaxShift", 1023);    # too short a buffer: the node refuses
%!   [s2d_short, ok] = rgbdReadParam (h, "S2D");
%!   assert ({class(s2d_short), size(s2d_short), ok}, {"uint16", [1 0], false});
%! unwind_protect_cleanup
%!   rgbdClose (h);
%! end_unwind_protect

%!test  # names that are not listed: no-op on write, double 0 on read, not ok
%! misses = {"gain", "GAIN", "Gain ", " Gain", "Reg", "", "s2d", "zpps", ...
%!           "WhiteBalancedEnabledX", repmat("Gain", 1, 70)};
%! h = open_depth ();
%! unwind_protect
%!   rgbdWriteParam (h, "Gain", 50);
%!   for k = 1:numel (misses)
%!     rgbdWriteParam (h, misses{k}, 7);
%!   end
%!   [values, ok] = cellfun (@(name) rgbdReadParam (h, name), misses, "UniformOutput", false);
%!   assert (cellfun ("isclass", values, "double"));
%!   assert (cell2mat (values), zeros (1, numel (misses)));
%!   assert (cell2mat (ok), false (1, numel (misses)));
%!   assert (rgbdReadParam (h, "Gain"), 50);
%! unwind_protect_cleanup
%!   rgbdClose (h);
%! end_unwind_protect

%!test  # a name that is not listed warns rgbd:unknownProperty once per name and function
%! h = open_depth ();
%! unwind_protect
%!   calls = {"rgbdWriteParam", @(name) rgbdWriteParam(h, name, 7); "rgbdReadParam", @(name) rgbdReadParam(h, name)};
%!   for k = 1:rows (calls)
%!     name = "gAiN";      # Gain but for case; not met before in this file
%!     warned = cell (1, 3);
%!     for n = 1:3
%!       lastwarn ("", "");
%!       calls{k, 2} (name);
%!       [text, warned{n}] = lastwarn ();
%!       if n == 1
%!         assert (! isempty (strfind (text, "'gAiN'")) && ! isempty (strfind (text, "'Gain'?")), text);
%!       end
%!     end
%!     assert (warned, {"rgbd:unknownProperty", "", ""});
%!     lastwarn ("", "");
%!     calls{k, 2} ("Gain");
%!     assert (lastwarn (), "");
%!   end
%! unwind_protect_cleanup
%!   rgbdClose (h);
%! end_unwind_protect

%!test  # the gates: no depth node, context not initialised; NaN counts as set
%! h = open_depth ();
%! unwind_protect
%!   rgbdWriteParam (h, "Gain", 50);
%!   no_depth = h;  no_depth.has_depth_node = 0;
%!   not_init = h;  not_init.context_initialised = 0;
%!   for g = {no_depth, not_init}
%!     rgbdWriteParam (g{1}, "Gain", 9);
%!     rgbdWriteParam (g{1}, "ZPPS", 9);
%!     for name = {"Gain", "ZPPS", "S2D"}
%!       [value, ok] = rgbdReadParam (g{1}, name{1});
%!       assert ({value, ok}, {0, false});
%!     end
%!   end
%!   assert (rgbdReadParam (h, "Gain"), 50);
%!   nan_flags = h;  nan_flags.context_initialised = NaN;  nan_flags.has_depth_node = NaN;
%!   rgbdWriteParam (nan_flags, "Gain", 51);
%!   assert (rgbdReadParam (nan_flags, "Gain"), 51);
%! unwind_protect_cleanup
%!   rgbdClose (h);
%! end_unwind_protect

%!test  # a sensor opened without a depth node serves no property
%! rgbd_test_sensors (1);
%! h = rgbdOpen (struct ("image_node", struct ()));
%! unwind_protect
%!   assert (h.has_depth_node, 0);
%!   rgbdWriteParam (h, "Gain", 9);
%!   assert (rgbdReadParam (h, "Gain"), 0);
%!   assert (rgbdReadParam (h, "S2D"), 0);
%! unwind_protect_cleanup
%!   rgbdClose (h);
%! end_unwind_protect

%!test  # a node that refuses the properties (recording playback): writes raise an error naming the
%! ## property and OpenNI's reason, reads give what the file holds (the recording sensor's values);
%! ## the sensor stays usable
%! h = rgbdOpen (rgbd_test_path ("recording"));
%! unwind_protect
%!   assert (h.has_depth_node, 1);
%!   for write = {{"Gain", 7}, {"ZPPS", 3.5}, {"Registration", uint8(1)}}
%!     [name, value] = write{1}{:};
%!     try
%!       rgbdWriteParam (h, name, value);
%!       error ("writing %s raised no error", name);
%!     catch err
%!       assert (err.identifier, "rgbd:propertyRejected");
%!       assert (! isempty (strfind (err.message, ["'" name "'"])));
%!       assert (! isempty (strfind (err.message, "locked")));   # OpenNI's status text
%!     end
%!   end
%!   for read = {{"Gain", 50}, {"ZPPS", 0.105}, {"LDDIS", 7.5}, {"ZPD", 120}}
%!     [name, recorded] = read{1}{:};
%!     [value, ok] = rgbdReadParam (h, name);
%!     assert ({value, ok}, {recorded, true});
%!   end
%!   [s2d, ok] = rgbdReadParam (h, "S2D");
%!   assert ({class(s2d), size(s2d), ok, s2d(end)}, {"uint16", [1 2048], true, uint16(0)});
%!   assert (rgbdSync (h));
%!   [~, depth] = rgbdColor (h);
%!   assert (any (depth(:)));
%! unwind_protect_cleanup
%!   rgbdClose (h);
%! end_unwind_protect

%!test  # each handle's write reaches its own sensor
%! rgbd_test_sensors (2);
%! cfg = struct ("depth_node", struct ());
%! h0 = rgbdOpen (cfg, 0);
%! unwind_protect
%!   h1 = rgbdOpen (cfg, 1);
%!   unwind_protect
%!     rgbdWriteParam (h0, "Gain", 10);
%!     rgbdWriteParam (h1, "Gain", 11);
%!     assert ([rgbdReadParam(h0, "Gain"), rgbdReadParam(h1, "Gain")], [10 11]);
%!   unwind_protect_cleanup
%!     rgbdClose (h1);
%!   end_unwind_protect
%! unwind_protect_cleanup
%!   rgbdClose (h0);
%! end_unwind_protect

%!test  # a value of 0 read from the sensor is ok; the value is returned even when no output is asked for
%! h = open_depth ();
%! unwind_protect
%!   rgbdWriteParam (h, "Gain", 0);
%!   rgbdWriteParam (h, "LDDIS", 0);
%!   [gain, gain_ok] = rgbdReadParam (h, "Gain");
%!   [lddis, lddis_ok] = rgbdReadParam (h, "LDDIS");
%!   assert ({gain, gain_ok, lddis, lddis_ok}, {0, true, 0, true});
%!   assert (class (gain_ok), "logical");
%!   rgbdWriteParam (h, "Gain", 42);
%!   rgbdReadParam (h, "Gain");
%!   assert (ans, 42);
%! unwind_protect_cleanup
%!   rgbdClose (h);
%! end_unwind_protect

%!test  # argument errors with a live handle; "S2D" cannot be written, whatever the nodes
%! h = open_depth ();
%! unwind_protect
%!   rgbd_test_assert_error (@() rgbdReadParam (h, 5), "rgbd:invalidArgument");
%!   rgbd_test_assert_error (@() rgbdReadParam (h, {"Gain"}), "rgbd:invalidArgument");
%!   rgbd_test_assert_error (@() rgbdReadParam (h, ["Ga"; "in"]), "rgbd:invalidArgument");
%!   rgbd_test_assert_error (@() rgbdWriteParam (h, 5, 1), "rgbd:invalidArgument");
%!   for bad = {"50", [1 2], [], 1i, {1}, struct()}
%!     rgbd_test_assert_error (@() rgbdWriteParam (h, "Gain", bad{1}), "rgbd:invalidArgument");
%!   end
%!   rgbd_test_assert_error (@() rgbdWriteParam (h, "S2D", 1), "rgbd:readOnlyProperty");
%!   no_depth = h;  no_depth.has_depth_node = 0;
%!   rgbd_test_assert_error (@() rgbdWriteParam (no_depth, "S2D", 1), "rgbd:readOnlyProperty");
%!   assert (numel (rgbdReadParam (h, "S2D")), 2048);
%! unwind_protect_cleanup
%!   rgbdClose (h);
%! end_unwind_protect
%! rgbd_test_assert_error (@() rgbdReadParam (h, "Gain"), "rgbd:closedHandle");
%! rgbd_test_assert_error (@() rgbdWriteParam (h, "Gain", 1), "rgbd:closedHandle");

%!error id=rgbd:notEnoughInputs rgbdReadParam (struct ())
%!error id=rgbd:tooManyInputs rgbdReadParam (struct (), "Gain", 1)
%!error id=rgbd:tooManyOutputs [a, b, c] = rgbdReadParam (struct (), "Gain")
%!error id=rgbd:invalidHandle rgbdReadParam (struct (), "Gain")
%!error id=rgbd:notEnoughInputs rgbdWriteParam (struct (), "Gain")
%!error id=rgbd:tooManyInputs rgbdWriteParam (struct (), "Gain", 1, 2)
%!error id=rgbd:tooManyOutputs x = rgbdWriteParam (struct (), "Gain", 1)
%!error id=rgbd:invalidHandle rgbdWriteParam (struct (), "Gain", 1)
