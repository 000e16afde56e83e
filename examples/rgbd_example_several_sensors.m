% RGBD_EXAMPLE_SEVERAL_SENSORS  Open every attached sensor, read a frame of it.
%
%   Counts the sensors, opens the depth and colour nodes of each by index (they
%   share one OpenNI context), latches one set of frames and prints what each
%   sensor sees. Run it as
%       rgbd_example_several_sensors
%   To try it with three simulated sensors: rgbd_simulated_sensor(3) before
%   running it.
%
%   See also rgbdSensorCount, rgbdOpen, rgbdSync, rgbdClose.

% SPDX-License-Identifier: BSD-3-Clause

n = rgbdSensorCount ();
fprintf ('%d sensor(s) attached\n', n);
cfg = struct ('depth_node', struct (), 'image_node', struct ());
sensors = {};
for k = 0:n - 1
  sensors{end + 1} = rgbdOpen (cfg, k);   % index 0 first, then 1, 2, ...
end

if n > 0
  % One sync per loop, on any handle of the set, latches new frames of every sensor of the set.
  rgbdSync (sensors{1}, struct ('wait', 'all'));
end
for k = 1:n
  [rgb, depth] = rgbdColor (sensors{k});
  valid = depth(depth > 0);
  fprintf ('sensor %d of %d: median depth %5.0f mm, mean colour (%3.0f %3.0f %3.0f)\n', ...
           sensors{k}.sensor_index, sensors{k}.num_sensors, median (double (valid)), ...
           squeeze (mean (mean (rgb, 1), 2)));
end

for k = 1:n
  rgbdClose (sensors{k});                % the last close shuts the shared context down
end
