% RGBDCLOSE  Close a sensor opened with rgbdOpen.
%
%   rgbdClose(h)
%   count = rgbdClose('all')
%   count = rgbdClose(h)
%
%   Stops the sensor's recording (rgbdRecord), if it has one, and completes its
%   file, then stops the sensor's generators and frees the native objects behind
%   the handle. The handles of a set of sensors opened by index share one OpenNI
%   context: it is shut down when the last live handle of the set is closed, in
%   any order; nodes that another live handle of the set also uses (the same
%   sensor opened twice) keep running. After rgbdClose, h and every copy of it
%   are no longer live: the other functions refuse them with the error
%   rgbd:closedHandle.
%
%   Closing a handle that is already closed frees nothing and issues the warning
%   rgbd:alreadyClosed, so clean-up code may close unconditionally.
%
%   rgbdClose('all') closes every sensor still open in the session, whatever
%   handles are left of them (a script that failed before its rgbdClose).
%   count is the number of sensors the call closed: for a handle 1, or 0 when
%   it was closed already.
%
%   Errors:
%       rgbd:notEnoughInputs, rgbd:tooManyInputs, rgbd:tooManyOutputs
%           wrong number of arguments
%       rgbd:invalidHandle   the argument is not a sensor handle struct
%
%   Example:
%       h = rgbdOpen(rgbd_sample_recording());
%       c = onCleanup(@() rgbdClose(h));
%
%   See also rgbdOpen, rgbdRecord.

% SPDX-License-Identifier: BSD-3-Clause

% Argument checks, which need no sensor.
%!error id=rgbd:notEnoughInputs rgbdClose ()
%!error id=rgbd:invalidHandle rgbdClose (42)
%!error id=rgbd:invalidHandle rgbdClose (struct ('depth_obj', uint8 (1:8)))
%!error id=rgbd:tooManyInputs rgbdClose (42, 1)
%!error id=rgbd:invalidHandle rgbdClose ('every')
%!error id=rgbd:tooManyOutputs [a, b] = rgbdClose (42)
