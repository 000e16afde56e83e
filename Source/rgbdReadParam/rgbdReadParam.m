% RGBDREADPARAM  Read a named device property of an open sensor.
%
%   value = rgbdReadParam(h, name)
%   [value, ok] = rgbdReadParam(h, name)
%
%   Reads the property called name (a character vector or a string scalar,
%   matched exactly and case-sensitively) from the generator node of sensor h
%   that carries it. The known names, all carried by the depth node:
%       Gain, HoleFilter, MinDepthValue, MaxDepthValue, ShadowValue,
%       NoSampleValue, Registration, RegistrationType, WhiteBalancedEnabled,
%       ConstShift, PixelSizeFactor, MaxShift, ParamCoeff, ShiftScale,
%       DeviceMaxDepth, ZPD, GmcMode, OutputFormat
%                       integer properties: a double scalar (exact up to
%                       2^53, the nearest double above)
%       ZPPS, LDDIS     real properties: a double scalar
%       S2D             the shift-to-depth table: a 1-by-(MaxShift+1) uint16
%                       row, one depth in millimetres per shift value (1-by-2048
%                       when the sensor does not report MaxShift); 1-by-0 when
%                       the sensor does not hand the table over
%
%   A name that is not in this list (for example 'gain' or 'Gain ') reads as the
%   double 0 without an error, so code written for several sensors may ask for
%   properties that only some of them know (the first use of each such name
%   in a session warns rgbd:unknownProperty). The value is also 0 when the
%   sensor did not open (context_initialised is 0) or has no depth node, and
%   when the sensor does not carry the property.
%
%   ok is true (logical) when the sensor delivered the value, and false in every
%   case above where the value is 0 (or S2D is 1-by-0) because nothing could be
%   read, so that a real 0 can be told from a failed read.
%
%   Errors:
%       rgbd:notEnoughInputs, rgbd:tooManyInputs   wrong number of arguments
%       rgbd:tooManyOutputs    more than two outputs asked for
%       rgbd:invalidHandle     h is not a sensor handle struct
%       rgbd:closedHandle      h was closed, or the toolbox's functions were
%                              cleared since
%       rgbd:invalidArgument   name is not a character vector or a string scalar
%
%   Example:
%       h = rgbdOpen(struct('depth_node', struct()));
%       gain = rgbdReadParam(h, 'Gain')
%       [zpd, ok] = rgbdReadParam(h, 'ZPD');
%       if ~ok, disp('the sensor does not report ZPD'); end
%       s2d = rgbdReadParam(h, 'S2D');
%       plot(0:numel(s2d) - 1, s2d);
%       rgbdClose(h);
%
%   See also rgbdWriteParam, rgbdOpen.

% SPDX-License-Identifier: BSD-3-Clause

% Argument checks, which need no sensor.
%!error id=rgbd:notEnoughInputs rgbdReadParam ()
%!error id=rgbd:invalidHandle rgbdReadParam (42, 'Gain')
%!error id=rgbd:invalidHandle rgbdReadParam (struct ('depth_obj', uint8 (1:8)), 'Gain')
%!error id=rgbd:tooManyInputs rgbdReadParam (42, 'Gain', 1)

%!demo
%! % A few properties of a simulated sensor's depth node.
%! rgbd_simulated_sensor (1);
%! h = rgbdOpen (struct ('depth_node', struct ()));
%! for name = {'Gain', 'ZPD', 'ZPPS', 'LDDIS'}
%!   fprintf ('%-6s %g\n', name{1}, rgbdReadParam (h, name{1}));
%! end
%! fprintf ('S2D    %d entries\n', numel (rgbdReadParam (h, 'S2D')));
%! rgbdClose (h);
