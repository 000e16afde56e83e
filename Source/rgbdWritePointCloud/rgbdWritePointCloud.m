% RGBDWRITEPOINTCLOUD  Write points, with colours, to a PLY or PCD file.
%
%   rgbdWritePointCloud(file, xyz)
%   rgbdWritePointCloud(file, xyz, rgb)
%   rgbdWritePointCloud(file, xyz, rgb, options)
%   rgbdWritePointCloud(file, xyz, options)
%
%   Writes the points of xyz to file, in the format its extension names:
%   .ply (the Polygon File Format) or .pcd (the Point Cloud Library's
%   format). Point-cloud tools and libraries open both.
%
%   Arguments:
%       file     the file to write (character vector or string scalar)
%       xyz      an M-by-N-by-3 map of points as rgbdUvzToXyz returns it,
%                or an N-by-3 array of points (X, Y, Z per row); single or
%                double, in millimetres, OpenNI's axes (X right, Y up, Z
%                away from the sensor)
%       rgb      [] or a uint8 array of the colours: M-by-N-by-3 for a map
%                (as rgbdColor returns it), N-by-3 for an array of points
%       options  a struct with any of the fields
%                  format     'binary' (default: little-endian binary) or
%                             'ascii' (text)
%                  units      'mm' (default) or 'm': coordinates in metres
%                  organized  true keeps the M-by-N layout of a map (PCD
%                             only): every pixel is a point, those without
%                             a depth sample are NaN (default false)
%                  overwrite  true replaces an existing regular file
%                             (default false: an existing file is left as
%                             it is); nothing else is ever replaced
%
%   Points without a depth sample (Z = 0, as rgbdUvzToXyz gives for a
%   depth of 0) and points that are not finite are left out. A map's
%   points are written row by row, the top row first, each row from left
%   to right. The file is written under a temporary name beside it and
%   renamed when complete: a failed write leaves no partial file and keeps
%   the file it would have replaced. A symbolic link to a regular file is
%   followed (the link stays). The name is only a name: no shell or
%   wildcard reads it.
%
%   PLY files hold "vertex" elements with float x, y, z and, with rgb,
%   uchar red, green, blue. PCD files (version 0.7) hold float x, y, z and
%   rgb packed in one 4-byte unsigned integer (TYPE U) as the Point Cloud
%   Library packs it: red * 65536 + green * 256 + blue.
%
%   Errors:
%       rgbd:notEnoughInputs, rgbd:tooManyInputs, rgbd:tooManyOutputs
%                              wrong number of arguments
%       rgbd:invalidArgument   file is not text or names no .ply or .pcd
%                              file
%       rgbd:invalidPointMap   xyz is not a real M-by-N-by-3 or N-by-3
%                              single or double array
%       rgbd:invalidImage      rgb is not uint8 of the size xyz calls for
%       rgbd:invalidOptions    options is not a struct of the fields
%                              above, or asks for organized with PLY
%       rgbd:fileExists        the file exists and options.overwrite is
%                              not set
%       rgbd:cannotWrite       the file cannot be written (no permission,
%                              disk full) or is not a regular file (a
%                              folder, fifo, device, dangling link), also
%                              with overwrite
%
%   Example: the point cloud of one frame, in metres, for another tool.
%       h = rgbdOpen(struct('depth_node', struct(), 'image_node', struct()));
%       rgbdSync(h, struct('adjust_view_point', true));
%       [rgb, depth] = rgbdColor(h);
%       rgbdWritePointCloud('frame.ply', rgbdUvzToXyz(h, depth), rgb, ...
%                           struct('units', 'm'));
%       rgbdClose(h);
%
%   See also rgbdUvzToXyz, rgbdColor, rgbdSensorInfo.

% SPDX-License-Identifier: BSD-3-Clause

% Argument checks, which need no sensor.
%!error id=rgbd:notEnoughInputs rgbdWritePointCloud ('x.ply')
%!error id=rgbd:tooManyOutputs x = rgbdWritePointCloud ('x.ply', zeros (1, 3))
%!error id=rgbd:invalidArgument rgbdWritePointCloud ('x.txt', zeros (1, 3))
%!error id=rgbd:invalidOptions rgbdWritePointCloud ('x.ply', zeros (1, 3), struct ('organized', true))
