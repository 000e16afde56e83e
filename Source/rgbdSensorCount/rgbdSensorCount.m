% RGBDSENSORCOUNT  Count the attached RGB-D sensors without opening one.
%
%   n = rgbdSensorCount()
%
%   Starts a short-lived OpenNI context of its own, counts the sensors that
%   OpenNI can provide a colour (image) stream for, and shuts that context down
%   again; nothing is kept between calls and no sensor is opened. A sensor
%   without a colour stream is not counted. Use the count to choose a sensor
%   index for rgbdOpen(config, k), k from 0 to n-1.
%
%   Arguments: none; any that are given are ignored.
%
%   Output:
%       n        the number of sensors, a double. 0 also stands for every
%                failure (OpenNI cannot start, or the search fails). The count
%                is returned even when no output variable is named, as ans.
%
%   Errors:
%       rgbd:tooManyOutputs     more than one output asked for
%
%   Example:
%       n = rgbdSensorCount();
%       cfg = struct('depth_node', struct());
%       for k = 0:n-1
%           h(k+1) = rgbdOpen(cfg, k);
%       end
%
%   See also rgbdOpen.

% SPDX-License-Identifier: BSD-3-Clause

% Argument checks, which need no sensor.
%!error id=rgbd:tooManyOutputs [a, b] = rgbdSensorCount ()

%!demo
%! % Three simulated sensors, then the system's OpenNI modules again.
%! rgbd_simulated_sensor (3);
%! fprintf ('%d simulated sensors\n', rgbdSensorCount ());
%! rgbd_simulated_sensor ('off');
%! fprintf ('%d attached sensors\n', rgbdSensorCount ());
