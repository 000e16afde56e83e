% RGBDGETFRAMES  The next n frame sets as stacks of maps, in one call.
%
%   frames = rgbdGetFrames(h, n)
%   frames = rgbdGetFrames({h1, h2, ...}, n)
%   frames = rgbdGetFrames(..., options)
%
%   Takes the next n frame sets of the sensor, as n calls of
%   rgbdSync(h, struct('wait', 'all')) would, and returns a struct with a field
%   for each stream the sensor has:
%     depth   H-by-W-by-n uint16, depth in millimetres (0: no sample)
%     image   H-by-W-by-3-by-n uint8, the colour images (red, green, blue)
%     ir      H-by-W-by-n uint16, the infrared maps
%     xyz     H-by-W-by-3-by-n single, the real-world points of each depth
%             map, as rgbdUvzToXyz gives them (only with options.points)
%     info    1-by-n struct array, each element as rgbdFrameInfo gives it for
%             that set: which frames were taken (frame_id, timestamp, is_new)
%   Map k of a stack is what rgbdColor and rgbdInfrared would return after
%   the k-th of those syncs; after the call the last set stays latched.
%
%   While the set acquires in the background (rgbdStart), the n sets are the
%   next n sets of the buffer, in order, as rgbdSync latches them. Otherwise
%   each set waits for a new frame of every stream.
%
%   With the handles of several sensors of one set in a cell array, one latch
%   takes a set of every sensor, and frames is a 1-by-S struct array, element
%   s for the s-th handle (a field of a stream that sensor lacks is []).
%
%   Options (a struct; every field optional):
%     points   1 adds the field xyz (needs a depth stream); default 0
%
%   The stacks are allocated, whole, before the first set is taken: a call
%   that needs more memory than the system has available is refused with
%   rgbd:outOfMemory and takes nothing.
%
%   Errors:
%       rgbd:notEnoughInputs, rgbd:tooManyInputs, rgbd:tooManyOutputs
%           wrong number of arguments
%       rgbd:invalidHandle   an argument is not a sensor handle struct
%       rgbd:closedHandle    a handle was closed
%       rgbd:invalidArgument n is not a whole number 0 or more, or the
%                            handles are not of one set
%       rgbd:invalidOptions  options is not a struct with the field above
%       rgbd:outOfMemory     the stacks do not fit in the memory available
%       rgbd:acquisitionFailed
%                            the background acquisition failed
%
%   Example:
%       h = rgbdOpen(rgbd_sample_recording());
%       frames = rgbdGetFrames(h, 30);
%       rgbdClose(h);
%       mean_depth = mean(double(frames.depth), 3);
%       ids = arrayfun(@(i) i.depth.frame_id, frames.info);
%
%   See also rgbdSync, rgbdColor, rgbdInfrared, rgbdFrameInfo, rgbdStart,
%   rgbdUvzToXyz.

% SPDX-License-Identifier: BSD-3-Clause

% Argument checks, which need no sensor.
%!error id=rgbd:notEnoughInputs rgbdGetFrames (42)
%!error id=rgbd:invalidHandle rgbdGetFrames (42, 1)
%!error id=rgbd:invalidHandle rgbdGetFrames ({42}, 1)
%!error id=rgbd:invalidArgument rgbdGetFrames ({}, 1)
%!error id=rgbd:tooManyInputs rgbdGetFrames (42, 1, struct (), 1)
%!error id=rgbd:tooManyOutputs [a, b] = rgbdGetFrames (42, 1)

%!demo
%! % The mean of 30 depth maps of the bundled recording.
%! h = rgbdOpen (rgbd_sample_recording ());
%! frames = rgbdGetFrames (h, 30);
%! rgbdClose (h);
%! imagesc (mean (double (frames.depth), 3)); axis image off; colorbar ();
%! title ('mean depth of 30 frames (mm)');
