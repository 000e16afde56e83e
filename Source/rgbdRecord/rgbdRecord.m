% RGBDRECORD  Record an open sensor's frames to an OpenNI recording (.oni).
%
%   rgbdRecord(h, file)
%   rgbdRecord(h, file, options)
%   rgbdRecord(h)
%
%   rgbdRecord(h, file) starts recording every map node that the handle h opened
%   (depth, image, IR) to the OpenNI recording file, with lossless codecs. From
%   then on every rgbdSync of the sensor adds the frames it latches to the file.
%   Give the file the extension .oni so that rgbdOpen(file) plays it back.
%   Sensors of one set can each record to their own file; a sync of any of them
%   updates the whole set, so each file gets the frames of every sync of the
%   set.
%
%   An existing file is left as it is (error rgbd:fileExists) unless
%   options.overwrite is 1:
%       rgbdRecord(h, 'take1.oni', struct('overwrite', true))
%
%   rgbdRecord(h), or rgbdRecord(h, []), stops the recording and completes the
%   file. rgbdClose(h) stops it too, and so does clearing the toolbox's
%   functions ("clear functions", "clear all") or leaving the host: the file is
%   complete and playable in every case (OpenNI cannot play a recording that
%   holds no frame at all). Stopping a sensor that is not recording gives the
%   warning rgbd:notRecording.
%
%   rgbdSync(h) waits twice (any stream, then every stream), and each wait adds
%   a frame to the file; with rgbdSync(h, struct('wait', 'all')) each sync adds
%   exactly the frame it latches.
%
%   Errors (the sensor keeps running and keeps any recording it had):
%       rgbd:alreadyRecording    the sensor is recording already; stop that
%                                recording first
%       rgbd:fileExists          the file exists and options.overwrite is not
%                                set
%       rgbd:cannotWrite         the folder does not exist or cannot be written,
%                                or the path is a folder or not a regular file
%       rgbd:fileInUse           the file is being recorded or played back by an
%                                open sensor
%       rgbd:noMapNode           the sensor has no depth, image or IR node (or
%                                its open failed)
%       rgbd:recordingFailed     OpenNI could not record; its reason is in the
%                                message
%       rgbd:invalidArgument     the file is not text, is empty or contains a
%                                NUL character
%       rgbd:invalidOptions      options is not a 1-by-1 struct with only the
%                                field overwrite, a real scalar
%       rgbd:invalidHandle, rgbd:closedHandle, rgbd:notEnoughInputs,
%       rgbd:tooManyInputs, rgbd:tooManyOutputs
%
%   Example:
%       h = rgbdOpen(struct('depth_node', struct(), 'image_node', struct()));
%       rgbdRecord(h, 'take1.oni');
%       for k = 1:30
%           rgbdSync(h, struct('wait', 'all'));
%       end
%       rgbdRecord(h);
%       rgbdClose(h);
%       p = rgbdOpen('take1.oni', struct('repeat', 0));
%
%   See also rgbdOpen, rgbdSync, rgbdClose.

% SPDX-License-Identifier: BSD-3-Clause

% Argument checks, which need no sensor.
%!error id=rgbd:notEnoughInputs rgbdRecord ()
%!error id=rgbd:invalidHandle rgbdRecord (42, 'take.oni')
%!error id=rgbd:invalidHandle rgbdRecord (struct ('depth_obj', uint8 (1:8)))
%!error id=rgbd:tooManyInputs rgbdRecord (42, 'take.oni', struct ('overwrite', 1), 4)
