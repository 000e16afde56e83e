function [id, message] = rgbd_test_error (call)
  % The identifier and the message of the error that call () raises; both empty when it raises
  % none. Tests compare them instead of catching the error themselves:
  %   assert (rgbd_test_error (@() rgbdSync (h, 1)), 'rgbd:invalidOptions');
  %   [~, message] = rgbd_test_error (@() rgbdOpen (config));

% SPDX-License-Identifier: BSD-3-Clause
  id = '';
  message = '';
  try
    call ();
  catch err
    id = err.identifier;
    message = err.message;
  end
end
