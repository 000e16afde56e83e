% Every plug-in called with every kind of bad input. Each call must end in a result or in a host
% error whose identifier starts with "rgbd:"; where the tables state what a case gives (an error
% identifier, or "" for a result), it must give exactly that. The process must survive, and the
% sensors that were open throughout must still deliver frames afterwards. The calls come from
% tables: bad values and bad handles, each put in every argument position of every plug-in.

% SPDX-License-Identifier: BSD-3-Clause

%!shared sweep
%! rgbd_test_sensors (2);
%! sweep = struct ("tried", 0, "failures", {{}});

## Values of every class and shape that no argument takes as it is.
%!function v = bad_values ()
%!  v = {"double", 1; "NaN", NaN; "Inf", Inf; "-Inf", -Inf; "negative", -1; "huge", 1e300;
%!       "fraction", 0.5; "matrix", ones(2, 3); "3-D", ones(2, 2, 2); "single", single(1);
%!       "logical", true; "logical array", [true false]; "char", "abc"; "empty char", "";
%!       "char matrix", ["ab"; "cd"]; "char with NUL", ["a" char(0) "b"]; "cell", {1};
%!       "empty cell", {}; "struct", struct(); "struct array", struct("a", {1, 2});
%!       "empty struct", struct([]); "empty", []; "empty 0x3", zeros(0, 3); "sparse", sparse(1);
%!       "sparse matrix", speye(3); "sparse logical", sparse(true); "complex", 1 + 2i;
%!       "complex single", single(1i); "function handle", @sin};
%!  for c = {"int8", "uint8", "int16", "uint16", "int32", "uint32", "int64", "uint64"}
%!    v(end + 1, :) = {c{1}, ones(1, 1, c{1})};
%!    v(end + 1, :) = {[c{1} " max"], intmax(c{1})};
%!  end
%!endfunction

## Handles that are not a live sensor handle, made from the live handle h, with what a plug-in
## given each must raise ("" where it is still h's handle and gives a result).
%!function v = bad_handles (h)
%!  fields = fieldnames (h);
%!  v = {"handle array", [h h], "rgbd:invalidHandle"; "empty handle array", h([]), "rgbd:invalidHandle";
%!       "handle in a cell", {h}, "rgbd:invalidHandle"};
%!  for k = 1:numel (fields)
%!    f = fields{k};
%!    v(end + 1, :) = {["no " f], rmfield(h, f), "rgbd:invalidHandle"};
%!    renamed = rmfield (h, f);
%!    renamed.([upper(f(1)) f(2:end)]) = h.(f);
%!    v(end + 1, :) = {["renamed " f], renamed, "rgbd:invalidHandle"};
%!  end
%!  for k = 1:10
%!    f = fields{k};
%!    a = rgbd_test_address (h, f);
%!    other = fields{mod (k, 10) + 1};
%!    wrong = {"double", double(h.(f)), "rgbd:invalidHandle"; "int8", int8(h.(f)), "rgbd:invalidHandle";
%!             "4 bytes", h.(f)(1:4), "rgbd:invalidHandle"; "9 bytes", [h.(f) uint8(0)], "rgbd:invalidHandle";
%!             "2x4", reshape(h.(f), 2, 4), ""; "address 0", zeros(1, 8, "uint8"), "rgbd:closedHandle";
%!             "address + 1", typecast(a + 1, "uint8"), "rgbd:closedHandle";
%!             "address - 8", typecast(a - 8, "uint8"), "rgbd:closedHandle";
%!             "next slot", typecast(a + 4096, "uint8"), "rgbd:closedHandle";
%!             "address 0xdead", typecast(uint64(57005), "uint8"), "rgbd:closedHandle";
%!             "top address", typecast(intmax("uint64"), "uint8"), "rgbd:closedHandle";
%!             ["address of " other], h.(other), "rgbd:closedHandle"};
%!    for j = 1:rows (wrong)
%!      g = h;
%!      g.(f) = wrong{j, 2};
%!      v(end + 1, :) = {[f " " wrong{j, 1}], g, wrong{j, 3}};
%!    end
%!  end
%!  odd = {"NaN", NaN, ""; "Inf", Inf, ""; "-Inf", -Inf, ""; "-0", -0, ""; "2.7", 2.7, ""; "-1", -1, "";
%!         "huge", 1e300, ""; "char", "1", "rgbd:invalidHandle"; "empty", [], "rgbd:invalidHandle";
%!         "pair", [1 1], "rgbd:invalidHandle"; "complex", 1i, "rgbd:invalidHandle"; "logical", true, "";
%!         "int8", int8(1), ""; "sparse", sparse(1), "rgbd:invalidHandle"; "cell", {1}, "rgbd:invalidHandle"};
%!  for k = 11:19
%!    for j = 1:rows (odd)
%!      g = h;
%!      g.(fields{k}) = odd{j, 2};
%!      v(end + 1, :) = {[fields{k} " " odd{j, 1}], g, odd{j, 3}};
%!    end
%!  end
%!  g = h;
%!  g.extra = 1;
%!  v(end + 1, :) = {"extra field", g, ""};
%!  v(end + 1, :) = {"fields reordered", orderfields(h), ""};
%!endfunction

## Depth maps and point maps of the wrong class, size or dimensions (and some right ones), with
## what each gives: the right ones a result.
%!function v = depth_maps ()
%!  bad = "rgbd:invalidDepthMap";
%!  v = {"0x0", zeros(0, 0, "uint16"), ""; "1x0", zeros(1, 0, "uint16"), ""; "1x1", uint16(1000), "";
%!       "640x480", ones(480, 640, "uint16"), ""; "3-D", ones(3, 4, 2, "uint16"), "";
%!       "4-D", ones(2, 2, 2, 2, "uint16"), ""; "long row", ones(1, 100000, "uint16"), "";
%!       "intmax", intmax("uint16") * ones(4, 4, "uint16"), ""; "double", 1000 * ones(4, 4), bad;
%!       "single", single(ones(4, 4)), bad; "int16", ones(4, 4, "int16"), bad; "uint8", ones(4, 4, "uint8"), bad;
%!       "logical", true(4, 4), bad; "char", repmat("a", 4, 4), bad; "sparse", sparse(ones(4, 4)), bad;
%!       "complex", complex(ones(4, 4), 1), bad};
%!endfunction

%!function v = point_maps ()
%!  p = single (cat (3, 100 * ones (4, 5), 50 * ones (4, 5), 1500 * ones (4, 5)));
%!  bad = "rgbd:invalidPointMap";
%!  v = {"4x5x3", p, ""; "0x3", zeros(0, 3, "single"), ""; "1x3", single([1 2 1000]), "";
%!       "5x3", reshape(p(1:15), 5, 3), ""; "0x0x3", zeros(0, 0, 3, "single"), ""; "4x5x2", p(:, :, 1:2), bad;
%!       "4x5x4", cat(3, p, p(:, :, 1)), bad; "4x3", ones(4, 3, "single")', bad; "4x5x3x2", cat(4, p, p), bad;
%!       "3x1", single([1; 2; 3]), bad; "NaN", NaN(4, 5, 3, "single"), ""; "Inf", Inf(4, 5, 3, "single"), "";
%!       "-Inf", -Inf(4, 5, 3, "single"), ""; "1e30", 1e30 * ones(4, 5, 3, "single"), "";
%!       "zero depth", zeros(4, 5, 3, "single"), ""; "double", double(p), bad; "complex", complex(p, p), bad;
%!       "uint16", uint16(p), bad; "int16", int16(p), bad; "logical", true(4, 5, 3), bad; "empty", [], bad};
%!endfunction

## Configuration structs with odd field values, and odd sensor indexes, with what each gives. A
## number that names no mode gives rgbd:modeUnavailable in a size or rate, a result in mirror.
%!function v = odd_configs ()
%!  v = {"no fields", struct(), ""; "unknown field", struct("colour", 1), "";
%!       "node not a struct", struct("depth_node", 1), ""; "node empty", struct("depth_node", []), "";
%!       "node struct array", struct("depth_node", {{struct(), struct()}}), "";
%!       "node 0x0 struct", struct("depth_node", struct([])), ""; "config array", struct("depth_node", {struct(), 1}), "";
%!       "0x0 config", struct("depth_node", {}), ""; "all six nodes", struct("depth_node", struct(), "image_node", struct(), ...
%!       "ir_node", struct(), "user_node", struct(), "scene_node", struct(), "hands_node", struct()), ""};
%!  none = "rgbd:modeUnavailable";
%!  bad = "rgbd:invalidConfig";
%!  odd = {"0", 0, none; "-1", -1, none; "NaN", NaN, none; "Inf", Inf, none; "1e10", 1e10, none;
%!         "2.5", 2.5, none; "int8", int8(100), none; "logical", true, none; "char", "640", bad; "empty", [], bad;
%!         "pair", [640 480], bad; "complex", 1i, bad; "sparse", sparse(640), bad; "cell", {{640}}, bad;
%!         "struct", struct(), bad};
%!  for node = {"depth_node", "image_node", "ir_node"}
%!    for field = {"width", "height", "fps", "mirror"}
%!      for j = 1:rows (odd)
%!        outcome = odd{j, 3};
%!        if strcmp (field{1}, "mirror") && strcmp (outcome, none)
%!          outcome = "";
%!        end
%!        v(end + 1, :) = {[node{1} "." field{1} " " odd{j, 1}], struct(node{1}, struct(field{1}, odd{j, 2})), outcome};
%!      end
%!    end
%!  end
%!  v(end + 1, :) = {"mode 320x480", struct("depth_node", struct("width", 320, "height", 480)), none};
%!  v(end + 1, :) = {"mode 1280x1024", struct("image_node", struct("width", 1280, "height", 1024, "fps", 15), ...
%!                                            "depth_node", struct()), ""};
%!  v(end + 1, :) = {"mode 320x240@60", struct("depth_node", struct("width", 320, "height", 240, "fps", 60), ...
%!                                             "ir_node", struct("width", 320, "height", 240, "fps", 60)), ""};
%!endfunction

## Runs one call; counts it, and records it when it raised an error without an "rgbd:" identifier,
## or, when what it must give is stated (an identifier, or "" for a result), when it gave another.
## Handles that rgbdOpen returns are used once and closed.
%!function sweep = try_call (sweep, fn, args, nout, label, must_give)
%!  sweep.tried += 1;
%!  out = cell (1, nout);
%!  gave = "";
%!  try
%!    if nout == 0
%!      evalc ("fn (args{:});");
%!    else
%!      evalc ("[out{:}] = fn (args{:});");
%!    end
%!  catch err
%!    gave = err.identifier;
%!    if ! strncmp (err.identifier, "rgbd:", 5)
%!      sweep.failures{end + 1} = sprintf ("%s(%s): [%s] %s", func2str (fn), label, err.identifier, err.message);
%!    end
%!  end
%!  if nargin > 5 && ! strcmp (gave, must_give)
%!    sweep.failures{end + 1} = sprintf ("%s(%s): gave [%s], must give [%s]", func2str (fn), label, gave, must_give);
%!  end
%!  if strcmp (func2str (fn), "rgbdOpen") && nout > 0 && isstruct (out{1}) && isfield (out{1}, "depth_obj")
%!    h = out{1};
%!    try
%!      rgbdSync (h);
%!      [rgb, depth] = rgbdColor (h);
%!      [ir, depth] = rgbdInfrared (h);
%!      rgbdUvzToXyz (h, depth);
%!    catch err
%!      sweep.failures{end + 1} = sprintf ("frames after rgbdOpen(%s): [%s] %s", label, err.identifier, err.message);
%!    end
%!    rgbdClose (h);
%!  end
%!endfunction

## rgbdRecord, and a recording that the call started is stopped at once.
%!function record_and_stop (varargin)
%!  rgbdRecord (varargin{:});
%!  if (numel (varargin) >= 2 && ! (isnumeric (varargin{2}) && isempty (varargin{2})))
%!    rgbdSync (varargin{1});   # a recording stopped without a frame leaves no file
%!    rgbdRecord (varargin{1});
%!  end
%!endfunction

## rgbdStart, and an acquisition that the call started is stopped at once.
%!function start_and_stop (varargin)
%!  rgbdStart (varargin{:});
%!  rgbdStop (varargin{1});
%!endfunction

## Every bad value in every argument position: fn's valid arguments are args; position k gets
## each value of the table in turn. What each call must give is the table's third column, or, when
## outcomes {default, outcome, labels, ...} are given, default but outcome for the values labelled.
%!function sweep = sweep_positions (sweep, fn, args, positions, values, nout, outcomes)
%!  for k = positions
%!    for j = 1:rows (values)
%!      bad = args;
%!      bad{k} = values{j, 2};
%!      label = sprintf ("arg %d %s", k, values{j, 1});
%!      if nargin > 6
%!        must_give = outcomes{1};
%!        for o = 2:2:numel (outcomes)
%!          if any (strcmp (values{j, 1}, outcomes{o + 1}))
%!            must_give = outcomes{o};
%!          end
%!        end
%!        sweep = try_call (sweep, fn, bad, nout, label, must_give);
%!      elseif columns (values) > 2
%!        sweep = try_call (sweep, fn, bad, nout, label, values{j, 3});
%!      else
%!        sweep = try_call (sweep, fn, bad, nout, label);
%!      end
%!    end
%!  end
%!endfunction

## Argument counts: none, one too many, and more outputs than the function returns; each gives
## the count's error unless outcomes (one per case) say otherwise.
%!function sweep = sweep_counts (sweep, fn, args, nout, outcomes)
%!  if nargin < 5
%!    outcomes = {"rgbd:notEnoughInputs", "rgbd:tooManyInputs", "rgbd:tooManyInputs", "rgbd:tooManyOutputs"};
%!  end
%!  sweep = try_call (sweep, fn, {}, nout, "no arguments", outcomes{1});
%!  sweep = try_call (sweep, fn, [args {1}], nout, "one too many", outcomes{2});
%!  sweep = try_call (sweep, fn, [args {1, 2, 3}], nout, "three too many", outcomes{3});
%!  sweep = try_call (sweep, fn, args, 4, "four outputs", outcomes{4});
%!endfunction

## The whole sweep against a 2-sensor set and a sensor opened from XML, with a closed handle and
## one whose open failed among the bad handles.
%!test
%! warning ("off", "rgbd:alreadyClosed", "local");
%! both = struct ("depth_node", struct (), "image_node", struct (), "ir_node", struct ());
%! h0 = rgbdOpen (both, 0);
%! h1 = rgbdOpen (both, 1);
%! hx = rgbdOpen (rgbd_test_path ("sim_xml"));   # current set now: index 1 opens below start new sets
%! closed = rgbdOpen (both);
%! rgbdClose (closed);
%! evalc ('failed = rgbdOpen ("/no/such/file.xml");');
%! values = bad_values ();
%! handles = [values, repmat({"rgbd:invalidHandle"}, rows (values), 1); bad_handles(h1);
%!            {"closed handle", closed, "rgbd:closedHandle"}];
%! # The values that an argument taking a number takes; and the indexes beyond the two sensors.
%! numbers = values(cellfun (@(x) (isnumeric (x) || islogical (x)) && isscalar (x) && isreal (x) && ! issparse (x), ...
%!                           values(:, 2)), 1)';
%! beyond = {"Inf", "-Inf", "negative", "huge", "int8 max", "uint8 max", "int16 max", "uint16 max", "int32 max", ...
%!           "uint32 max", "int64 max", "uint64 max"};
%! depth = ones (4, 5, "uint16");
%! xyz = rgbdUvzToXyz (h1, 1000 * depth);
%! names = {"name", "Gain", ""; "real", "ZPPS", ""; "table", "S2D", ""; "unknown", "NoSuchProperty", "";
%!          "empty", "", ""; "lower case", "gain", ""; "long", repmat("G", 1, 5000), ""};
%! calls = {@rgbdSync, {h1, struct("adjust_view_point", 1)}, 1;
%!          @rgbdColor, {h1}, 2;
%!          @rgbdInfrared, {h1}, 2;
%!          @rgbdFrameInfo, {h1}, 1;
%!          @rgbdUvzToXyz, {h1, depth}, 1;
%!          @rgbdXyzToUvz, {h1, xyz}, 1;
%!          @rgbdReadParam, {h1, "Gain"}, 1;
%!          @rgbdWriteParam, {h1, "Gain", 50}, 0;
%!          @rgbdStop, {h1}, 0};
%! warning ("off", "rgbd:notAcquiring", "local");
%! # What a value of the table gives in an argument after the handle: {default, outcome, labels}.
%! after_handle = {"rgbdSync", 2, {"rgbd:invalidOptions"};
%!                 "rgbdUvzToXyz", 2, {"rgbd:invalidDepthMap", "", {"uint16", "uint16 max"}};
%!                 "rgbdXyzToUvz", 2, {"rgbd:invalidPointMap"};
%!                 "rgbdReadParam", 2, {"rgbd:invalidArgument", "", {"char", "empty char"}};
%!                 "rgbdWriteParam", 2, {"rgbd:invalidArgument", "", {"char", "empty char"}};
%!                 "rgbdWriteParam", 3, {"rgbd:invalidArgument", "", numbers}};
%! for c = 1:rows (calls)
%!   [fn, args, nout] = calls{c, :};
%!   sweep = sweep_counts (sweep, fn, args, nout);
%!   sweep = sweep_positions (sweep, fn, args, 1, handles, nout);
%!   for k = 2:numel (args)
%!     row = strcmp (after_handle(:, 1), func2str (fn)) & [after_handle{:, 2}]' == k;
%!     if any (row)
%!       sweep = sweep_positions (sweep, fn, args, k, values, nout, after_handle{row, 3});
%!     else
%!       sweep = sweep_positions (sweep, fn, args, k, values, nout);
%!     end
%!   end
%!   sweep = sweep_positions (sweep, fn, args, 1, {"failed open", failed, ""}, nout);
%! end
%! sweep = sweep_positions (sweep, @rgbdUvzToXyz, {h1, depth}, 2, depth_maps (), 1);
%! sweep = sweep_positions (sweep, @rgbdXyzToUvz, {h1, xyz}, 2, point_maps (), 1);
%! sweep = sweep_positions (sweep, @rgbdReadParam, {h1, "Gain"}, 2, names, 1);
%! for name = {"Gain", "MaxShift", "ZPPS", "S2D", "NoSuchProperty"}
%!   number = "";
%!   if strcmp (name{1}, "S2D")
%!     number = "rgbd:readOnlyProperty";
%!   end
%!   sweep = sweep_positions (sweep, @rgbdWriteParam, {h1, name{1}, 1}, 3, values, 0, {"rgbd:invalidArgument", number, numbers});
%!   sweep = try_call (sweep, @rgbdReadParam, {h1, "S2D"}, 1, ["S2D after writing " name{1}], "");
%! end
%! rgbdWriteParam (h1, "Gain", 50);
%! rgbdWriteParam (h1, "MaxShift", 2047);
%! rgbdWriteParam (h1, "ZPPS", 0.1052);
%! options = [values(:, 1), cellfun(@(x) setfield (struct (), "adjust_view_point", x), values(:, 2), ...
%!                                   "UniformOutput", false)];
%! sweep = sweep_positions (sweep, @rgbdSync, {h1, struct("adjust_view_point", 1)}, 2, options, 1, ...
%!                          {"rgbd:invalidOptions", "", numbers});
%! sweep = sweep_counts (sweep, @rgbdOpen, {both, 1}, 1);
%! # A text is a path (an open that fails gives its handle), a struct a configuration.
%! sweep = sweep_positions (sweep, @rgbdOpen, {both, 1}, 1, values, 1, {"rgbd:invalidArgument", ...
%!                          "", {"char", "empty char", "struct", "struct array", "empty struct"}, "rgbd:badFile", {"char with NUL"}});
%! indexes = {"rgbd:invalidArgument", "", [numbers {"index 1.9", "index -0.5"}], "rgbd:sensorUnavailable", [beyond {"index 2"}]};
%! sweep = sweep_positions (sweep, @rgbdOpen, {both, 1}, 2, values, 1, indexes);
%! sweep = sweep_positions (sweep, @rgbdOpen, {both}, 1, odd_configs (), 1);
%! sweep = sweep_positions (sweep, @rgbdOpen, {both, 0}, 2, [values; {"index 2", 2; "index 1.9", 1.9; "index -0.5", -0.5}], 1, ...
%!                          indexes);
%! recording = regexprep (rgbd_test_path ("recording"), "xml$", "oni");
%! sweep = sweep_positions (sweep, @rgbdOpen, {recording, struct("playback_speed", 0)}, 2, values, 1, ...
%!                          {"rgbd:invalidOptions", "", {"struct", "empty", "empty 0x3"}});
%! # rgbdRecord, in a folder of its own: paths among the values are written there.
%! warning ("off", "rgbd:notRecording", "local");
%! here = pwd ();
%! scratch = tempname ();
%! mkdir (scratch);
%! cd (scratch);
%! unwind_protect
%!   record_args = {h1, "take.oni", struct("overwrite", 1)};
%!   sweep = sweep_counts (sweep, @rgbdRecord, record_args, 0);
%!   sweep = sweep_positions (sweep, @record_and_stop, record_args, 1, [handles; {"failed open", failed, "rgbd:noMapNode"}], 0);
%!   # An empty path stops a recording, and then takes no options.
%!   sweep = sweep_positions (sweep, @record_and_stop, record_args, 2, values, 0, {"rgbd:invalidArgument", "", {"char"}, ...
%!                            "rgbd:tooManyInputs", {"empty", "empty 0x3"}});
%!   # Options that are no options (an empty struct or array) do not overwrite take.oni.
%!   sweep = sweep_positions (sweep, @record_and_stop, record_args, 3, values, 0, {"rgbd:invalidOptions", ...
%!                            "rgbd:fileExists", {"struct", "empty", "empty 0x3"}});
%!   # rgbdWritePointCloud: file, points, colours, options; the first case that writes is arg 3
%!   # empty, so that an options struct without overwrite afterwards finds the file there.
%!   cloud_args = {"cloud.ply", xyz, zeros(size (xyz), "uint8"), struct("overwrite", 1)};
%!   sweep = sweep_counts (sweep, @rgbdWritePointCloud, cloud_args, 0);
%!   sweep = sweep_positions (sweep, @rgbdWritePointCloud, cloud_args, 1, values, 0, {"rgbd:invalidArgument"});
%!   sweep = sweep_positions (sweep, @rgbdWritePointCloud, cloud_args, 2, values, 0, {"rgbd:invalidPointMap", ...
%!                            "rgbd:invalidImage", {"matrix", "empty 0x3"}});
%!   sweep = sweep_positions (sweep, @rgbdWritePointCloud, cloud_args, 3, values, 0, {"rgbd:invalidImage", ...
%!                            "", {"empty", "empty 0x3"}});
%!   sweep = sweep_positions (sweep, @rgbdWritePointCloud, cloud_args, 4, values, 0, {"rgbd:invalidOptions", ...
%!                            "rgbd:fileExists", {"struct"}});
%!   sweep = sweep_positions (sweep, @rgbdWritePointCloud, cloud_args, 2, point_maps (), 0, {"rgbd:invalidPointMap", ...
%!                            "", {"4x5x3", "NaN", "Inf", "-Inf", "1e30", "zero depth", "double"}, ...
%!                            "rgbd:invalidImage", {"0x3", "1x3", "5x3", "0x0x3"}});
%! unwind_protect_cleanup
%!   cd (here);
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (scratch, "s");
%! end_unwind_protect
%! # rgbdStart: on a small sensor of its own, so that large buffers stay small; a buffer that the
%! # options accept and that is far beyond any loop's need is left out.
%! small = rgbdOpen (struct ("depth_node", struct ("width", 320, "height", 240)));
%! start_args = {small, struct("buffer", 2)};
%! sweep = sweep_counts (sweep, @rgbdStart, start_args, 1);
%! # A handle that says its open failed has nothing to acquire.
%! start_handles = handles;
%! start_handles(strcmp (handles(:, 1), "context_initialised -0"), 3) = {"rgbd:noMapNode"};
%! sweep = sweep_positions (sweep, @start_and_stop, start_args, 1, [start_handles; {"failed open", failed, "rgbd:noMapNode"}], 0);
%! sweep = sweep_positions (sweep, @start_and_stop, start_args, 2, values, 0, ...
%!                          {"rgbd:invalidOptions", "", {"struct", "empty", "empty 0x3"}});
%! modest = cellfun (@(x) ! (isnumeric (x) && isscalar (x) && isreal (x) && x > 1000 && x <= 1e9), values(:, 2));
%! start_options = [values(modest, 1), cellfun(@(x) struct ("buffer", x), values(modest, 2), "UniformOutput", false); ...
%!                  values(:, 1), cellfun(@(x) struct ("overflow", x), values(:, 2), "UniformOutput", false)];
%! sweep = sweep_positions (sweep, @start_and_stop, start_args, 2, start_options, 0);
%! rgbdClose (small);
%! # Every call with bad values while the set acquires.
%! rgbdStart (h1, struct ("buffer", 2));
%! for c = 1:rows (calls) - 1
%!   [fn, args, nout] = calls{c, :};
%!   sweep = sweep_positions (sweep, fn, args, 2:numel (args), values(1:8, :), nout);
%! end
%! rgbdStop (h0);
%! rgbdWriteParam (h1, "Gain", 50);
%! # rgbdSensorCount ignores its arguments.
%! sweep = sweep_counts (sweep, @rgbdSensorCount, {}, 1, {"", "", "", "rgbd:tooManyOutputs"});
%! sweep = sweep_positions (sweep, @rgbdSensorCount, {1}, 1, values, 1, {""});
%! sweep = sweep_counts (sweep, @rgbdSensorList, {}, 1, {"", "rgbd:tooManyInputs", "rgbd:tooManyInputs", ...
%!                                                     "rgbd:tooManyOutputs"});
%! sweep = sweep_positions (sweep, @rgbdSensorList, {1}, 1, values, 1, {"rgbd:tooManyInputs"});
%! sweep = sweep_counts (sweep, @rgbdSensorInfo, {h1}, 1);
%! # A live handle marked uninitialised describes no sensor, as a failed open.
%! info_handles = [handles; {"failed open", failed, "rgbd:openFailed"}];
%! info_handles(strcmp (info_handles(:, 1), "context_initialised -0"), 3) = {"rgbd:openFailed"};
%! sweep = sweep_positions (sweep, @rgbdSensorInfo, {h1}, 1, info_handles, 1);
%! # An open by serial: only text names a serial, and no sensor has "abc".
%! serials = [values(:, 1), cellfun(@(x) setfield (struct ("depth_node", struct ()), "serial", x), values(:, 2), ...
%!                                   "UniformOutput", false)];
%! sweep = sweep_positions (sweep, @rgbdOpen, {struct("depth_node", struct (), "serial", "SIM7301")}, 1, serials, 1, ...
%!                          {"rgbd:invalidConfig", "rgbd:sensorUnavailable", {"char"}});
%! # rgbdClose: each handle is made from a sensor opened for that call alone, which is closed after.
%! # A handle that is not live only gets a warning.
%! sweep = sweep_counts (sweep, @rgbdClose, {closed}, 0);
%! sweep = sweep_positions (sweep, @rgbdClose, {closed}, 1, [handles(1:rows (values), :); {"closed handle", closed, ""; ...
%!                                                             "failed open", failed, ""}], 0);
%! variants = rows (bad_handles (h1));
%! for j = 1:variants
%!   s = rgbdOpen (both);
%!   v = bad_handles (s);
%!   v(strcmp (v(:, 3), "rgbd:closedHandle"), 3) = {""};
%!   sweep = sweep_positions (sweep, @rgbdClose, {s}, 1, v(j, :), 0);
%!   rgbdClose (s);
%! end
%! printf ("      sweep: %d calls tried, %d without an rgbd: error identifier or not giving what they must\n", ...
%!         sweep.tried, numel (sweep.failures));
%! if ! isempty (sweep.failures)
%!   printf ("        %s\n", sweep.failures{:});
%! end
%! assert (sweep.failures, {});
%! # The sensors open throughout still deliver, and the properties read back what was restored.
%! for h = {h0, h1, hx}
%!   assert (rgbdSync (h{1}));
%!   [rgb, depth] = rgbdColor (h{1});
%!   assert (any (rgb(:)) && any (depth(:)) && any (rgbdInfrared (h{1})(:)));
%! end
%! assert ([rgbdReadParam(h1, "Gain") rgbdReadParam(h1, "MaxShift")], [50 2047]);
%! assert (numel (rgbdReadParam (h1, "S2D")), 2048);
%! rgbdClose (failed);
%! rgbdClose (hx);
%! rgbdClose (h1);
%! rgbdClose (h0);

## Valid calls that are not served give the documented zeros: a handle whose open failed, a live
## handle whose flags say a node is absent or whose context is marked uninitialised.
%!test
%! evalc ('failed = rgbdOpen ("/no/such/file.xml");');
%! h = rgbdOpen (struct ("depth_node", struct (), "image_node", struct ()));
%! no_ir = h;
%! uninitialised = h;
%! uninitialised.context_initialised = 0;
%! forged = failed;
%! forged.context_initialised = 1;
%! [forged.has_depth_node, forged.has_image_node, forged.has_ir_node] = deal (1);
%! rgb0 = zeros (480, 640, 3, "uint8");
%! map0 = zeros (480, 640, "uint16");
%! for g = {failed, uninitialised, forged}
%!   [rgb, depth] = rgbdColor (g{1});
%!   [ir, depth2] = rgbdInfrared (g{1});
%!   assert (rgbd_same_frames ({rgb, depth, ir, depth2}, {rgb0, map0, map0, map0}));
%!   assert (rgbdUvzToXyz (g{1}, ones (3, 4, "uint16")), zeros (3, 4, 3, "single"));
%!   assert (rgbdXyzToUvz (g{1}, ones (3, 4, 3, "single")), zeros (3, 4, 3, "uint16"));
%!   assert ({rgbdReadParam(g{1}, "Gain"), rgbdReadParam(g{1}, "S2D")}, {0, 0});
%!   assert (rgbdSync (g{1}), false);
%!   rgbdWriteParam (g{1}, "Gain", 1);
%!   try
%!     rgbdSensorInfo (g{1});
%!     error ("a handle whose open failed was described");
%!   catch err
%!     assert (err.identifier, "rgbd:openFailed");
%!   end
%! end
%! assert (rgbd_same_frames (rgbdInfrared (no_ir), map0));
%! assert (rgbdReadParam (h, "Gain"), 50);
%! rgbdClose (failed);
%! rgbdClose (h);

## Handles from before "clear functions" are not live for any plug-in (this clears the helper
## functions of this file, so it comes last and checks inline).
%!test
%! h = rgbdOpen (struct ("depth_node", struct (), "image_node", struct (), "ir_node", struct ()));
%! xyz = rgbdUvzToXyz (h, ones (4, 5, "uint16"));
%! clear functions
%! calls = {@() rgbdSync (h), @() rgbdColor (h), @() rgbdInfrared (h), @() rgbdUvzToXyz (h, ones (4, 5, "uint16")), ...
%!          @() rgbdXyzToUvz (h, xyz), @() rgbdReadParam (h, "Gain"), @() rgbdWriteParam (h, "Gain", 1), ...
%!          @() rgbdStart (h), @() rgbdStop (h)};
%! for k = 1:numel (calls)
%!   id = "";
%!   try
%!     calls{k} ();
%!   catch err
%!     id = err.identifier;
%!   end
%!   assert ({k, id}, {k, "rgbd:closedHandle"});
%! end
%! warning ("off", "rgbd:alreadyClosed", "local");
%! rgbdClose (h);
%! h = rgbdOpen (struct ("depth_node", struct ()));
%! assert (rgbdSync (h));
%! rgbdClose (h);
