% RGBDSENSORINFO  What an open sensor is: identity, modes, intrinsics, range.
%
%   info = rgbdSensorInfo(h)
%
%   info is a struct with the fields
%       device        name, vendor, serial (text, '' where the driver gives
%                     none), module (the OpenNI driver module's name and
%                     version) and index (the sensor index of the open). A
%                     recording names the sensor that recorded it where its
%                     driver wrote that into the file (the simulated sensor
%                     does); other files give OpenNI player's description.
%       depth, image, ir
%                     [] for a stream the handle did not open, else a struct:
%           width, height, fps   the node's current mode
%           modes         N-by-3 [width height fps] of every mode the node
%                         offers, in OpenNI's order, without repeats; a
%                         recording offers the one mode it was recorded in
%           pixel_format  OpenNI's name of the pixel format ('Grayscale16',
%                         'RGB24', ...)
%           intrinsics    fx, fy, cx, cy in pixels and the field of view
%                         hfov, vfov in degrees ([] without a depth node)
%         depth also has
%           max_depth     the deepest depth the device reports, in mm
%           zero_plane_distance, zero_plane_pixel_size
%                         the device's ZPD and ZPPS (mm), which its field of
%                         view is derived from; [] where it reports none
%       registration  true while depth is drawn as the colour camera sees it
%                     (rgbdSync with adjust_view_point): then the depth map
%                     and the image share the colour camera's pixels. For a
%                     recording, whether its depth was recorded so (the
%                     depth node's Registration property in the file).
%       recording     [] for a live sensor; for a recording a struct with
%                     repeat (true: playback starts again after the last
%                     frame; an XML file's own repeat setting unless rgbdOpen
%                     was given one), frames (depth, image, ir: the frames of
%                     each stream in the file, [] for a stream it lacks),
%                     duration (seconds: the depth stream's frames, or the
%                     first stream's without depth, over its frame rate) and
%                     recorded_at (when recording began, 'YYYY-MM-DDThh:mm:ssZ'
%                     in UTC, '' where the file does not say)
%
%   Intrinsics. OpenNI's real-world axes are X right, Y up, Z forward, in
%   mm; pixel (u, v) counts from 0 at the top-left corner (u = column - 1,
%   v = row - 1). The intrinsics reproduce rgbdUvzToXyz exactly (to single
%   precision rounding):
%       X = (u - cx) * Z / fx        Y = (cy - v) * Z / fy
%   with fx = width / (2 tan(hfov/2)), cx = width / 2, and likewise fy, cy.
%   The usual pinhole convention has Y down; there the same numbers apply:
%       X = (u - cx) * Z / fx        Y_down = (v - cy) * Z / fy = -Y
%   so the camera matrix is K = [fx 0 cx; 0 fy cy; 0 0 1]. OpenNI gives a
%   field of view for depth nodes only: the image and IR intrinsics are the
%   depth node's field of view at their own size. For IR (the depth camera
%   itself) they are exact; for the image they are exact while registration
%   is true and otherwise stand for the colour camera only as far as its
%   field of view equals the depth camera's.
%
%   Errors:
%       rgbd:notEnoughInputs, rgbd:tooManyInputs, rgbd:tooManyOutputs
%                            wrong number of arguments
%       rgbd:invalidHandle   the argument is not a sensor handle struct
%       rgbd:closedHandle    the handle was closed (or the toolbox cleared)
%       rgbd:openFailed      the handle's open did not succeed
%
%   Example: the camera matrix of the depth map, for another library.
%       h = rgbdOpen(struct('depth_node', struct()));
%       info = rgbdSensorInfo(h);
%       k = info.depth.intrinsics;
%       K = [k.fx 0 k.cx; 0 k.fy k.cy; 0 0 1]
%       fprintf('%s, serial %s\n', info.device.name, info.device.serial);
%       rgbdClose(h);
%
%   See also rgbdSensorList, rgbdUvzToXyz, rgbdFrameInfo, rgbdOpen.

% SPDX-License-Identifier: BSD-3-Clause

% Argument checks, which need no sensor.
%!error id=rgbd:notEnoughInputs rgbdSensorInfo ()
%!error id=rgbd:invalidHandle rgbdSensorInfo (42)
%!error id=rgbd:tooManyInputs rgbdSensorInfo (42, 1)
%!error id=rgbd:tooManyOutputs [a, b] = rgbdSensorInfo (42)
