function rgbd_test_assert_error (call, id)
  % Fails unless call () raises an error with the identifier id; the failure names the error that
  % came instead, with its message, or says that none came.
  %   rgbd_test_assert_error (@() rgbdReadParam (h, 5), 'rgbd:invalidArgument');

% SPDX-License-Identifier: BSD-3-Clause
  try
    call ();
  catch err
    if ~strcmp (err.identifier, id)
      error ('%s expected, got %s: %s', id, err.identifier, err.message);
    end
    return;
  end
  error ('no error raised, %s expected', id);
end
