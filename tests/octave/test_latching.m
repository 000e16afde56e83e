% SPDX-License-Identifier: BSD-3-Clause
% Latching: rgbdSync's wait choices and rgbdFrameInfo, on the simulated sensor and on the bundled
% recording.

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
## twice, every stream at the same recorded frame (the player paces the file at its rate).
%!test
%! h = rgbdOpen (rgbd_test_path ('recording'));
%! stamps = zeros (1, 29);
%! for k = 1:29
%!   assert (rgbdSync (h, struct ('wait', 'all')));
%!   [~, depth] = rgbdColor (h);
%!   assert (isequal (depth, recorded_depth (k)), 'sync %d did not latch frame %d', k, k);
%!   info = rgbdFrameInfo (h);
%!   assert ([info.depth.frame_id, info.image.frame_id, info.ir.frame_id], [k k k]);
%!   assert ([info.image.timestamp, info.ir.timestamp], [1 1] * info.depth.timestamp);
%!   stamps(k) = info.depth.timestamp;
%! end
%! assert (all (diff (stamps) > 0));
%! rgbdClose (h);

## To its end: with repeat="false" (and playbackSpeed="0", as fast as it is read) N syncs latch
## the N recorded frames; the next sync latches nothing and every stream says it has no new frame.
%!test
%! xml = fileread (rgbd_test_path ('recording'));
%! xml = strrep (xml, 'playbackSpeed="1" repeat="true"', 'playbackSpeed="0" repeat="false"');
%! file = [tempname() '.xml'];
%! fid = fopen (file, 'w');  fputs (fid, xml);  fclose (fid);
%! cleanup = onCleanup (@() delete (file));
%! h = rgbdOpen (file);
%! ids = zeros (3, 30);
%! for k = 1:30
%!   assert (rgbdSync (h, struct ('wait', 'all')), 'sync %d latched nothing', k);
%!   info = rgbdFrameInfo (h);
%!   ids(:, k) = [info.depth.frame_id; info.image.frame_id; info.ir.frame_id];
%! end
%! assert (ids, repmat (1:30, 3, 1));
%! for wait = {'all', 'both', 'any'}
%!   assert (rgbdSync (h, struct ('wait', wait{1})), false);
%!   info = rgbdFrameInfo (h);
%!   assert ([info.depth.frame_id, info.depth.is_new, info.image.is_new, info.ir.is_new], [30 0 0 0]);
%! end
%! rgbdClose (h);

## rgbdFrameInfo: a struct per stream the handle opened, [] for the others; nothing latched
## before the first sync; the handle checks of every plug-in.
%!test
%! h = rgbdOpen (struct ('ir_node', struct ('width', 320, 'height', 240), 'depth_node', struct ()));
%! info = rgbdFrameInfo (h);
%! assert (fieldnames (info), {'depth'; 'image'; 'ir'});
%! assert (isnumeric (info.image) && isempty (info.image));
%! assert (fieldnames (info.depth), {'frame_id'; 'timestamp'; 'width'; 'height'; 'fps'; 'is_new'});
%! assert ([info.depth.frame_id, info.depth.is_new, info.ir.frame_id, info.ir.is_new], [0 0 0 0]);
%! assert (rgbdSync (h, struct ('wait', 'all')));
%! info = rgbdFrameInfo (h);
%! assert ([info.depth.width, info.depth.height, info.depth.fps], [640 480 30]);
%! assert ([info.ir.width, info.ir.height, info.ir.fps], [320 240 30]);
%! assert (islogical (info.depth.is_new) && info.depth.is_new && info.ir.is_new);
%! assert (info.depth.frame_id >= 1 && isa (info.depth.timestamp, 'double'));
%! evalc ('failed = rgbdOpen (''/no/such/file.xml'');');
%! assert (rgbdFrameInfo (failed), struct ('depth', [], 'image', [], 'ir', []));
%! assert (lasterror_id (@() rgbdFrameInfo ()), 'rgbd:notEnoughInputs');
%! assert (lasterror_id (@() rgbdFrameInfo (h, 1)), 'rgbd:tooManyInputs');
%! assert (lasterror_id (@() rgbdFrameInfo (struct ())), 'rgbd:invalidHandle');
%! rgbdClose (failed);
%! rgbdClose (h);
%! assert (lasterror_id (@() rgbdFrameInfo (h)), 'rgbd:closedHandle');
%!error id=rgbd:tooManyOutputs [a, b] = rgbdFrameInfo (struct ());
