% RGBDOPEN  Open an RGB-D sensor through OpenNI and return its handle.
%
%   h = rgbdOpen(xml_file)
%   h = rgbdOpen(oni_file)
%   h = rgbdOpen(oni_file, playback)
%   h = rgbdOpen(xml_file, playback)
%   h = rgbdOpen(config)
%   h = rgbdOpen(config, sensor_index)
%
%   rgbdOpen(xml_file) initialises OpenNI from an OpenNI XML configuration file
%   (a live sensor, or a recording played back through a <Recording> element),
%   finds the depth, image, IR, user, scene and hands nodes the file created
%   (creating a user generator when the file defines none) and starts all
%   generators; no frame is latched before the first rgbdSync. The path is a
%   character vector or a string scalar, and the whole of it is used, however
%   long. When OpenNI cannot initialise from the file, rgbdOpen prints OpenNI's
%   reason, for example
%       Open failed: File not found!
%        Check whether /path/to/file.xml is available.
%   and returns a handle whose context_initialised is 0 (close it with rgbdClose
%   all the same).
%
%   rgbdOpen(oni_file), for a path ending in .oni (any case), plays that OpenNI
%   recording directly, with the nodes it holds, as an XML file with a
%   <Recording> element would; no XML file is needed. The streams start at the
%   recording's first frame with the first rgbdSync: until then no frame is
%   latched. The optional struct playback may have the fields
%       repeat          1 (default) starts again after the last frame; with 0,
%                       rgbdSync returns false at the end and the last frame
%                       stays latched
%       playback_speed  1 (default) plays at the recorded frame rate; 2 twice as
%                       fast, 0.5 half; 0 delivers each frame as soon as
%                       rgbdSync asks for it. OpenNI's player waits at most
%                       2 s for a frame, so a speed must be 0 or at least
%                       1/(2*fps) of the recording (1/60 at 30 fps); slower
%                       ones are refused with rgbd:invalidOptions. There is no
%                       upper limit: a speed faster than frames are read plays
%                       as 0 does.
%   For an XML file, playback applies to the recordings the file plays; a field
%   left out keeps the file's own setting (its playbackSpeed and repeat
%   attributes), and a file that plays no recording refuses playback options
%   with rgbd:invalidOptions (a numeric second argument is not read). A
%   playback holds only the recorded nodes: the user generator rgbdOpen adds is
%   built on the recorded depth node, and a recording without one gets none
%   (has_user_node 0), whatever sensors are attached.
%   rgbdSync(h, struct('wait', 'all')) latches one frame of every stream per
%   call, in order. A recording that cannot be played (missing, unreadable, not
%   a regular file, not a recording, or still being recorded) raises an error
%   and nothing stays open.
%
%   rgbdOpen(config) opens the nodes that the configuration struct names on the
%   first attached sensor; rgbdOpen(config, k) on the sensor at index k
%   (0-based, truncated toward zero). Fields:
%       image_node, depth_node, ir_node, scene_node, hands_node, user_node
%   A field that is present asks for that node, whatever it holds; other fields
%   are ignored. A node field may hold a struct with any of
%       width   (default 640)    height (default 480)    fps (default 30)
%       mirror  (default 1; 0 turns mirroring off, NaN counts as on)
%   which set the output mode of the image, depth, IR and scene nodes (the hands
%   and user nodes take no settings). The mode must be one that the node offers,
%   and the mirroring one it can do; otherwise the open is refused with
%   rgbd:modeUnavailable and a message listing the node's modes. A node that
%   cannot mirror at all (a scene node follows its depth node) keeps its own
%   mirroring when mirror is left out, and refuses an explicit mirror field.
%   A node struct with none of width, height and fps asks for the default
%   640x480 at 30 fps where the node offers it; a node that does not keeps
%   its own mode (rgbdSensorInfo and rgbdFrameInfo show it). Only a mode
%   asked for in one of those fields is refused.
%
%   To open several sensors that share one OpenNI context, open index 0 first,
%   then 1, 2, ... with the same struct: their handles share ni_context_obj and
%   report num_sensors, and one rgbdSync on any of them latches every sensor of
%   the set. Until the set's first rgbdSync, each open that joins it starts
%   every stream of the set again together, so that all sensors begin at the
%   same frame. An open with an index other than 0 joins the most recent such
%   set that still has an open handle, whatever XML files were opened in
%   between (each XML open has a context of its own).
%   The top-level field serial (text, as rgbdSensorList and rgbdSensorInfo
%   report it) opens the sensor with that serial number, whatever its index,
%   for example struct('depth_node', struct(), 'serial', 'SIM2514'); give no
%   sensor_index with it. It joins the most recent set like an index other
%   than 0, and the handle's sensor_index is the sensor's index. An unknown
%   serial raises rgbd:sensorUnavailable, listing the serial numbers present.
%
%   The top-level field frame_sync (a real numeric or logical scalar; set when
%   not 0) asks the sensor to pair its depth and image frames through OpenNI's
%   frame-sync capability when both nodes are opened: every rgbdSync then
%   latches depth and colour of one instant, with equal frame_id and timestamp
%   in rgbdFrameInfo. Without both nodes it has nothing to pair and is ignored.
%   A sensor that cannot frame-sync (or not in the modes asked for: give both
%   the same fps) refuses the open with rgbd:frameSyncUnavailable. In an OpenNI
%   XML file, the element <FrameSync>Depth</FrameSync> (the depth node's name)
%   in the image node's <Configuration> asks OpenNI for the same.
%
%   The handle h is a struct; treat it as opaque and pass it to the other rgbd
%   functions:
%       ni_context_obj, depth_obj, image_obj, ir_obj, user_obj, scene_obj,
%       hands_obj, depthMD_obj, imageMD_obj, irMD_obj
%           addresses of native objects (1x8 uint8)
%       context_initialised
%           1 when the open succeeded
%       has_depth_node, has_image_node, has_ir_node, has_scene_node,
%       has_hands_node
%           1 for each node the open set up
%       has_user_node
%           1 when rgbdOpen created a user generator
%       sensor_index, num_sensors
%           the sensor served, and the sensors of its set
%   A handle stays valid until rgbdClose, or until the toolbox's functions are
%   cleared ("clear functions", "clear all", "clear mex"), which closes every
%   open sensor.
%
%   Errors:
%       rgbd:notEnoughInputs, rgbd:tooManyInputs, rgbd:tooManyOutputs
%           wrong number of arguments
%       rgbd:invalidArgument     the first argument is neither a path nor a
%                                struct, or the sensor index is not a real
%                                numeric scalar
%       rgbd:invalidConfig       a width, height, fps, mirror or frame_sync that
%                                is not a real numeric scalar
%                                (or a serial that is not text, or one given
%                                with a sensor index)
%       rgbd:invalidOptions      playback is not a 1-by-1 struct with only
%                                repeat and playback_speed (real scalars, the
%                                speed 0 or more), the speed is below what
%                                OpenNI's player honours, or the XML file
%                                plays no recording
%       rgbd:fileInUse           the .oni file is still being written by
%                                rgbdRecord
%       rgbd:sensorUnavailable   the configuration asks for a node that the
%                                sensor at that index cannot provide (for
%                                example an index beyond the attached sensors),
%                                or a node could not start generating; nothing
%                                stays open. The message says what to check: the
%                                sensor's power and cable, its OpenNI driver
%                                module (niReg -l), access to its USB device
%       rgbd:modeUnavailable     a node does not offer the width, height and fps
%                                asked for, or cannot mirror as asked; the
%                                message lists the modes it offers (width x
%                                height at fps); nothing stays open
%       rgbd:frameSyncUnavailable   frame_sync is set and the sensor cannot pair
%                                   its depth and
%                                image frames; nothing stays open
%       rgbd:badFile             the XML file, or a recording it names, is not a
%                                regular readable file (a directory, pipe or
%                                device), or the path holds a NUL; an .oni file
%                                given itself is also refused when it does not
%                                exist or OpenNI cannot play it; the message
%                                names the path and why
%       rgbd:damagedRecording    the .oni file, or a recording the XML file
%                                names, is damaged; the message gives the byte
%                                offset and the fault. Recordings are checked
%                                before OpenNI reads them, because OpenNI's
%                                player trusts the file's sizes
%
%   Example:
%       cfg = struct('depth_node', struct(), ...
%                    'image_node', struct('width', 640, 'height', 480));
%       h = rgbdOpen(cfg);
%       rgbdSync(h);
%       [rgb, depth] = rgbdColor(h);
%       rgbdClose(h);
%
%   See also rgbdClose, rgbdSync, rgbdColor, rgbdFrameInfo, rgbdRecord,
%   rgbdSensorCount, rgbd_sample_recording.

% SPDX-License-Identifier: BSD-3-Clause

% Argument checks, which need no sensor.
%!error id=rgbd:notEnoughInputs rgbdOpen ()
%!error id=rgbd:tooManyInputs rgbdOpen (struct (), 0, 1)
%!error id=rgbd:tooManyOutputs [a, b] = rgbdOpen (struct ())
%!error id=rgbd:invalidArgument rgbdOpen (42)
%!error id=rgbd:invalidArgument rgbdOpen (struct (), 'one')
%!error id=rgbd:invalidConfig rgbdOpen (struct ('depth_node', struct ('width', '640')))

%!demo
%! % Open the recording that comes with the toolbox, read one frame, close it.
%! h = rgbdOpen (rgbd_sample_recording ());
%! rgbdSync (h);
%! [rgb, depth] = rgbdColor (h);
%! rgbdClose (h);
%! fprintf ('colour %d x %d, depth from %d to %d mm\n', size (rgb, 2), size (rgb, 1), ...
%!          min (depth(depth > 0)), max (depth(:)));
