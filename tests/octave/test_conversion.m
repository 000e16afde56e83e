% Coordinate conversion against the simulated sensor's scene: sensor 0 sees a wall at Z = 4000 mm
% and a floor at Y = -1000 mm through a pinhole with tan(hFOV/2) = 0.56 and tan(vFOV/2) = 0.42.

% SPDX-License-Identifier: BSD-3-Clause

%!shared h, scene_ray, depth
%! rgbd_test_sensors (1);
%! h = rgbdOpen (struct ("depth_node", struct ("mirror", 0), "image_node", struct ()));
%! ## Direction of the ray through pixel (column c, row r), scaled to Z = 1, for a W-by-H image.
%! scene_ray = @(c, r, W, H) deal ((c / W - 0.5) * 2 * 0.56, (0.5 - r / H) * 2 * 0.42);
%! rgbdSync (h);
%! [~, depth] = rgbdColor (h);

%!test
%! ## Wall and floor points land where the scene put them, within the 1 mm depth quantisation.
%! xyz = rgbdUvzToXyz (h, depth);
%! assert (size (xyz), [480 640 3]);
%! assert (class (xyz), "single");
%! [c, r] = meshgrid (0:639, 0:479);
%! [dx, dy] = scene_ray (c, r, 640, 480);
%! x = double (xyz(:,:,1)); y = double (xyz(:,:,2)); z = double (xyz(:,:,3));
%! assert (z, double (depth));
%! wall = depth == 4000;
%! floor_z = -1000 ./ dy;
%! on_floor = dy < -0.25 & abs (double (depth) - floor_z) <= 0.5;
%! assert (nnz (wall) > 50000 && nnz (on_floor) > 50000);
%! assert (x(wall), 4000 * dx(wall), 1e-3 * 4000);
%! assert (y(wall), 4000 * dy(wall), 1e-3 * 4000);
%! assert (y(on_floor), -1000 * ones (nnz (on_floor), 1), 1);
%! assert (x(on_floor), dx(on_floor) .* floor_z(on_floor), 1);

%!test
%! ## Host element (1,1,1) is the X of pixel (0, 0); (1,2,2) the Y of pixel X = 1, Y = 0.
%! xyz = rgbdUvzToXyz (h, depth);
%! [dx0, ~] = scene_ray (0, 0, 640, 480);
%! [~, dy1] = scene_ray (1, 0, 640, 480);
%! assert (double (xyz(1,1,1)), dx0 * double (depth(1,1)), 0.5);
%! assert (double (xyz(1,2,2)), dy1 * double (depth(1,2)), 0.5);

%!test
%! ## Round trip depth -> points -> pixels: every depth comes back exactly; column and row come back
%! ## exactly or, where float rounding lands just below the integer, truncated to one less.
%! uvz = rgbdXyzToUvz (h, rgbdUvzToXyz (h, depth));
%! assert (class (uvz), "uint16");
%! [c, r] = meshgrid (0:639, 0:479);
%! assert (rgbd_same_frames (uvz(:,:,3), depth));
%! du = c - double (uvz(:,:,1));
%! dv = r - double (uvz(:,:,2));
%! assert (all (du(:) == 0 | du(:) == 1) && all (dv(:) == 0 | dv(:) == 1));
%! assert (nnz (du) + nnz (dv) < 0.5 * numel (depth));

%!test
%! ## A 1x1 map and a map smaller than the depth node's resolution: element (r, c) is pixel (c, r)
%! ## of the node's 640x480 projection.
%! xyz = rgbdUvzToXyz (h, uint16 (1000));
%! assert (size (xyz), [1 1 3]);
%! assert (squeeze (double (xyz)), [-560; 420; 1000], 1e-3);
%! d = uint16 ([1000 2000 3000; 500 600 700]);
%! xyz = rgbdUvzToXyz (h, d);
%! [c, r] = meshgrid (0:2, 0:1);
%! [dx, dy] = scene_ray (c, r, 640, 480);
%! assert (double (xyz), cat (3, dx .* double (d), dy .* double (d), double (d)), 1e-3);

%!test
%! ## Result shapes, empty maps included; a depth array of more than two dimensions counts all its
%! ## trailing dimensions as columns.
%! cases = {zeros(0, 5, "uint16"),    [0 5 3]
%!          zeros(4, 0, "uint16"),    [4 0 3]
%!          zeros(0, 0, "uint16"),    [0 0 3]
%!          zeros(2, 3, 2, "uint16"), [2 6 3]};
%! for k = 1:rows (cases)
%!   xyz = rgbdUvzToXyz (h, cases{k, 1});
%!   assert (size (xyz), cases{k, 2});
%!   assert (size (rgbdXyzToUvz (h, xyz)), cases{k, 2});
%! end
%! assert (size (rgbdXyzToUvz (h, zeros (0, 3, "single"))), [0 3]);

%!test
%! ## An n-by-3 list of points gives the same pixels as the same points laid out as a map.
%! xyz = rgbdUvzToXyz (h, depth(1:4, 1:5));
%! list = reshape (xyz, [], 3);
%! uvz_list = rgbdXyzToUvz (h, list);
%! assert (size (uvz_list), [20 3]);
%! assert (uvz_list, reshape (rgbdXyzToUvz (h, xyz), [], 3));

%!test
%! ## The storing rule of projective values, seen through the depth plane (OpenNI keeps Z as is).
%! table = [319.9 319; -0.7 0; -1.0 65535; -3.7 65533; NaN 0; 2^31 0; 2^31+256 256; 1e30 0; -1e30 0];
%! n = rows (table);
%! uvz = rgbdXyzToUvz (h, [zeros(n, 2, "single"), single(table(:, 1))]);
%! assert (uvz(:, 3), uint16 (table(:, 2)));

%!test
%! ## The gate: no depth node or no initialised context gives zeros; flags that are NaN count as set.
%! d = uint16 ([1000 2000; 3000 4000]);
%! xyz = rgbdUvzToXyz (h, d);
%! assert (any (xyz(:) != 0));
%! uvz = rgbdXyzToUvz (h, xyz);
%! cases = {"has_depth_node", 0, false
%!          "context_initialised", 0, false
%!          "has_depth_node", NaN, true
%!          "context_initialised", NaN, true};
%! for k = 1:rows (cases)
%!   g = h;
%!   g.(cases{k, 1}) = cases{k, 2};
%!   if (cases{k, 3})
%!     assert (rgbd_same_frames (rgbdUvzToXyz (g, d), xyz));
%!     assert (rgbd_same_frames (rgbdXyzToUvz (g, xyz), uvz));
%!   else
%!     assert (rgbdUvzToXyz (g, d), zeros (2, 2, 3, "single"));
%!     assert (rgbdXyzToUvz (g, xyz), zeros (2, 2, 3, "uint16"));
%!   end
%! end

%!test
%! ## A depth map of more than two dimensions counts every column after the first: an M-by-N-by-2
%! ## map converts as the M-by-2N map of its two planes side by side.
%! xyz = rgbdUvzToXyz (h, cat (3, depth, depth(:, end:-1:1)));
%! assert (size (xyz), [480 1280 3]);
%! assert (rgbd_same_frames (xyz, rgbdUvzToXyz (h, [depth, depth(:, end:-1:1)])));
%! assert (double (xyz(:, 641:end, 3)), double (fliplr (depth)));

%!test
%! ## Input outside the contract is refused, never read; so is a handle that was closed.
%! closed = rgbdOpen (struct ("depth_node", struct ()));
%! rgbdClose (closed);
%! cases = {@rgbdUvzToXyz, {h},                              "rgbd:notEnoughInputs"
%!          @rgbdXyzToUvz, {h},                              "rgbd:notEnoughInputs"
%!          @rgbdUvzToXyz, {h, depth, 1},                    "rgbd:tooManyInputs"
%!          @rgbdUvzToXyz, {h, double(depth)},               "rgbd:invalidDepthMap"
%!          @rgbdUvzToXyz, {h, single(depth)},               "rgbd:invalidDepthMap"
%!          @rgbdXyzToUvz, {h, zeros(4, 5, 3)},              "rgbd:invalidPointMap"
%!          @rgbdXyzToUvz, {h, zeros(4, 5, 2, "single")},    "rgbd:invalidPointMap"
%!          @rgbdXyzToUvz, {h, zeros(4, 5, 4, "single")},    "rgbd:invalidPointMap"
%!          @rgbdXyzToUvz, {h, zeros(4, 4, "single")},       "rgbd:invalidPointMap"
%!          @rgbdXyzToUvz, {h, complex(zeros(4, 3, "single"))}, "rgbd:invalidPointMap"
%!          @rgbdXyzToUvz, {struct(), zeros(4, 3, "single")}, "rgbd:invalidHandle"
%!          @rgbdUvzToXyz, {1, depth},                       "rgbd:invalidHandle"
%!          @rgbdUvzToXyz, {closed, uint16(1)},              "rgbd:closedHandle"
%!          @rgbdXyzToUvz, {closed, single([0 0 1])},        "rgbd:closedHandle"};
%! for k = 1:rows (cases)
%!   try
%!     cases{k, 1} (cases{k, 2}{:});
%!     error ("case %d: no error", k);
%!   catch err
%!     assert (err.identifier, cases{k, 3}, sprintf ("case %d", k));
%!   end
%! end

%!error id=rgbd:tooManyOutputs [a, b] = rgbdUvzToXyz (h, depth);

%!test
%! rgbdClose (h);
