% SPDX-License-Identifier: BSD-3-Clause
% Latching: rgbdSync's wait choices on the simulated sensor and on the bundled recording.

%!function id = lasterror_id (call)
%!  id = '';
%!  try
%!    call ();
%!  catch err
%!    id = err.identifier;
%!  end
%!endfunction

%!function msg = lasterror_message (call)
%!  msg = '';
%!  try
%!    call ();
%!  catch err
%!    msg = err.message;
%!  end
%!endfunction

## The bundled recording's depth map of frame k (the simulated scene, unmirrored, as recorded).
%!function depth = recorded_depth (k)
%!  [u, v] = meshgrid (0:639, 0:479);
%!  dx = (u / 640 - 0.5) * 2.0 * 0.56;
%!  dy = (0.5 - v / 480) * 2.0 * 0.42;
%!  best = 4000 * ones (480, 640);
%!  t_floor = -1000 ./ dy;
%!  on_floor = dy < 0 & t_floor < best;
%!  best(on_floor) = t_floor(on_floor);
%!  cx = -800 + 50 * mod (k, 32);  cy = -500;  cz = 2500;  radius = 350;
%!  a = dx .* dx + dy .* dy + 1.0;
%!  b = -2.0 * (dx * cx + dy * cy + cz);
%!  c = cx * cx + cy * cy + cz * cz - radius * radius;
%!  disc = b .* b - 4.0 * a * c;
%!  t = (-b - sqrt (max (disc, 0))) ./ (2.0 * a);
%!  on_sphere = disc >= 0 & t > 0 & t < best;
%!  best(on_sphere) = t(on_sphere);
%!  depth = uint16 (round (best) .* (best <= 10000));
%!endfunction

## Every wait choice latches, alone or beside adjust_view_point; a missing field keeps the
## default for it.
%!test
%! h = rgbdOpen (struct ('image_node', struct (), 'depth_node', struct ()));
%! options = {struct('wait', 'both'), struct('wait', 'all'), struct('wait', 'any'), ...
%!            struct('wait', 'all', 'adjust_view_point', 1), struct('adjust_view_point', 0), ...
%!            struct('wait', 'any', 'other', 'ignored')};
%! [~, before] = rgbdColor (h);
%! for k = 1:numel (options)
%!   assert (rgbdSync (h, options{k}), 'options %d did not latch', k);
%!   [~, depth] = rgbdColor (h);
%!   assert (~isequal (depth, before), 'options %d latched no new frame', k);
%!   before = depth;
%! end
%! rgbdClose (h);

## A bad wait value is refused, naming the allowed values, before anything is touched.
%!test
%! h = rgbdOpen (struct ('depth_node', struct ()));
%! evalc ('failed = rgbdOpen (''/no/such/file.xml'');');
%! bad = {'ALL', 'al', 'all ', '', 1, {'all'}, ['al'; 'll'], struct('x', 1)};
%! for k = 1:numel (bad)
%!   options = struct ('wait', {bad(k)});
%!   ids = {lasterror_id(@() rgbdSync (h, options)), lasterror_id(@() rgbdSync (failed, options))};
%!   assert ({k, ids{:}}, {k, 'rgbd:invalidOptions', 'rgbd:invalidOptions'});
%! end
%! msg = lasterror_message (@() rgbdSync (h, struct ('wait', 'every')));
%! assert (~isempty (strfind (msg, '''both'', ''all'' or ''any''')), msg);
%! rgbdClose (failed);
%! rgbdClose (h);

## A recording read with wait 'all' gives its frames one after another, none skipped and none
## twice (the player paces the file at its recorded rate).
%!test
%! h = rgbdOpen (rgbd_test_path ('recording'));
%! for k = 1:29
%!   assert (rgbdSync (h, struct ('wait', 'all')));
%!   [~, depth] = rgbdColor (h);
%!   assert (isequal (depth, recorded_depth (k)), 'sync %d did not latch frame %d', k, k);
%! end
%! rgbdClose (h);
