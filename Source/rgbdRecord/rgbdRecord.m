% RGBDRECORD  Record an open sensor's frames to an OpenNI recording (.oni).
%
%   rgbdRecord(h, file)
%   rgbdRecord(h, file, options)
%   rgbdRecord(h)
%   rgbdRecord(h, next_file)       (while recording: switches files)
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
%   complete and playable in every case. A recording that holds no frame (no
%   rgbdSync since it started) cannot be played by OpenNI, so its file is
%   removed; rgbdRecord(h) then warns rgbd:emptyRecording. Stopping a sensor
%   that is not recording gives the warning rgbd:notRecording.
%
%   rgbdRecord(h, next_file) while recording switches to next_file between two
%   frames: every frame goes to exactly one of the two files, none is lost, and
%   the first file is completed at once (in a few milliseconds). Long runs can
%   so be split into files of any length.
%
%   A full disk: the space that the next frames and completing the file need is
%   kept reserved as the file grows. When it cannot be had, the recording stops
%   there and then, and the next rgbdSync warns rgbd:recordingFailed, saying the
%   disk is full and how many frames the file holds; the file is complete and
%   plays every one of them, and the sensor keeps running. Any other failed
%   write (a file-size limit, a file system that cannot reserve space filled by
%   another program) stops the recording in the same way at the last complete
%   frames, the warning naming the reason; so does a file deleted, moved or
%   replaced while it is recorded, once.
%
%   While a file is recorded it holds an advisory lock: no other recording, of
%   this or another process, may write it (overwrite neither), and rgbdOpen does
%   not play it (rgbd:fileInUse). A file played by an open sensor is not
%   replaced either. A file left unfinished by a killed process is recovered
%   with rgbdRepairRecording.
%
%   rgbdSync(h) waits twice (any stream, then every stream), and each wait adds
%   a frame to the file; with rgbdSync(h, struct('wait', 'all')) each sync adds
%   exactly the frame it latches.
%
%   Errors (the sensor keeps running and keeps any recording it had):
%       rgbd:fileExists          the file exists and options.overwrite is not
%                                set
%       rgbd:cannotWrite         the folder does not exist or cannot be written,
%                                or the path is a folder, not a regular file or
%                                a dangling symbolic link
%       rgbd:fileInUse           the file is being recorded or played back (in
%                                this or another process)
%       rgbd:noMapNode           the sensor has no depth, image or IR node (or
%                                its open failed)
%       rgbd:recordingFailed     OpenNI could not record, or the disk has too
%                                little free space; the reason is in the message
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
%   See also rgbdOpen, rgbdSync, rgbdClose, rgbdRepairRecording.

% SPDX-License-Identifier: BSD-3-Clause

% Argument checks, which need no sensor.
%!error id=rgbd:notEnoughInputs rgbdRecord ()
%!error id=rgbd:invalidHandle rgbdRecord (42, 'take.oni')
%!error id=rgbd:invalidHandle rgbdRecord (struct ('depth_obj', uint8 (1:8)))
%!error id=rgbd:tooManyInputs rgbdRecord (42, 'take.oni', struct ('overwrite', 1), 4)
