% RGBDFRAMEINFO  Which frames rgbdSync last latched: IDs, timestamps, sizes.
%
%   info = rgbdFrameInfo(h)
%
%   info is a struct with the fields depth, image and ir, one per stream. A
%   stream the handle did not open is [] (and so is every stream of a handle
%   whose open failed). Each opened stream is a struct with the fields:
%       frame_id    OpenNI's frame ID of the latched frame (the sensor counts
%                   the frames it produces, so a step of more than 1 between two
%                   syncs means frames were skipped); 0 before the first frame
%                   is latched
%       timestamp   when the frame was taken, in seconds on the sensor's clock
%                   (OpenNI's timestamp); compare it between streams and between
%                   syncs
%       width, height, fps   the latched frame's map size and the stream's frame
%                            rate
%       is_new      true when the last rgbdSync changed this stream's latched
%                   frame, whatever rgbdSync returned; false before the first
%                   sync, when the last sync latched nothing for it (a stalled
%                   sensor, the end of a recording that does not repeat, a
%                   stream that had no new frame when rgbdSync(h, struct('wait',
%                   'any')) returned), and after rgbdStart or rgbdStop until
%                   the next sync
%       position    for a recording, the latched frame's index in the file,
%                   1 to N (rgbdSeek goes to one); [] for a live sensor and
%                   before the first frame is latched
%
%   While the set acquires in the background (rgbdStart), each stream's struct
%   has two fields more:
%       dropped     the frames of this stream that the sensor made after the
%                   last rgbdSync before rgbdStart and that no set carries,
%                   whatever the cause (a full buffer, the thread late, the
%                   process stopped, rgbdFlush): always the gaps in the
%                   stream's frame IDs (a recording's too), once a later set
%                   is latched
%       stalled     true when the thread got no new frame of this stream for
%                   2 s (OpenNI's wait timeout); the sets then go on without it
%
%   info.acquisition is [] when the set does not acquire in the background;
%   while it does, a struct with the fields:
%       buffered    frame sets in the buffer that rgbdSync has not latched yet
%       dropped     frame sets lost since rgbdStart: never fewer than any
%                   stream's dropped, nor than overflowed
%       overflowed  frame sets lost to a full buffer
%       capacity    frame sets the buffer holds
%       bytes       memory the buffer takes
%       stalled     true when a stream of the set stalled (the streams' own
%                   stalled say which)
%
%   Depth and colour latched by one rgbdSync come from the same instant when the
%   sensor was opened with frame_sync set (see rgbdOpen): their frame_id and
%   timestamp are then equal. rgbdFrameInfo does not wait and copies no map; it
%   is cheap enough to call on every loop.
%
%   Errors:
%       rgbd:notEnoughInputs, rgbd:tooManyInputs, rgbd:tooManyOutputs
%           wrong number of arguments
%       rgbd:invalidHandle   the argument is not a sensor handle struct
%       rgbd:closedHandle    the handle was closed (or the toolbox was cleared
%                            since it was opened)
%       rgbd:acquisitionFailed  the background acquisition failed (and ended)
%
%   Example: read every frame of a recording, and notice skipped frames of a
%   live sensor.
%       h = rgbdOpen(rgbd_sample_recording());
%       last = 0;
%       while rgbdSync(h, struct('wait', 'all'))
%           info = rgbdFrameInfo(h);
%           if info.depth.frame_id < last, break; end
%               % the recording starts again
%           if info.depth.frame_id > last + 1
%               fprintf('%d frame(s) skipped\n', ...
%                       info.depth.frame_id - last - 1);
%           end
%           last = info.depth.frame_id;
%           [rgb, depth] = rgbdColor(h);
%       end
%       rgbdClose(h);
%
%   See also rgbdSync, rgbdColor, rgbdInfrared, rgbdOpen, rgbdStart.

% SPDX-License-Identifier: BSD-3-Clause

% Argument checks, which need no sensor.
%!error id=rgbd:notEnoughInputs rgbdFrameInfo ()
%!error id=rgbd:invalidHandle rgbdFrameInfo (42)
%!error id=rgbd:invalidHandle rgbdFrameInfo (struct ('depth_obj', uint8 (1:8)))
%!error id=rgbd:tooManyInputs rgbdFrameInfo (42, 1)
%!error id=rgbd:tooManyOutputs [a, b] = rgbdFrameInfo (42)

%!demo
%! % Read the first ten frames of the recording that comes with the toolbox, one by one.
%! h = rgbdOpen (rgbd_sample_recording ());
%! for k = 1:10
%!   rgbdSync (h, struct ('wait', 'all'));
%!   info = rgbdFrameInfo (h);
%!   fprintf ('depth frame %2d at %.3f s, colour frame %2d at %.3f s\n', info.depth.frame_id, ...
%!            info.depth.timestamp, info.image.frame_id, info.image.timestamp);
%! end
%! rgbdClose (h);
