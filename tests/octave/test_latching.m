% Latching: rgbdSync's wait choices and rgbdFrameInfo, on the simulated sensor and on the bundled
% recording.

% SPDX-License-Identifier: BSD-3-Clause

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
%! [rgb_before, before] = rgbdColor (h);
%! for k = 1:numel (options)
%!   assert (rgbdSync (h, options{k}), 'options %d did not latch', k);
%!   [rgb, depth] = rgbdColor (h);
%!   # 'any' may bring the colour frame alone (paced, it comes half a period after depth)
%!   assert (~isequal (depth, before) || ~isequal (rgb, rgb_before), 'options %d latched no new frame', k);
%!   before = depth;
%!   rgb_before = rgb;
%! end
%! rgbdClose (h);

## A bad wait value is refused, naming the allowed values, before anything is touched.
%!test
%! h = rgbdOpen (struct ('depth_node', struct ()));
%! evalc ('failed = rgbdOpen (''/no/such/file.xml'');');
%! bad = {'ALL', 'al', 'all ', '', 1, {'all'}, ['al'; 'll'], struct('x', 1)};
%! for k = 1:numel (bad)
%!   options = struct ('wait', {bad(k)});
%!   ids = {rgbd_test_error(@() rgbdSync (h, options)), rgbd_test_error(@() rgbdSync (failed, options))};
%!   assert ({k, ids{:}}, {k, 'rgbd:invalidOptions', 'rgbd:invalidOptions'});
%! end
%! [~, msg] = rgbd_test_error (@() rgbdSync (h, struct ('wait', 'every')));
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
%! xml = regexprep (xml, '<Recording file="([^"]*)"[^>]*>', '<Recording file="$1" playbackSpeed="0" repeat="false"/>');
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
%! assert (fieldnames (info), {'depth'; 'image'; 'ir'; 'acquisition'});
%! assert (isnumeric (info.image) && isempty (info.image));
%! assert (fieldnames (info.depth), {'frame_id'; 'timestamp'; 'width'; 'height'; 'fps'; 'is_new'; 'position'});
%! assert (isempty (info.depth.position));           # a live sensor's frames have no position
%! assert ([info.depth.frame_id, info.depth.is_new, info.ir.frame_id, info.ir.is_new], [0 0 0 0]);
%! assert (rgbdSync (h, struct ('wait', 'all')));
%! info = rgbdFrameInfo (h);
%! assert ([info.depth.width, info.depth.height, info.depth.fps], [640 480 30]);
%! assert ([info.ir.width, info.ir.height, info.ir.fps], [320 240 30]);
%! assert (islogical (info.depth.is_new) && info.depth.is_new && info.ir.is_new);
%! assert (info.depth.frame_id >= 1 && isa (info.depth.timestamp, 'double'));
%! evalc ('failed = rgbdOpen (''/no/such/file.xml'');');
%! assert (rgbdFrameInfo (failed), struct ('depth', [], 'image', [], 'ir', [], 'acquisition', []));
%! assert (rgbd_test_error (@() rgbdFrameInfo ()), 'rgbd:notEnoughInputs');
%! assert (rgbd_test_error (@() rgbdFrameInfo (h, 1)), 'rgbd:tooManyInputs');
%! assert (rgbd_test_error (@() rgbdFrameInfo (struct ())), 'rgbd:invalidHandle');
%! rgbdClose (failed);
%! rgbdClose (h);
%! assert (rgbd_test_error (@() rgbdFrameInfo (h)), 'rgbd:closedHandle');
%!error id=rgbd:tooManyOutputs [a, b] = rgbdFrameInfo (struct ());

## The simulated sensor as users meet it, paced at 30 frames per second (or at the pacing given).
## late(s) says that this process waited for a processor for a quarter of a frame period or more
## during sync s or the one before: a reader held up so long may miss a frame, as with a real
## sensor, and the frames it latched say nothing of the toolbox there.
%!function [infos, late] = paced_syncs (config, n, wait, index, pacing)
%!  if (nargin < 5)
%!    pacing = 'paced';
%!  end
%!  setenv ('RGBD_SIM_PACING', pacing);
%!  unwind_protect
%!    if ischar (config)
%!      h = {rgbdOpen(config)};
%!    else
%!      h = cell (1, numel (index));
%!      for k = 1:numel (index)
%!        h{k} = rgbdOpen (config, index(k));
%!      end
%!    end
%!    held_up = zeros (n, 1);
%!    for s = 1:n
%!      snapshot = rgbd_run_delay ();
%!      assert (rgbdSync (h{1}, struct ('wait', wait)));
%!      for k = 1:numel (h)
%!        infos(s, k) = rgbdFrameInfo (h{k});
%!      end
%!      held_up(s) = rgbd_run_delay (snapshot);
%!    end
%!    cellfun (@rgbdClose, h);
%!  unwind_protect_cleanup
%!    setenv ('RGBD_SIM_PACING', 'fast');
%!  end_unwind_protect
%!  late = held_up + [0; held_up(1:end-1)] >= 1 / (4 * 30);
%!endfunction
## Frame IDs (a row per sync) one apart, or further apart only after a sync that was late.
%!function ok = every_frame (ids, late)
%!  steps = diff (ids);
%!  ok = all (all (steps == 1 | (steps > 1 & late(2:end))));
%!endfunction
%!function ids = frame_ids (infos, stream)
%!  ids = arrayfun (@(i) i.(stream).frame_id, infos);
%!endfunction
%!function t = stamps (infos, stream)
%!  t = arrayfun (@(i) i.(stream).timestamp, infos);
%!endfunction

## Paced, wait 'all' latches every frame the sensor takes (frame IDs one apart); the default
## 'both' skips some.
%!test
%! config = struct ('depth_node', struct (), 'image_node', struct ());
%! [all_frames, late] = paced_syncs (config, 10, 'all', 0);
%! ids = [frame_ids(all_frames, 'depth'), frame_ids(all_frames, 'image')];
%! assert (every_frame (ids, late), 'frame IDs %s, late %s', mat2str (ids'), mat2str (late'));
%! both = paced_syncs (config, 10, 'both', 0);
%! assert (any (diff (frame_ids (both, 'depth')) > 1));

## Paced, with frame_sync every latch pairs depth and colour of one instant, even with wait 'any',
## which returns on the first new frame; without it, colour is taken half a period off depth.
%!test
%! config = struct ('depth_node', struct (), 'image_node', struct (), 'frame_sync', true);
%! synced = paced_syncs (config, 12, 'any', 0);
%! assert (frame_ids (synced, 'image'), frame_ids (synced, 'depth'));
%! assert (stamps (synced, 'image'), stamps (synced, 'depth'));
%! assert (all (diff (frame_ids (synced, 'depth')) >= 1));
%! config.frame_sync = 0;
%! [free, late] = paced_syncs (config, 4, 'all', 0);
%! apart = abs (stamps (free, 'image') - stamps (free, 'depth'));
%! assert (all (abs (apart - 1 / 60) < 1e-3 | late), 'colour %s s off depth', mat2str (apart', 3));

## An OpenNI XML file asks for the same with <FrameSync> in the image node's configuration, and
## gets it with every wait: each latch pairs depth and colour of one instant. (The file makes the
## depth node first, which OpenNI then checks for new data before the image node.)
%!test
%! xml = fileread (rgbd_test_path ('sim_xml'));
%! xml = regexprep (xml, '(<Node type="Image".*?<Configuration>)', '$1<FrameSync>Depth</FrameSync>');
%! assert (~isempty (strfind (xml, '<FrameSync>Depth</FrameSync>')));
%! file = [tempname() '.xml'];
%! fid = fopen (file, 'w');  fputs (fid, xml);  fclose (fid);
%! cleanup = onCleanup (@() delete (file));
%! for wait = {'any', 'both', 'all'}
%!   synced = paced_syncs (file, 10, wait{1}, []);
%!   ids = [frame_ids(synced, 'depth'), frame_ids(synced, 'image')];
%!   assert (isequal (ids(:, 1), ids(:, 2)) && isequal (stamps (synced, 'image'), stamps (synced, 'depth')), ...
%!           'wait %s: depth and image frame IDs %s', wait{1}, mat2str (ids'));
%!   # 'any' may return on a new IR frame alone; the others latch a new depth frame every time.
%!   assert (strcmp (wait{1}, 'any') || all (diff (ids(:, 1)) >= 1), 'wait %s: no new depth frame', wait{1});
%! end

## Two sensors of one set, one sync per loop: both sensors get every frame.
%!test
%! rgbd_test_sensors (2);
%! unwind_protect
%!   [infos, late] = paced_syncs (struct ('depth_node', struct ()), 8, 'all', [0 1]);
%! unwind_protect_cleanup
%!   rgbd_test_sensors (1);
%! end_unwind_protect
%! ids = frame_ids (infos, 'depth');
%! assert (every_frame (ids, late), 'frame IDs %s, late %s', mat2str (ids'), mat2str (late'));

## Every stream starts at the same frame and stays in step, by either route and in sets of three
## and four sensors: an XML open latches nothing before the first sync, the first 'all' sync
## latches frame 1 of every stream of every sensor and each later one the next frame.
%!test
%! xml = rgbd_test_path ('sim_xml');
%! setenv ('RGBD_SIM_PACING', 'paced');
%! unwind_protect
%!   h = rgbdOpen (xml);
%!   info = rgbdFrameInfo (h);
%!   rgbdClose (h);
%! unwind_protect_cleanup
%!   setenv ('RGBD_SIM_PACING', 'fast');
%! end_unwind_protect
%! assert ([info.depth.frame_id info.image.frame_id info.ir.frame_id], [0 0 0]);
%! assert ([info.depth.is_new info.image.is_new info.ir.is_new], false (1, 3));
%! all3 = struct ('depth_node', struct (), 'image_node', struct (), 'ir_node', struct ());
%! rgbd_test_sensors (4);
%! unwind_protect
%!   for pacing = {'paced', 'fast'}
%!     opens = {xml, []; all3, 0:2; all3, 0:3};
%!     for k = 1:rows (opens)
%!       [infos, late] = paced_syncs (opens{k, 1}, 6, 'all', opens{k, 2}, pacing{1});
%!       depth = frame_ids (infos, 'depth');
%!       image = frame_ids (infos, 'image');
%!       ir = frame_ids (infos, 'ir');
%!       ids = [depth, image, ir];
%!       lag = depth(:, 1) - image(:, 1);
%!       # Every sensor of the set at the same frame, every frame in order, depth and IR on one
%!       # clock; colour, taken half a period after depth, is the same frame or the one before
%!       # (whichever the first latch found), and stays so. A sync that the machine held up may
%!       # take some nodes' frames after the next instant came: only the order is asked of it.
%!       if strcmp (pacing{1}, 'fast')
%!         late(:) = false;
%!       end
%!       first_late = find ([late; true], 1);
%!       on_time = ! late;
%!       in_step = all (all (depth(on_time, :) == depth(on_time, 1))) && ...
%!                 all (all (image(on_time, :) == image(on_time, 1))) && ...
%!                 isequal (ir(on_time, :), depth(on_time, :)) && every_frame (ids, late) && ...
%!                 all (lag(1:first_late-1) == lag(1)) && all (lag(on_time) == 0 | lag(on_time) == 1);
%!       assert (in_step, '%s, %d sensors: frame IDs %s, late %s', pacing{1}, columns (infos), ...
%!               mat2str (ids), mat2str (late'));
%!     end
%!   end
%! unwind_protect_cleanup
%!   rgbd_test_sensors (1);
%! end_unwind_protect

## A sensor that cannot pair its frames refuses the open, saying so, and leaves nothing open;
## frame_sync without both nodes has nothing to pair and is ignored.
%!test
%! both = struct ('depth_node', struct (), 'image_node', struct (), 'frame_sync', 1);
%! sixty = setfield (both, 'depth_node', struct ('width', 320, 'height', 240, 'fps', 60));
%! cases = {'no_frame_sync', both; '', sixty};
%! for k = 1:rows (cases)
%!   setenv ('RGBD_SIM_FAULTS', cases{k, 1});
%!   unwind_protect
%!     [~, msg] = rgbd_test_error (@() rgbdOpen (cases{k, 2}));
%!     assert (rgbd_test_error (@() rgbdOpen (cases{k, 2})), 'rgbd:frameSyncUnavailable');
%!   unwind_protect_cleanup
%!     unsetenv ('RGBD_SIM_FAULTS');
%!   end_unwind_protect
%!   assert (~isempty (strfind (msg, 'cannot pair its depth and image frames')), msg);
%! end
%! h = rgbdOpen (both);
%! assert (rgbdSync (h));
%! rgbdClose (h);
%! h = rgbdOpen (struct ('depth_node', struct (), 'frame_sync', 1));
%! assert (rgbdSync (h));
%! rgbdClose (h);
%! assert (rgbd_test_error (@() rgbdOpen (setfield (both, 'frame_sync', 'yes'))), 'rgbd:invalidConfig');

## A sync that returns false still says which streams it moved: on a sensor that stalls (frame 4
## is its last), every wait's is_new is true exactly for the streams whose latched frame changed.
%!test
%! setenv ('RGBD_SIM_PACING', 'paced');
%! setenv ('RGBD_SIM_FAULTS', 'stall_after=4');
%! unwind_protect
%!   rgbd_test_sensors (1);
%!   h = rgbdOpen (struct ('depth_node', struct (), 'image_node', struct ()));
%! unwind_protect_cleanup
%!   setenv ('RGBD_SIM_PACING', 'fast');
%!   unsetenv ('RGBD_SIM_FAULTS');
%!   rgbd_test_sensors (1);
%! end_unwind_protect
%! ids = @(i) [i.depth.frame_id, i.image.frame_id];
%! before = ids (rgbdFrameInfo (h));
%! falses = 0;
%! for wait = {'both', 'both', 'any', 'both', 'all', 'both'}
%!   latched = rgbdSync (h, struct ('wait', wait{1}));
%!   info = rgbdFrameInfo (h);
%!   after = ids (info);
%!   assert (isequal ([info.depth.is_new, info.image.is_new], after != before), wait{1});
%!   assert (latched || all (after == before) || strcmp (wait{1}, 'both'), wait{1});
%!   falses += ! latched;
%!   before = after;
%!   if falses == 2, break; end
%! end
%! assert (falses, 2);
%! assert (before, [4 4]);
%! rgbdClose (h);

## A handle with no depth, image or IR node latches no frame: every wait returns false at once,
## so that "while rgbdSync (h)" ends.
%!test
%! h = rgbdOpen (struct ());
%! t0 = tic ();
%! for wait = {'both', 'all', 'any'}
%!   assert (rgbdSync (h, struct ('wait', wait{1})), false);
%! end
%! assert (rgbdSync (h), false);
%! assert (toc (t0) < 1);
%! rgbdClose (h);
