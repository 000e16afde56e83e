% RGBDSEEK  Go to a frame of a recording.
%
%   rgbdSeek(h, frame)
%
%   Moves the playback of h (opened from an .oni recording or from an
%   OpenNI XML file that plays one; any handle of its set) so that the
%   next rgbdSync latches frame number frame, counted from 1 in the depth
%   stream (in the first recorded stream when there is no depth). The
%   other streams come at their frames of the same number (their last,
%   when they hold fewer), the frame set that a sequential read with wait
%   'all' latches. Backward works as forward, with repeat on or off and
%   at any playback speed; reading goes on from there. With the waits
%   'all' and 'any' the next rgbdSync latches that frame; the default wait
%   'both' moves on 1 to 2 frames per call, the first after a seek as
%   well. A move to the frame latched already brings nothing new:
%   rgbdSync then returns false.
%   rgbdFrameInfo(h) tells the latched frame's position, and
%   rgbdSensorInfo(h).recording the frame count and duration.
%
%   While rgbdStart acquires in the background the buffer holds frames
%   from the old position: rgbdSeek then refuses with rgbd:acquiring.
%   Call rgbdStop, rgbdSeek, then rgbdStart again.
%
%   A recording that plays once (repeat false) can be moved until a
%   rgbdSync has gone past its last frame (and returned false): OpenNI's
%   player lets go of the file there, and rgbdSeek then raises
%   rgbd:endOfRecording. Open it again to read it once more.
%
%   Errors:
%       rgbd:notEnoughInputs, rgbd:tooManyInputs, rgbd:tooManyOutputs
%                              wrong number of arguments
%       rgbd:invalidHandle     the first argument is not a sensor handle
%       rgbd:closedHandle      the handle was closed
%       rgbd:invalidArgument   frame is not a positive whole number
%       rgbd:notPlayback       h is a live sensor
%       rgbd:outOfRange        frame is past the last frame (the message
%                              names the count)
%       rgbd:acquiring         rgbdStart runs on the handle's set
%       rgbd:endOfRecording    a recording that plays once went past its end
%
%   Example:
%       h = rgbdOpen(rgbd_sample_recording());
%       rgbdSeek(h, 10);
%       rgbdSync(h, struct('wait', 'all'));
%       info = rgbdFrameInfo(h);          % info.depth.position is 10
%       rgbdClose(h);
%
%   See also rgbdOpen, rgbdSync, rgbdFrameInfo, rgbdSensorInfo, rgbdExport.

% SPDX-License-Identifier: BSD-3-Clause

% Argument checks, which need no sensor.
%!error id=rgbd:notEnoughInputs rgbdSeek ()
%!error id=rgbd:notEnoughInputs rgbdSeek (42)
%!error id=rgbd:invalidHandle rgbdSeek (42, 1)
%!error id=rgbd:tooManyInputs rgbdSeek (42, 1, 2)
%!error id=rgbd:tooManyOutputs a = rgbdSeek (42, 1)
