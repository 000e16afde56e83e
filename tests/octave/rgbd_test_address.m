function address = rgbd_test_address (h, field)
  % The address that the given field of a handle struct holds, as a uint64, so that tests can
  % compare two handles' objects or make a handle that points elsewhere.
  %   same_sensor = rgbd_test_address (a, 'sensor') == rgbd_test_address (b, 'sensor');

% SPDX-License-Identifier: BSD-3-Clause
  address = typecast (h.(field), 'uint64');
end
