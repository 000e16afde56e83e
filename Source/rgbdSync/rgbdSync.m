% RGBDSYNC  Wait for new frames of an open sensor and latch them.
%
%   rgbdSync(h)
%   rgbdSync(h, options)
%   latched = rgbdSync(...)
%
%   Waits until the sensor's generators have new data and latches it, so that
%   rgbdColor and rgbdInfrared return the new frames. It is the only function
%   that moves the frames on: without it, those functions return the same
%   pictures call after call. The handles of a set of sensors share one OpenNI
%   context, so one rgbdSync per loop, on any handle of the set, latches new
%   frames of every sensor of the set (a sync per sensor would wait once per
%   sensor). rgbdFrameInfo tells which frames were latched.
%
%   options is a struct with the field adjust_view_point, the field wait, or
%   both (other fields are ignored; a missing field keeps what a call without
%   options does for it); or with the field newest alone (see below).
%
%   adjust_view_point (a real numeric or logical scalar; set when not 0, NaN
%   counting as set): set, the depth map is made to follow the colour camera's
%   view point, so that depth pixels line up with colour pixels; 0 takes that
%   alignment away. The alignment stays until a later call changes it; a call
%   without it leaves it as it is. It applies only to a sensor with both a depth
%   and an image node; otherwise it is checked but changes nothing. A depth
%   node that cannot change its view point (a recording's, which plays depth
%   as it was recorded: rgbdSensorInfo(h).registration) takes the view point
%   it has and refuses the other with rgbd:viewPointUnavailable.
%
%   wait (a character vector) chooses how rgbdSync waits before it latches:
%       'both'  the default: waits until any stream has a new frame, then until
%               every stream has one. On a live sensor the second wait often
%               waits a whole frame period, so a loop latches about two frames
%               in three, and on a recording each call moves on 1 to 2 frames.
%       'all'   waits until every stream of the sensor (of every sensor of the
%               set) has a new frame. Choose it to read every frame: a live
%               sensor's full frame rate, and every frame of a recording in
%               order, none skipped and none twice.
%       'any'   returns as soon as any stream has a new frame: the lowest
%               latency, but the other streams may still hold their previous
%               frame (rgbdFrameInfo's is_new tells which streams got one).
%
%   latched (logical, only when asked for) is true when the waits delivered new
%   data, false when the sensor delivered none in time (a stalled sensor, not a
%   still scene), at the end of a recording that does not repeat, or when the
%   sensor was never opened. Without an output, nothing is returned and nothing
%   is printed. What false means for each wait:
%       'all'   not every stream got a new frame in time (or the recording
%               ended)
%       'any'   no stream got a new frame in time (or the recording ended)
%       'both'  one of the two waits failed; the first may still have moved
%               some streams on
%   Whatever the return value, rgbdFrameInfo's is_new is true for exactly the
%   streams whose latched frame changed. A sync that latched no frame returns
%   false: a handle with no depth, image or IR node (nor any in its set), such
%   as rgbdOpen(struct()), returns false at once, so "while rgbdSync(h)" ends.
%
%   A handle whose open failed (context_initialised 0) makes rgbdSync return at
%   once.
%
%   While the set acquires in the background (rgbdStart), rgbdSync latches the
%   oldest unread frame set of the buffer, at once when one is there; when none
%   is, it waits for the next one as long as the wait above would (2 s) and
%   returns false if none comes. The wait option is then checked
%   and otherwise ignored: every set has a frame of every stream.
%   adjust_view_point may only repeat the view point that rgbdStart set; a
%   change is refused with rgbd:acquiring and acquisition goes on. An error of
%   the acquisition thread is raised here (rgbd:acquisitionFailed), and
%   acquisition then ends.
%
%   newest (a logical scalar; true), only while acquiring and with no other
%   field: latches a copy of the newest set in the buffer, for a live view,
%   without taking any set from it: the next rgbdSync without it still
%   latches the oldest unread set, and no count changes. It returns false
%   (and latches nothing new) when the buffer holds no set. Without
%   background acquisition it raises rgbd:notAcquiring.
%
%   Errors:
%       rgbd:notEnoughInputs, rgbd:tooManyInputs, rgbd:tooManyOutputs
%           wrong number of arguments
%       rgbd:invalidHandle    the first argument is not a sensor handle struct
%       rgbd:closedHandle     the handle was closed (or the toolbox was cleared
%                             since it was opened)
%       rgbd:invalidOptions   options is not a struct with a scalar
%                             adjust_view_point or a wait of 'both', 'all' or
%                             'any'
%       rgbd:acquiring        a view point change while acquiring
%       rgbd:viewPointUnavailable  adjust_view_point asks for a view point
%                             the depth node cannot change to (a recording
%                             plays depth as it was recorded); nothing is
%                             latched and the sensor stays usable
%       rgbd:notAcquiring     newest without background acquisition
%       rgbd:acquisitionFailed  the background acquisition failed (and ended)
%
%   Example:
%       h = rgbdOpen(struct('image_node', struct(), 'depth_node', struct()));
%       for k = 1:100
%           rgbdSync(h, struct('adjust_view_point', 1, 'wait', 'all'));
%           [rgb, depth] = rgbdColor(h);
%       end
%       rgbdClose(h);
%
%   See also rgbdFrameInfo, rgbdColor, rgbdInfrared, rgbdOpen, rgbdStart.

% SPDX-License-Identifier: BSD-3-Clause

% Argument checks, which need no sensor.
%!error id=rgbd:notEnoughInputs rgbdSync ()
%!error id=rgbd:invalidHandle rgbdSync (42)
%!error id=rgbd:invalidHandle rgbdSync (struct ('depth_obj', uint8 (1:8)))
%!error id=rgbd:tooManyInputs rgbdSync (42, struct ('adjust_view_point', 1), 3)
