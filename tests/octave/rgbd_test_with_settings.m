function rgbd_test_with_settings (body, pacing, faults)
  % Calls body () with the simulated sensor's pacing (RGBD_SIM_PACING) set to pacing and, when
  % given, its faults (RGBD_SIM_FAULTS) set to faults; afterwards, also when body fails, each
  % setting is back at the value it had. The sensor reads them when a context is initialised.
  %   rgbd_test_with_settings (@() check_paced (rgbdOpen (config)), 'paced', 'stall_after=2');

% SPDX-License-Identifier: BSD-3-Clause
  names = {'RGBD_SIM_PACING'};
  values = {pacing};
  if nargin > 2
    names{end + 1} = 'RGBD_SIM_FAULTS';
    values{end + 1} = faults;
  end
  before = cellfun (@getenv, names, 'UniformOutput', false);
  restore = onCleanup (@() set_all (names, before));
  set_all (names, values);
  body ();
end

function set_all (names, values)
  for k = 1:numel (names)
    setenv (names{k}, values{k});
  end
end
