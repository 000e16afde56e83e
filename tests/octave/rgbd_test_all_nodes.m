function config = rgbd_test_all_nodes ()
  % A configuration struct for rgbdOpen that opens the depth, image and IR nodes, each in its
  % default mode.
  %   h = rgbdOpen (rgbd_test_all_nodes ());

% SPDX-License-Identifier: BSD-3-Clause
  config = struct ('depth_node', struct (), 'image_node', struct (), 'ir_node', struct ());
end
