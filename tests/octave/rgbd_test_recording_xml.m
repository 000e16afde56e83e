function xml = rgbd_test_recording_xml (xml, recording)
  % Writes the OpenNI XML file xml, which plays the recording named, and returns its name. The
  % name goes into the file as it is, so that tests can also give names that OpenNI must refuse.
  %   h = rgbdOpen (rgbd_test_recording_xml ([file '.xml'], file));

% SPDX-License-Identifier: BSD-3-Clause
  fid = fopen (xml, 'w');
  fprintf (fid, '<OpenNI><ProductionNodes><Recording file="%s"/></ProductionNodes></OpenNI>\n', recording);
  fclose (fid);
end
