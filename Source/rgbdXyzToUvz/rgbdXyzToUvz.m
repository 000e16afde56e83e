% RGBDXYZTOUVZ  Project real-world points into the depth image (u, v, depth).
%
%   uvz = rgbdXyzToUvz(h, xyz)
%   uvz = rgbdXyzToUvz(h, points)
%
%   Converts every point through the depth node of the open sensor h, with
%   OpenNI's real-world-to-projective conversion (see Memory below); the
%   counterpart of rgbdUvzToXyz.
%
%   Arguments:
%       h        the sensor handle from rgbdOpen
%       xyz      a real single M-by-N-by-3 map of real-world points in
%                millimetres: xyz(:,:,1) X, xyz(:,:,2) Y, xyz(:,:,3) Z, as
%                rgbdUvzToXyz returns it
%       points   or a real single n-by-3 list, one point [X Y Z] per row
%       Nothing else is accepted: convert double data with single(...) first.
%
%   Output:
%       uvz      a uint16 array of the input's shape (M-by-N-by-3, or n-by-3 for
%                a list). Plane (or column) 1 holds the image column, 2 the
%                image row and 3 the depth of each point, counting from 0: the
%                top-left pixel is column 0, row 0, that is uvz index (1, 1).
%                Each value is truncated toward zero and kept modulo 65536, so
%                -1 stores 65535 and -0.7 stores 0; NaN and infinite values
%                store 0. No point is filtered: points outside the image give
%                coordinates outside it. Because of the truncation, a round trip
%                rgbdXyzToUvz(h, rgbdUvzToXyz(h, depth)) gives back each depth
%                exactly, and each column and row either exactly or one less
%                (float rounding just below the integer). When the handle has no
%                depth node, its open did not succeed, or OpenNI reports a
%                failed conversion, uvz is all zeros; no error is raised for
%                these.
%
%   Errors:
%       rgbd:notEnoughInputs, rgbd:tooManyInputs, rgbd:tooManyOutputs
%           wrong number of arguments
%       rgbd:invalidHandle      h is not a sensor handle
%       rgbd:closedHandle       h was closed (or the toolbox was cleared since
%                               it was opened)
%       rgbd:invalidPointMap    the points are not real single, or not
%                               M-by-N-by-3 or n-by-3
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
%       uvz = rgbdXyzToUvz(h, single([0 0 2000; 250 -100 1500]))
%           % two points, one per row
%       rgbdClose(h);
%
%   See also rgbdUvzToXyz, rgbdOpen.

% SPDX-License-Identifier: BSD-3-Clause

% Argument checks, which need no sensor.
%!error id=rgbd:notEnoughInputs rgbdXyzToUvz ()
%!error id=rgbd:invalidHandle rgbdXyzToUvz (42, zeros (4, 3, 'single'))
%!error id=rgbd:invalidHandle rgbdXyzToUvz (struct ('depth_obj', uint8 (1:8)), zeros (4, 3, 'single'))
%!error id=rgbd:notEnoughInputs rgbdXyzToUvz (42)
