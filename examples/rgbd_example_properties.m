% RGBD_EXAMPLE_PROPERTIES  Read and write device properties by name.
%
%   Opens the depth node of the first sensor, prints a few properties, changes
%   the gain and reads it back, restores it, and plots the shift-to-depth table.
%   Run it as
%       rgbd_example_properties
%   Names are case-sensitive; an unknown name reads as 0 and is ignored when
%   written. With no sensor attached, use the simulated one:
%   rgbd_simulated_sensor(1) before running it.
%
%   See also rgbdReadParam, rgbdWriteParam.

% SPDX-License-Identifier: BSD-3-Clause

sensor = rgbdOpen (struct ('depth_node', struct ()));
close_sensor = onCleanup (@() rgbdClose (sensor));

for name = {'Gain', 'HoleFilter', 'MaxDepthValue', 'ZPD', 'ZPPS', 'LDDIS'}
  fprintf ('%-14s %g\n', name{1}, rgbdReadParam (sensor, name{1}));
end

gain = rgbdReadParam (sensor, 'Gain');
rgbdWriteParam (sensor, 'Gain', gain + 10);
fprintf ('Gain set to %g, reads back %g\n', gain + 10, rgbdReadParam (sensor, 'Gain'));
rgbdWriteParam (sensor, 'Gain', gain);

s2d = rgbdReadParam (sensor, 'S2D');       % depth in mm for each raw shift value
plot (0:numel (s2d) - 1, s2d);
xlabel ('shift'); ylabel ('depth (mm)'); title ('shift-to-depth table (S2D)');
clear close_sensor;
