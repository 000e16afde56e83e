% Escapes text for an XML attribute value (paths may hold &, <, > or ").

% SPDX-License-Identifier: BSD-3-Clause
function text = rgbd_xml_escape (text)
  text = strrep (text, '&', '&amp;');
  text = strrep (text, '<', '&lt;');
  text = strrep (text, '>', '&gt;');
  text = strrep (text, '"', '&quot;');
end
