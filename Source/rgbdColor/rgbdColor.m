% RGBDCOLOR  Colour image and depth map that rgbdSync last latched.
%
%   rgb = rgbdColor(h)
%   [rgb, depth] = rgbdColor(h)
%
%   rgb is an H-by-W-by-3 uint8 array (planes red, green, blue) and depth an
%   H-by-W uint16 array of depths in millimetres (0: no sample), each at its own
%   map's size. Map row r, column c (from 0) lands in row r+1, column c+1: the
%   picture is neither transposed nor flipped. The depth map is the input form
%   of rgbdUvzToXyz. rgbdColor does not wait for new frames: call rgbdSync
%   first. Both maps are read even when only rgb is asked for.
%
%   Zeros instead of pictures:
%     - 480-by-640(-by-3) zeros for both outputs when the sensor was never
%       opened (context_initialised 0) or has no image node or no depth node:
%       the two maps come together;
%     - zeros of the map's own size for a map that cannot be copied safely: a
%       colour map that is not RGB24, a map without data yet, or data smaller
%       than the map's width x height.
%
%   Errors:
%       rgbd:notEnoughInputs, rgbd:tooManyInputs, rgbd:tooManyOutputs
%           wrong number of arguments
%       rgbd:invalidHandle   the argument is not a sensor handle struct
%       rgbd:closedHandle    the handle was closed (or the toolbox was cleared
%                            since it was opened)
%
%   Example:
%       h = rgbdOpen(struct('image_node', struct(), 'depth_node', struct()));
%       rgbdSync(h);
%       [rgb, depth] = rgbdColor(h);
%       subplot(1, 2, 1); image(rgb); subplot(1, 2, 2); imagesc(depth);
%       rgbdClose(h);
%
%   See also rgbdSync, rgbdInfrared, rgbdUvzToXyz.

% SPDX-License-Identifier: BSD-3-Clause

% Argument checks, which need no sensor.
%!error id=rgbd:notEnoughInputs rgbdColor ()
%!error id=rgbd:invalidHandle rgbdColor (42)
%!error id=rgbd:invalidHandle rgbdColor (struct ('depth_obj', uint8 (1:8)))
%!error id=rgbd:tooManyInputs rgbdColor (42, 1)
%!error id=rgbd:tooManyOutputs [a, b, c] = rgbdColor (42)

%!demo
%! % The colour image and the depth map of the bundled recording, side by side.
%! h = rgbdOpen (rgbd_sample_recording ());
%! rgbdSync (h);
%! [rgb, depth] = rgbdColor (h);
%! rgbdClose (h);
%! subplot (1, 2, 1); image (rgb); axis image off; title ('colour');
%! subplot (1, 2, 2); imagesc (depth); axis image off; colorbar (); title ('depth (mm)');
