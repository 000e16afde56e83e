% The conversions' kept working memory, on the simulated sensor paced at its frame rate as users
% meet it: results bit for bit as with working arrays allocated per call, memory that does not grow
% with the maps converted, and the plug-ins gone from the process once the toolbox is cleared.

% SPDX-License-Identifier: BSD-3-Clause

%!shared h, depth
%! setenv ("RGBD_SIM_PACING", "paced");
%! rgbd_test_sensors (1);
%! addpath (fullfile (rgbd_test_path ("build"), "bench-mex"));
%! h = rgbdOpen (struct ("depth_node", struct (), "image_node", struct ()));
%! rgbdSync (h);
%! [~, depth] = rgbdColor (h);

%!test
%! ## Each direction gives what one OpenNI call over per-call working arrays gives, bit for bit: a
%! ## paced frame, the frame resampled to 1280x1024, and maps whose size is no multiple of anything.
%! assert (nnz (depth) > 0.9 * numel (depth));
%! maps = {depth, depth(ceil ((1:1024) * 480 / 1024), ceil ((1:1280) * 640 / 1280)), depth(1:479, 1:7), ...
%!         depth(:, 1:3)', uint16(1)};
%! for k = 1:numel (maps)
%!   xyz = rgbdUvzToXyz (h, maps{k});
%!   assert (typecast (xyz(:), "uint32"), typecast (reshape (rgbd_bench_conversion ("per_call_xyz", h, maps{k}), [], 1), "uint32"));
%!   assert (rgbd_same_frames (rgbdXyzToUvz (h, xyz), rgbd_bench_conversion ("per_call_uvz", h, xyz)));
%! end

%!test
%! ## A large map leaves no memory behind: the working memory is a fixed block, not a buffer grown
%! ## to the largest map seen. The count is of every byte allocated and not freed, large blocks
%! ## that the C library maps on their own included; resident memory would also count the freed
%! ## output arrays that the C library keeps for reuse (up to two of these maps' outputs).
%! resident = @() heap_in_use ("mapped");
%! big = repmat (depth, 4, 4);   # 1920x2560 points: 118 MB of working arrays if made per map
%! xyz = rgbdUvzToXyz (h, depth);
%! uvz = rgbdXyzToUvz (h, xyz);
%! clear xyz uvz
%! before = resident ();
%! for k = 1:2
%!   xyz = rgbdUvzToXyz (h, big);
%!   uvz = rgbdXyzToUvz (h, xyz);
%! end
%! clear xyz uvz
%! assert (resident () - before < 20e6);

%!test
%! ## Clearing the toolbox unloads the plug-ins, and their working memory with them.
%! rgbdXyzToUvz (h, rgbdUvzToXyz (h, depth));
%! mapped = @(name) ~isempty (strfind (fileread ("/proc/self/maps"), which (name)));
%! assert (mapped ("rgbdUvzToXyz") && mapped ("rgbdXyzToUvz"));
%! clear functions
%! assert (~mapped ("rgbdUvzToXyz") && ~mapped ("rgbdXyzToUvz"));
