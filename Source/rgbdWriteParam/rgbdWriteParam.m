% RGBDWRITEPARAM  Set a named device property of an open sensor.
%
%   rgbdWriteParam(h, name, value)
%
%   Sets the property called name (a character vector or a string scalar,
%   matched exactly and case-sensitively) on the generator node of sensor h that
%   carries it, to the real numeric scalar value. The known names, all carried
%   by the depth node:
%       Gain, HoleFilter, MinDepthValue, MaxDepthValue, ShadowValue,
%       NoSampleValue, Registration, RegistrationType, WhiteBalancedEnabled,
%       ConstShift, PixelSizeFactor, MaxShift, ParamCoeff, ShiftScale,
%       DeviceMaxDepth, ZPD, GmcMode, OutputFormat
%                       integer properties: a value of an integer class
%                       (uint64, int32, ...) is written exactly, a negative
%                       one modulo 2^64 (int8(-1) writes 2^64-1); any other
%                       value is truncated toward zero to an unsigned 64-bit
%                       integer, a negative value wrapping modulo 2^64 (-1
%                       writes 2^64-1), and NaN, Inf and values outside
%                       [-2^63, 2^64) write 2^63. Above 2^53 a double cannot
%                       hold every whole number: pass uint64(...) for an
%                       exact value
%       ZPPS, LDDIS     real properties: value is written as it is
%       S2D             the shift-to-depth table: read-only, see rgbdReadParam
%
%   A name that is not in this list (for example 'gain' or 'Gain ') is ignored
%   without an error, so code written for several sensors may set properties
%   that only some of them know; the first use of each such name in a session
%   warns rgbd:unknownProperty, so that a misspelt name shows. The call also
%   does nothing when the sensor did not open (context_initialised is 0) or has
%   no depth node. When the sensor
%   refuses the value (its node does not carry the property, the value is out of
%   range, or the node is locked, as a recording's is), the call raises
%   rgbd:propertyRejected and the property keeps its value. rgbdWriteParam
%   returns nothing.
%
%   Errors:
%       rgbd:notEnoughInputs, rgbd:tooManyInputs, rgbd:tooManyOutputs
%           wrong number of arguments
%       rgbd:invalidHandle     h is not a sensor handle struct
%       rgbd:closedHandle      h was closed, or the toolbox's functions were
%                              cleared since
%       rgbd:invalidArgument   name is not a character vector or a string
%                              scalar, or value is not a real numeric scalar
%       rgbd:readOnlyProperty  name is 'S2D', a table that a single number
%                              cannot write
%       rgbd:propertyRejected  the sensor refused the write; the message names
%                              the property and gives OpenNI's reason
%
%   Example:
%       h = rgbdOpen(struct('depth_node', struct()));
%       rgbdWriteParam(h, 'Gain', 50);
%       gain = rgbdReadParam(h, 'Gain')
%       rgbdClose(h);
%
%   See also rgbdReadParam, rgbdOpen.

% SPDX-License-Identifier: BSD-3-Clause

% Argument checks, which need no sensor.
%!error id=rgbd:notEnoughInputs rgbdWriteParam ()
%!error id=rgbd:invalidHandle rgbdWriteParam (42, 'Gain', 50)
%!error id=rgbd:invalidHandle rgbdWriteParam (struct ('depth_obj', uint8 (1:8)), 'Gain', 50)
%!error id=rgbd:notEnoughInputs rgbdWriteParam (42, 'Gain')
