function path = rgbd_sample_recording ()
  % RGBD_SAMPLE_RECORDING  OpenNI XML file that plays the bundled recording.
  %   path = rgbd_sample_recording() returns the XML file of the small
  %   recording of the simulated scene (colour, depth and infrared, 640x480,
  %   30 frames) that comes with the toolbox. Open it with
  %   h = rgbdOpen(rgbd_sample_recording()). Playback runs at the recorded
  %   rate and loops (playbackSpeed="1" repeat="true" in the file; see the
  %   README on changing them), and rgbdSync(h, struct('wait', 'all')) reads
  %   its frames one by one.
  %
  %   The XML file names the recording by its absolute path. After the toolbox
  %   folder has moved, the first call writes it anew; when the folder is
  %   read-only, the file is written under tempdir instead and that path is
  %   returned.
  %
  %   See also rgbdOpen, rgbd_simulated_sensor, rgbd_demo.

% SPDX-License-Identifier: BSD-3-Clause
  folder = fileparts (mfilename ('fullpath'));
  recording = fullfile (folder, 'data', 'sim_scene.oni');
  if ~ exist (recording, 'file')
    error ('rgbd:noRecording', 'rgbd_sample_recording: the recording %s is missing', recording);
  end
  xml = sprintf (['<OpenNI>\n' ...
                  '  <Log writeToConsole="false" writeToFile="false">\n' ...
                  '    <LogLevel value="3"/>\n' ...
                  '  </Log>\n' ...
                  '  <ProductionNodes>\n' ...
                  '    <!-- playbackSpeed: 1 plays at the recorded rate, 2 twice as fast, 0 as fast as frames are read.\n' ...
                  '         repeat: "true" starts again at the end, "false" stops there. -->\n' ...
                  '    <Recording file="%s" playbackSpeed="1" repeat="true"/>\n' ...
                  '  </ProductionNodes>\n' ...
                  '</OpenNI>\n'], rgbd_xml_escape (recording));
  relative = fullfile ('data', 'sim_scene.xml');
  path = fullfile (rgbd_folder_files (folder, {relative, xml}), relative);
end
