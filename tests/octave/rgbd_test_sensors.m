function rgbd_test_sensors (n)
  % Sets how many simulated sensors the next OpenNI context sees, through the toolbox's own
  % rgbd_simulated_sensor where the toolbox folder has one (which also points OpenNI at it).
  if exist ("rgbd_simulated_sensor")
    rgbd_simulated_sensor (n);
  else
    setenv ("RGBD_SIM_SENSORS", num2str (n));
  end
end
