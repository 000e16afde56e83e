% RGBDEXPORT  Write a recording or a sensor's frames as an image sequence.
%
%   report = rgbdExport(source, folder)
%   report = rgbdExport(source, folder, options)
%
%   source is a recording (.oni), an OpenNI XML file, or an open handle:
%   a recording's handle exports from the frame its next rgbdSync would
%   latch, a live sensor's the next frame sets (30 unless options.frames
%   says), taken by background acquisition as rgbdStart takes them, so
%   that none is missed (a sensor acquiring already is read as it is).
%   A file is opened for the export and closed after it, and every frame
%   set is read as rgbdSync with wait 'all' reads it. folder
%   is made when it does not exist; it gets the layout that RGB-D data
%   sets use and their tools read:
%       rgb/000001.png, ...   colour images, 8-bit RGB PNG
%       depth/000001.png, ... depth maps, 16-bit PNG: depth in mm times
%                             depth_scale / 1000 (0: no depth)
%       ir/000001.png, ...    infrared maps, 16-bit PNG
%       rgb.txt, depth.txt, ir.txt
%                             one 'timestamp file' line per frame
%                             (seconds, as rgbdFrameInfo gives them),
%                             after header lines that start with #
%       associations.txt      one 't_rgb rgb/file t_depth depth/file'
%                             line per set, as latched (with depth and
%                             colour)
%       camera_intrinsic.json the depth stream's pinhole intrinsics in
%                             Open3D's PinholeCameraIntrinsic format
%                             (width, height, intrinsic_matrix column-
%                             major [fx 0 0 0 fy 0 cx cy 1]), with
%                             depth_scale and registered
%   Files are numbered in the order of the export. The intrinsics are
%   rgbdSensorInfo's (Y down in the usual pinhole convention, so that
%   Open3D's points are rgbdUvzToXyz's with Y negated).
%
%   options is a struct with any of these fields (others are refused):
%       frames       [first last], frames of a recording (counted in its
%                    depth stream, as rgbdSeek counts); default from the
%                    start (a handle: from where it stands) to the end.
%                    For a live sensor the number of frame sets.
%       streams      'rgb' (or 'image'), 'depth', 'ir', or a cell array
%                    of them; default every stream the source has
%       depth_scale  PNG samples per metre; default 1000 (mm), 5000 gives
%                    the scale of the common benchmark data sets
%       registered   as rgbdSync's adjust_view_point: depth drawn as the
%                    colour camera sees it; default: as the source is
%       overwrite    true replaces an export in a folder that is not
%                    empty (its frame files, lists and intrinsics; other
%                    files stay); default false
%       progress     false silences the progress line (percent, frame
%                    sets per second) that exports longer than two
%                    seconds print once a second; default true
%
%   report is a struct with the fields folder, frames (frame sets
%   written), first (a recording's first frame; [] for a live sensor),
%   streams (cell array of the folders written) and seconds.
%
%   Files are created exclusively and renamed into place, so a name in
%   the folder only ever names a complete file. PNG files are encoded by
%   libpng on several threads, at zlib's fastest level, while the next
%   set is read: several hundred 640x480 sets per second.
%
%   Errors:
%       rgbd:notEnoughInputs, rgbd:tooManyInputs, rgbd:tooManyOutputs
%                              wrong number of arguments
%       rgbd:invalidArgument   source or folder is not of a kind above
%       rgbd:invalidHandle, rgbd:closedHandle   a bad handle
%       rgbd:invalidOptions    options is not a struct of the fields above,
%                              or names a stream the source lacks
%       rgbd:outOfRange        frames go past the end of the recording
%       rgbd:fileExists        folder exists and is not empty, without
%                              overwrite
%       rgbd:cannotWrite       folder cannot be made or written
%       rgbd:diskFull          the disk filled; the message says how many
%                              frame sets were written: those are
%                              complete and listed, later files removed
%       rgbd:acquiring         a recording's handle acquires (rgbdStart)
%                              and frames asks it to move
%       rgbd:stalled           a live sensor stopped delivering
%
%   Example:
%       report = rgbdExport(strrep(rgbd_sample_recording(), '.xml', '.oni'), ...
%                           fullfile(tempdir, 'scene'));
%       depth = imread(fullfile(report.folder, 'depth', '000001.png'));
%
%   See also rgbdOpen, rgbdSeek, rgbdSync, rgbdSensorInfo, rgbdUvzToXyz.

% SPDX-License-Identifier: BSD-3-Clause

% Argument checks, which need no sensor.
%!error id=rgbd:notEnoughInputs rgbdExport ()
%!error id=rgbd:notEnoughInputs rgbdExport ("a.oni")
%!error id=rgbd:tooManyInputs rgbdExport ("a.oni", "f", struct (), 4)
%!error id=rgbd:invalidArgument rgbdExport (42, "f")
%!error id=rgbd:invalidArgument rgbdExport ("a.oni", 42)
%!error id=rgbd:invalidArgument rgbdExport ("a.oni", "")
%!error id=rgbd:invalidOptions rgbdExport ("a.oni", "f", struct ("colour", 1))
%!error id=rgbd:invalidOptions rgbdExport ("a.oni", "f", struct ("depth_scale", 0))
%!error id=rgbd:invalidOptions rgbdExport ("a.oni", "f", struct ("frames", [3 2]))
%!error id=rgbd:invalidOptions rgbdExport ("a.oni", "f", struct ("streams", {{"rgb", "sound"}}))
