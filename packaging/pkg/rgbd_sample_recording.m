% SPDX-License-Identifier: BSD-3-Clause
% Gives the XML file that plays the recording in the toolbox folder, wherever the folder is.

function xml = rgbd_sample_recording ()
  % RGBD_SAMPLE_RECORDING  Path of the OpenNI XML file that plays the bundled recording.
  %
  %   xml = rgbd_sample_recording()
  %
  %   Returns the XML file that plays the small recording of the simulated scene (30 frames of
  %   colour, depth and infrared, 640x480) that comes with the toolbox. Open it like a sensor with
  %   h = rgbdOpen(rgbd_sample_recording()). Playback loops. No sensor is needed.
  %
  %   Errors:
  %       rgbd:recordingMissing   the toolbox folder holds no recording
  %       rgbd:cannotWrite   the XML file cannot be written to the temporary folder
  %
  %   See also rgbdOpen, rgbd_simulated_sensor, rgbd_demo.
  persistent written;
  oni = fullfile (fileparts (mfilename ('fullpath')), 'data', 'sim_scene.oni');
  if ~exist (oni, 'file')
    error ('rgbd:recordingMissing', 'rgbd_sample_recording: no recording at %s.', oni);
  end
  % OpenNI reads the recording's path from the XML file as an absolute path; the toolbox folder may
  % be read-only or moved, so the XML file is written to the temporary folder, once per session.
  if ~isempty (written) && strcmp (written.oni, oni) && exist (written.xml, 'file')
    xml = written.xml;
    return;
  end
  xml = [tempname(), '_sim_scene.xml'];
  fid = fopen (xml, 'w');
  if fid < 0
    error ('rgbd:cannotWrite', 'rgbd_sample_recording: cannot write %s.', xml);
  end
  fprintf (fid, ['<OpenNI>\n  <Log writeToConsole="false" writeToFile="false">\n' ...
                 '    <LogLevel value="3"/>\n  </Log>\n  <ProductionNodes>\n' ...
                 '    <Recording file="%s"/>\n  </ProductionNodes>\n</OpenNI>\n'], xml_text (oni));
  fclose (fid);
  written = struct ('oni', oni, 'xml', xml);
end

% A path as XML attribute text.
function text = xml_text (text)
  text = strrep (text, '&', '&amp;');
  text = strrep (text, '<', '&lt;');
  text = strrep (text, '"', '&quot;');
end

% The recording plays like a sensor: depth, colour and infrared, frames with content.
%!test
%! rgbd_simulated_sensor (1);
%! h = rgbdOpen (rgbd_sample_recording ());
%! assert ([h.context_initialised h.has_depth_node h.has_image_node h.has_ir_node], [1 1 1 1]);
%! assert (rgbdSync (h));
%! [rgb, depth] = rgbdColor (h);
%! rgbdClose (h);
%! assert (size (rgb), [480 640 3]);
%! assert (any (depth(:)) && any (rgb(:)));
%! assert (strcmp (rgbd_sample_recording (), rgbd_sample_recording ()));
