function rgbd_test_sensors (n)
  % Sets how many simulated sensors the next OpenNI context sees.
  setenv ("RGBD_SIM_SENSORS", num2str (n));
end
