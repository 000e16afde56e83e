% Counting sensors with a context of the function's own: the simulated sensor offers as many
% colour streams as RGBD_SIM_SENSORS says.

% SPDX-License-Identifier: BSD-3-Clause

%!test
%! for n = [0 1 3]
%!   rgbd_test_sensors (n);
%!   assert (rgbdSensorCount (), n);
%! end

%!test
%! ## Arguments are ignored; without an output variable the count becomes ans.
%! rgbd_test_sensors (3);
%! assert (rgbdSensorCount (1, "two", struct ()), 3);
%! rgbdSensorCount ();
%! assert (ans, 3);
%! assert (class (ans), "double");

%!test
%! ## Counting while a sensor is open leaves that sensor working.
%! rgbd_test_sensors (3);
%! h = rgbdOpen (struct ("depth_node", struct ()));
%! unwind_protect
%!   assert (rgbdSensorCount (), 3);
%!   rgbdSync (h);
%!   xyz = rgbdUvzToXyz (h, uint16 (1000));
%!   assert (double (xyz(3)), 1000);
%! unwind_protect_cleanup
%!   rgbdClose (h);
%! end_unwind_protect

%!error id=rgbd:tooManyOutputs [a, b] = rgbdSensorCount ();
