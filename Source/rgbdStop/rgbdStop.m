% RGBDSTOP  Stop the background acquisition that rgbdStart started.
%
%   rgbdStop(h)
%
%   Stops the thread of the handle's set of sensors, waits until it has
%   ended and frees the buffer; the sets in it that were not latched are
%   discarded. Afterwards rgbdSync waits for frames itself again, and
%   until the next rgbdSync the other functions show the latest frames the
%   sensors delivered (rgbdFrameInfo's is_new false). A recording that
%   rgbdRecord started goes on, now with the frames rgbdSync latches.
%   rgbdStop of a set that is not acquiring only warns (rgbd:notAcquiring).
%
%   Errors:
%       rgbd:notEnoughInputs, rgbd:tooManyInputs, rgbd:tooManyOutputs
%                              wrong number of arguments
%       rgbd:invalidHandle     the argument is not a sensor handle struct
%       rgbd:closedHandle      the handle was closed (or the toolbox was
%                              cleared since it was opened)
%       rgbd:acquisitionFailed acquisition had already failed; it is
%                              stopped all the same
%
%   Example:
%       h = rgbdOpen(struct('depth_node', struct()));
%       rgbdStart(h);
%       rgbdSync(h);
%       rgbdStop(h);
%       rgbdClose(h);
%
%   See also rgbdStart, rgbdSync, rgbdClose.

% SPDX-License-Identifier: BSD-3-Clause

% Argument checks, which need no sensor.
%!error id=rgbd:notEnoughInputs rgbdStop ()
%!error id=rgbd:invalidHandle rgbdStop (42)
%!error id=rgbd:tooManyInputs rgbdStop (42, 1)
%!error id=rgbd:tooManyOutputs a = rgbdStop (42)
