% RGBDSTART  Acquire every frame in the background, into a buffer.
%
%   rgbdStart(h)
%   rgbdStart(h, options)
%   state = rgbdStart(...)
%
%   Starts a thread that takes every frame set of the handle's whole set
%   of sensors (every stream of every sensor that shares its context, as
%   rgbdSync with wait 'all' would) at the sensors' own rate, and copies
%   each set into a buffer reserved now. The start costs no frame, whatever
%   the buffer's size: the first set holds the first frames after the last
%   rgbdSync. While it runs,
%   rgbdSync(h) latches the oldest unread set at once, or waits for the
%   next one; every set comes once, in order, and rgbdColor, rgbdInfrared,
%   rgbdFrameInfo, rgbdUvzToXyz and rgbdXyzToUvz read the latched set. A
%   loop slower than the sensor thus still gets every frame, as long as
%   the buffer holds the backlog. rgbdRecord records every set the thread
%   takes, whatever the loop does.
%
%   A set holds one instant, as rgbdSync with wait 'all' latches it: the
%   depth and IR frames of a sensor are of the same frame, its colour frame
%   is of that frame or the one before, and every sensor of the set follows
%   the same rule. A stream that stalls (no frame for 2 s) does not stop the
%   others: the sets then carry the streams that deliver, with is_new false
%   and stalled true for the stalled one in rgbdFrameInfo; once it delivers
%   again, the sets are whole again.
%
%   Nothing is lost unseen: every frame a sensor makes after the last sync
%   before rgbdStart is in a set or counted in rgbdFrameInfo, per stream
%   (dropped), whatever lost it: a full buffer, the thread late on a busy
%   machine, or the process stopped (a debugger, a machine that swaps). The
%   counts equal the gaps in the frame IDs. The thread only waits and
%   copies; where the process may raise its scheduling priority (a
%   real-time limit, or the capability to raise it), it runs before other
%   work; without that right it runs at the usual priority, and on a machine
%   whose cores are all busy it may come late to a frame, which it counts.
%
%   rgbdStop ends it; so do rgbdClose of
%   any handle of the set, clear functions, clear mex and leaving the host.
%
%   options is a struct with any of these fields (others are refused):
%       buffer      how many frame sets the buffer holds (a whole number,
%                   1 or more); default two seconds of the slowest stream
%                   (60 sets at 30 frames per second)
%       overflow    what a full buffer does with a new set:
%                   'keep_oldest'  (default) unread sets stay; the new set
%                                  is dropped and counted
%                   'keep_newest'  the oldest unread set is overwritten
%                                  and counted
%       adjust_view_point   as in rgbdSync, set once for the whole
%                   acquisition; rgbdSync may not change it while it runs
%
%   Memory: a set takes width*height*2 bytes per depth or IR stream and
%   width*height*3 per colour stream; the buffer takes buffer + 2 sets
%   (one latched, one being filled): 2.2 MB a set for depth, colour and
%   IR at 640x480, so 60 sets take about 130 MB, as the thread first fills
%   them. A buffer larger than the memory the system has available is
%   refused with rgbd:outOfMemory, naming the bytes it asks, and nothing
%   starts.
%
%   state (only when asked for) is a struct with the fields buffered,
%   dropped, overflowed, capacity, bytes and stalled, as
%   rgbdFrameInfo(h).acquisition gives them.
%
%   While acquiring, rgbdSync returns false when no set came within its
%   usual timeout (a stalled sensor), and acquisition goes on; it returns
%   at once with false at the end of a recording that does not repeat.
%   rgbdReadParam, rgbdWriteParam, the conversions and rgbdRecord are
%   serialised with the thread. rgbdOpen of another sensor into an
%   acquiring set is refused with rgbd:acquiring. An error in the thread
%   ends acquisition and is raised by the next rgbdSync, rgbdFrameInfo or
%   rgbdStop with the identifier rgbd:acquisitionFailed.
%
%   Errors:
%       rgbd:notEnoughInputs, rgbd:tooManyInputs, rgbd:tooManyOutputs
%                              wrong number of arguments
%       rgbd:invalidHandle     the first argument is not a sensor handle
%       rgbd:closedHandle      the handle was closed (or the toolbox was
%                              cleared since it was opened)
%       rgbd:invalidOptions    options is not a struct of the fields above
%       rgbd:alreadyAcquiring  the set acquires already
%       rgbd:noMapNode         the set has no depth, image or IR stream
%       rgbd:viewPointUnavailable  adjust_view_point asks for a view point
%                              the depth node cannot change to (a
%                              recording); nothing started
%       rgbd:outOfMemory       the buffer cannot be had; nothing started
%
%   Example: every frame, although each loop takes longer than a frame:
%   100 loops take about 6 s, in which the sensor makes about 180 sets; the
%   buffer holds the backlog, and no set is dropped.
%       h = rgbdOpen(struct('image_node', struct(), 'depth_node', struct()));
%       rgbdStart(h, struct('buffer', 150));
%       for k = 1:100
%           if ~rgbdSync(h), break; end
%           [rgb, depth] = rgbdColor(h);
%           pause(0.05);                          % the work of one loop
%       end
%       info = rgbdFrameInfo(h);
%       fprintf('%d sets dropped\n', info.acquisition.dropped);
%       rgbdStop(h);
%       rgbdClose(h);
%
%   See also rgbdStop, rgbdFlush, rgbdSync, rgbdFrameInfo, rgbdRecord.

% SPDX-License-Identifier: BSD-3-Clause

% Argument checks, which need no sensor.
%!error id=rgbd:notEnoughInputs rgbdStart ()
%!error id=rgbd:invalidHandle rgbdStart (42)
%!error id=rgbd:tooManyInputs rgbdStart (42, struct (), 3)
%!error id=rgbd:tooManyOutputs [a, b] = rgbdStart (42)
