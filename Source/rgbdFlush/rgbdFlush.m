% RGBDFLUSH  Discard the buffered frame sets that rgbdSync has not latched.
%
%   count = rgbdFlush(h)
%
%   While the handle's set acquires in the background (rgbdStart), discards
%   every frame set in the buffer that rgbdSync has not latched yet and
%   returns how many it discarded. The next rgbdSync latches a set that the
%   thread took after the call: use it to catch up with the sensors after a
%   pause, instead of working through the backlog. The latched set stays
%   as it is until then. The frames of the discarded sets are counted in
%   rgbdFrameInfo's dropped, so that the counts keep equal to the gaps in
%   the frame IDs (overflowed does not count them).
%
%   On a set that is not acquiring, rgbdFlush only warns (rgbd:notAcquiring)
%   and returns 0.
%
%   Errors:
%       rgbd:notEnoughInputs, rgbd:tooManyInputs, rgbd:tooManyOutputs
%                              wrong number of arguments
%       rgbd:invalidHandle     the argument is not a sensor handle struct
%       rgbd:closedHandle      the handle was closed (or the toolbox was
%                              cleared since it was opened)
%       rgbd:acquisitionFailed the background acquisition failed (and ended)
%
%   Example: after a long pause, go on with the sensor's present frames.
%       h = rgbdOpen(struct('depth_node', struct()));
%       rgbdStart(h, struct('buffer', 90));
%       rgbdSync(h);
%       pause(1);                                % the buffer fills meanwhile
%       n = rgbdFlush(h);
%       fprintf('%d sets discarded\n', n);
%       rgbdSync(h);                             % a set taken after the flush
%       rgbdStop(h);
%       rgbdClose(h);
%
%   See also rgbdStart, rgbdSync, rgbdFrameInfo, rgbdStop.

% SPDX-License-Identifier: BSD-3-Clause

% Argument checks, which need no sensor.
%!error id=rgbd:notEnoughInputs rgbdFlush ()
%!error id=rgbd:invalidHandle rgbdFlush (42)
%!error id=rgbd:tooManyInputs rgbdFlush (42, 1)
