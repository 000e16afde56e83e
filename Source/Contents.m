% RGB-D sensor toolbox for GNU Octave and MATLAB, through OpenNI 1.x
% Version 0.1.0 22-Dec-2026
%
% Opening and closing
%   rgbdSensorCount        - Count the attached sensors without opening one.
%   rgbdOpen               - Open a sensor from an OpenNI XML file or a configuration struct.
%   rgbdClose              - Stop a sensor's streams and free what rgbdOpen allocated.
%   rgbd_sample_recording  - Path of the XML file that plays the bundled recording.
%   rgbd_simulated_sensor  - Use the bundled simulated sensor instead of attached ones.
%
% Recording
%   rgbdRecord             - Record a sensor's frames to an .oni file (rgbdOpen plays it back).
%   rgbdRepairRecording    - Playable copy of a recording that was never finished.
%
% Frames
%   rgbdSync               - Wait for new frames and latch them (optionally align depth to colour).
%   rgbdColor              - Colour image and depth map last latched.
%   rgbdInfrared           - Infrared map and, on request, depth map last latched.
%   rgbdFrameInfo          - Frame IDs, timestamps and sizes of the frames last latched.
%
% Coordinates
%   rgbdUvzToXyz           - Depth map to a map of real-world points (mm).
%   rgbdXyzToUvz           - Real-world points to image column, row and depth.
%
% Device properties
%   rgbdReadParam          - Read a named property (Gain, ZPD, S2D, ...).
%   rgbdWriteParam         - Set a named property.
%
% Demo and examples
%   rgbd_demo                     - Read frames and write pictures of them (PNG, no display needed).
%   rgbd_example_live_depth       - Live depth display.
%   rgbd_example_several_sensors  - Open every attached sensor and read a frame from each.
%   rgbd_example_properties       - Read and write properties.
%
% A minimal session, with the simulated sensor:
%   rgbd_simulated_sensor(1);
%   h = rgbdOpen(struct('depth_node', struct(), 'image_node', struct()));
%   rgbdSync(h);
%   [rgb, depth] = rgbdColor(h);
%   rgbdClose(h);

% SPDX-License-Identifier: BSD-3-Clause
