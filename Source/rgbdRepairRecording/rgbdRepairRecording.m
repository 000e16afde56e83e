% RGBDREPAIRRECORDING  Recover the frames of a recording never finished.
%
%   rgbdRepairRecording(file)
%   rgbdRepairRecording(file, repaired_file)
%   report = rgbdRepairRecording(...)
%
%   A recording whose process was killed, crashed or lost power before
%   rgbdRecord(h) or rgbdClose(h) completed it is refused by rgbdOpen as "not
%   finished". rgbdRepairRecording writes a playable copy of it holding every
%   complete frame: the frames up to the first one that was cut short, then
%   what completing the file adds. The input is never changed. Before the copy
%   takes its name, OpenNI's player plays it through: every frame it reports
%   must decode, and otherwise no copy is left and the error names the first
%   frame that does not.
%
%   The copy goes to repaired_file, or by default beside the input with
%   '_repaired' before '.oni' (take1.oni gives take1_repaired.oni; a name
%   without that extension gets '_repaired.oni', take1 gives
%   take1_repaired.oni, so that rgbdOpen plays the copy); an existing file
%   is never replaced. Without an output the function prints
%   what it wrote; report is a struct with the fields
%       file               the copy's path
%       depth, image, ir   the frames kept per stream (0 for one not recorded)
%       was_finished       true when the input was complete already (the copy
%                          then holds all of it)
%   A stream cut before its first frame is kept without frames: such a copy
%   plays with rgbdSync(h, struct('wait', 'any')).
%
%   Errors:
%       rgbd:fileInUse           the file is still being recorded (by this or
%                                another process)
%       rgbd:fileExists          the copy's path exists already
%       rgbd:nothingToRepair     the file holds no complete frame
%       rgbd:damagedRecording    the file is not an OpenNI recording this
%                                function can read, or a frame it keeps does
%                                not play (the message names its byte offset)
%       rgbd:badFile             the file does not exist, cannot be read or is
%                                not a file
%       rgbd:cannotWrite         the copy cannot be written
%       rgbd:invalidArgument, rgbd:notEnoughInputs, rgbd:tooManyInputs,
%       rgbd:tooManyOutputs
%
%   Example:
%       r = rgbdRepairRecording('take1.oni');
%       h = rgbdOpen(r.file, struct('repeat', 0));
%
%   See also rgbdRecord, rgbdOpen.

% SPDX-License-Identifier: BSD-3-Clause

% Argument checks, which need no file.
%!error id=rgbd:notEnoughInputs rgbdRepairRecording ()
%!error id=rgbd:invalidArgument rgbdRepairRecording (42)
%!error id=rgbd:invalidArgument rgbdRepairRecording ("")
%!error id=rgbd:tooManyInputs rgbdRepairRecording ("a.oni", "b.oni", 3)
%!error id=rgbd:badFile rgbdRepairRecording (tempname ())
