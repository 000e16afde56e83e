% RGBDINFRARED  Infrared map (and depth map) that rgbdSync last latched.
%
%   ir = rgbdInfrared(h)
%   [ir, depth] = rgbdInfrared(h)
%
%   ir is an H-by-W uint16 array of infrared intensities and depth an H-by-W
%   uint16 array of depths in millimetres (0: no sample), each at its own map's
%   size. Map row r, column c (from 0) lands in row r+1, column c+1.
%   rgbdInfrared does not wait for new frames: call rgbdSync first. The depth
%   map is copied only when asked for (it is read in either case).
%
%   Each map stands on its own: a sensor without an IR node still gives its
%   depth map, and one without a depth node its IR map. Zeros instead of a map:
%     - 480-by-640 zeros when the sensor was never opened (context_initialised
%       0) or has no node for that map;
%     - zeros of the map's own size when it cannot be copied safely: no data
%       yet, or data smaller than the map's width x height.
%
%   Errors:
%       rgbd:notEnoughInputs, rgbd:tooManyInputs, rgbd:tooManyOutputs
%           wrong number of arguments
%       rgbd:invalidHandle   the argument is not a sensor handle struct
%       rgbd:closedHandle    the handle was closed (or the toolbox was cleared
%                            since it was opened)
%
%   Example:
%       h = rgbdOpen(struct('ir_node', struct(), 'depth_node', struct()));
%       rgbdSync(h);
%       [ir, depth] = rgbdInfrared(h);
%       imagesc(ir); colormap(gray);
%       rgbdClose(h);
%
%   See also rgbdSync, rgbdColor.

% SPDX-License-Identifier: BSD-3-Clause

% Argument checks, which need no sensor.
%!error id=rgbd:notEnoughInputs rgbdInfrared ()
%!error id=rgbd:invalidHandle rgbdInfrared (42)
%!error id=rgbd:invalidHandle rgbdInfrared (struct ('depth_obj', uint8 (1:8)))
%!error id=rgbd:tooManyInputs rgbdInfrared (42, 1)
%!error id=rgbd:tooManyOutputs [a, b, c] = rgbdInfrared (42)
