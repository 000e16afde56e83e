% RGB-D sensor toolbox for GNU Octave and MATLAB, through OpenNI 1.x
% Version 0.1.0 22-Dec-2026
%
% Opening and closing
%   rgbdSensorCount        - Count the attached sensors without opening one.
%   rgbdSensorList         - List the attached sensors and their serial numbers.
%   rgbdOpen               - Open a sensor (XML file, .oni file or struct).
%   rgbdClose              - Stop a sensor's streams and free its handle.
%   rgbd_sample_recording  - XML file that plays the bundled recording.
%   rgbd_simulated_sensor  - Use the bundled simulated sensor, or go back.
%
% Recording
%   rgbdRecord             - Record a sensor's frames to an .oni file.
%   rgbdRepairRecording    - Playable copy of an unfinished recording.
%
% Frames
%   rgbdSync               - Wait for new frames and latch them.
%   rgbdColor              - Colour image and depth map last latched.
%   rgbdInfrared           - Infrared map (and depth map) last latched.
%   rgbdFrameInfo          - Frame IDs, timestamps and sizes last latched.
%   rgbdGetFrames          - The next n frame sets as stacks of maps.
%   rgbdPreview            - Show the sensor's streams live in one figure.
%   rgbdSensorInfo         - Identity, modes and intrinsics of an open sensor.
%   rgbdStart              - Acquire every frame in the background.
%   rgbdStop               - Stop background acquisition.
%   rgbdFlush              - Discard the buffered frame sets not yet latched.
%   rgbdSeek               - Go to a frame of a recording.
%   rgbdExport             - Write frames as an image sequence (PNG, lists).
%
% Coordinates
%   rgbdUvzToXyz           - Depth map to a map of real-world points (mm).
%   rgbdXyzToUvz           - Real-world points to image column, row and depth.
%   rgbdWritePointCloud    - Write points, with colours, to a PLY or PCD file.
%
% Device properties
%   rgbdReadParam          - Read a named property (Gain, ZPD, S2D, ...).
%   rgbdWriteParam         - Set a named property.
%
% Demo and examples
%   rgbd_demo                     - Read frames and write PNG pictures of them.
%   rgbd_example_live_depth       - Live view of the first attached sensor.
%   rgbd_example_several_sensors  - Read a frame of every attached sensor.
%   rgbd_example_properties       - Read and write properties.
%
% A minimal session, with the simulated sensor:
%   rgbd_simulated_sensor(1);
%   h = rgbdOpen(struct('depth_node', struct(), 'image_node', struct()));
%   rgbdSync(h);
%   [rgb, depth] = rgbdColor(h);
%   rgbdClose(h);

% SPDX-License-Identifier: BSD-3-Clause
