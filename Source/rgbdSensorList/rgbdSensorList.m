% RGBDSENSORLIST  List the attached sensors without opening them.
%
%   list = rgbdSensorList()
%
%   list is a 1-by-N struct array, one element per attached sensor in
%   OpenNI's order (1-by-0 when there is none), with the fields
%       index     the sensor index that rgbdOpen(config, index) takes
%       name      the device's name ('' where the driver gives none)
%       vendor    the vendor of its OpenNI driver module
%       serial    its serial number ('' where the driver gives none):
%                 rgbdOpen(struct(..., 'serial', serial)) opens it whatever
%                 its index, which can change between boots
%       depth, image, ir   true when it offers that stream
%   A short-lived OpenNI context of its own lists the devices and reads
%   each one's name and serial number through its device node, which it
%   releases at once; no stream is started. A sensor that another program
%   holds may show an empty name and serial. rgbdSensorCount stays the
%   quicker count of sensors with a colour stream.
%
%   Errors:
%       rgbd:tooManyInputs, rgbd:tooManyOutputs   wrong number of arguments
%       rgbd:sensorUnavailable   OpenNI cannot be initialised
%
%   Example: open the sensor with a given serial number.
%       list = rgbdSensorList();
%       for s = list
%           fprintf('%d: %s, serial %s\n', s.index, s.name, s.serial);
%       end
%       h = rgbdOpen(struct('depth_node', struct(), 'serial', list(1).serial));
%       rgbdClose(h);
%
%   See also rgbdSensorInfo, rgbdSensorCount, rgbdOpen.

% SPDX-License-Identifier: BSD-3-Clause

%!error id=rgbd:tooManyInputs rgbdSensorList (1)
%!error id=rgbd:tooManyOutputs [a, b] = rgbdSensorList ()
