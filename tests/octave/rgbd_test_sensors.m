function rgbd_test_sensors (n)
  % Sets how many simulated sensors the next OpenNI context sees. Through the toolbox folder's
  % rgbd_simulated_sensor, which also points OpenNI at the folder's simulated sensor, so that the
  % same tests run from an installed package. The pacing and faults already set are kept; with no
  % pacing set (a user's "pkg test rgbd") it is fast, so that no result depends on the machine's
  % load; the tests about pacing choose it themselves.

% SPDX-License-Identifier: BSD-3-Clause
  pacing = getenv ("RGBD_SIM_PACING");
  if isempty (pacing)
    pacing = "fast";
  end
  rgbd_simulated_sensor (n, "pacing", pacing, "faults", getenv ("RGBD_SIM_FAULTS"));
end
