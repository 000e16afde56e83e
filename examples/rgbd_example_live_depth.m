% RGBD_EXAMPLE_LIVE_DEPTH  Show the first attached sensor's streams, live.
%
%   Opens the depth and colour streams of sensor 0 and shows them with
%   rgbdPreview, depth in a colour map with a scale bar in millimetres, until
%   the figure window is closed or a key is pressed in it. Run it as
%       rgbd_example_live_depth
%   It needs a display. With no sensor attached, use the simulated one:
%   rgbd_simulated_sensor(1) before running it (or ./rgbd view --sim from the
%   shell).
%
%   See also rgbdPreview, rgbdOpen, rgbdGetFrames, rgbd_demo.

% SPDX-License-Identifier: BSD-3-Clause

if rgbdSensorCount () == 0
  error ('rgbd_example_live_depth: no sensor found');
end
sensor = rgbdOpen (struct ('depth_node', struct (), 'image_node', struct ()));
close_sensor = onCleanup (@() rgbdClose (sensor));
fig = rgbdPreview (sensor);             % returns when the window is closed or a key is pressed
clear close_sensor;                     % closes the sensor
