% RGBD_EXAMPLE_LIVE_DEPTH  Show the first attached sensor's depth map, live.
%
%   Opens the depth node of sensor 0 with a configuration struct and redraws its
%   depth map for 300 frames (about 10 s), or until the figure window is closed.
%   Run it as
%       rgbd_example_live_depth
%   With no sensor attached, use the simulated one: rgbd_simulated_sensor(1)
%   before running it.
%
%   See also rgbdOpen, rgbdSync, rgbdInfrared, rgbd_demo.

% SPDX-License-Identifier: BSD-3-Clause

if rgbdSensorCount () == 0
  error ('rgbd_example_live_depth: no sensor found');
end
sensor = rgbdOpen (struct ('depth_node', struct ('width', 640, 'height', 480, 'fps', 30)));
close_sensor = onCleanup (@() rgbdClose (sensor));

fig = figure ('name', 'depth (mm)');
rgbdSync (sensor);
[~, depth] = rgbdInfrared (sensor);     % the depth map alone (rgbdColor needs a colour node too)
picture = imagesc (depth, [500 5000]);   % fixed colour scale, so that colours stay comparable
axis image off;
colormap (jet (256));
colorbar ();

for frame = 1:300
  if ~ ishghandle (fig)
    break;                               % the window was closed
  end
  rgbdSync (sensor, struct ('wait', 'all'));   % every frame, at the sensor's full rate
  [~, depth] = rgbdInfrared (sensor);
  set (picture, 'cdata', depth);
  title (sprintf ('frame %d, centre %d mm', frame, depth(ceil (end / 2), ceil (end / 2))));
  drawnow ();
end
clear close_sensor;                      % closes the sensor
