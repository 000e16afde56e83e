% RGBDUVZTOXYZ  Turn a depth map into a map of real-world points.
%
%   xyz = rgbdUvzToXyz(h, depth)
%
%   Converts every element of the depth map through the depth node of the open
%   sensor h, with OpenNI's projective-to-real-world conversion (see Memory
%   below). Element (i, j) of depth is the projective point (X = j-1, Y = i-1, Z
%   = depth(i, j)): column and row count from 0, as OpenNI counts pixels. The
%   map's size is not compared with the depth node's resolution: any map is
%   converted all the same, element (i, j) as pixel (j-1, i-1).
%
%   Arguments:
%       h        the sensor handle from rgbdOpen
%       depth    a real uint16 depth map of M rows and N columns, in
%                millimetres, as rgbdColor and rgbdInfrared return it (for an
%                array of more than two dimensions, N counts every column after
%                the first dimension, as size(depth, 2) * size(depth, 3) * ...)
%
%   Output:
%       xyz      an M-by-N-by-3 single array: xyz(:,:,1) is the real-world X,
%                xyz(:,:,2) Y and xyz(:,:,3) Z of each element, in millimetres
%                (X right, Y up, Z away from the sensor). A depth of 0 (no
%                sample) gives the point (0, 0, 0). When the handle has no depth
%                node, its open did not succeed, or OpenNI reports a failed
%                conversion, xyz is all zeros; no error is raised for these.
%
%   Errors:
%       rgbd:notEnoughInputs, rgbd:tooManyInputs, rgbd:tooManyOutputs
%           wrong number of arguments
%       rgbd:invalidHandle      h is not a sensor handle
%       rgbd:closedHandle       h was closed (or the toolbox was cleared since
%                               it was opened)
%       rgbd:invalidDepthMap    depth is not a real uint16 array
%       rgbd:outOfMemory        the output cannot be allocated
%
%   Memory:
%       The toolbox computes the points itself, straight into the output, with
%       the arithmetic of OpenNI's conversion from the depth node's field of
%       view and resolution: the same bits as OpenNI's own call. Each depth
%       node is probed against OpenNI's call when it opens (and after a change
%       of its mode); on a node where any bit differs, the points pass through
%       OpenNI in blocks of 4096 instead, through a working block of 96 KiB
%       that the function keeps from its first such call until the toolbox is
%       cleared (clear functions) or the host exits. No call takes further
%       working memory, whatever the size of the map, and the results are the
%       same as converting all points at once.
%
%   Example:
%       h = rgbdOpen(struct('depth_node', struct()));
%       rgbdSync(h);
%       [~, depth] = rgbdInfrared(h);   % the depth map of a sensor opened
%                                       without colour
%       xyz = rgbdUvzToXyz(h, depth);
%       valid = depth > 0;
%       x = xyz(:,:,1); y = xyz(:,:,2); z = xyz(:,:,3);
%       plot3(x(valid), z(valid), y(valid), '.');
%       rgbdClose(h);
%
%   See also rgbdXyzToUvz, rgbdColor, rgbdInfrared, rgbdOpen.

% SPDX-License-Identifier: BSD-3-Clause

% Argument checks, which need no sensor.
%!error id=rgbd:notEnoughInputs rgbdUvzToXyz ()
%!error id=rgbd:invalidHandle rgbdUvzToXyz (42, zeros (4, 'uint16'))
%!error id=rgbd:invalidHandle rgbdUvzToXyz (struct ('depth_obj', uint8 (1:8)), zeros (4, 'uint16'))
%!error id=rgbd:notEnoughInputs rgbdUvzToXyz (42)

%!demo
%! % Real-world points of one frame of the bundled recording, every eighth pixel.
%! h = rgbdOpen (rgbd_sample_recording ());
%! rgbdSync (h);
%! [~, depth] = rgbdColor (h);
%! xyz = rgbdUvzToXyz (h, depth);
%! rgbdClose (h);
%! x = xyz(1:8:end, 1:8:end, 1); y = xyz(1:8:end, 1:8:end, 2); z = xyz(1:8:end, 1:8:end, 3);
%! plot3 (x(:), z(:), y(:), '.'); axis equal;
%! xlabel ('X (mm)'); ylabel ('Z (mm)'); zlabel ('Y (mm)');
