function prefix = rgbd_simulated_sensor (n, varargin)
  % RGBD_SIMULATED_SENSOR  Use the toolbox's simulated sensor, or go back.
  %
  %   rgbd_simulated_sensor(n)
  %   rgbd_simulated_sensor(n, 'pacing', pacing, 'faults', faults)
  %   rgbd_simulated_sensor('off')
  %   prefix = rgbd_simulated_sensor(...)
  %
  %   rgbd_simulated_sensor(n) points OpenNI at the simulated sensor that comes
  %   with the toolbox, so that you can try everything without a sensor: the
  %   OpenNI contexts made from then on see n simulated sensors (0 to 8) and
  %   none of the attached ones. A context is made by rgbdSensorCount and by
  %   an rgbdOpen that starts a set of sensors, so call it before the first
  %   rgbdOpen; sensors already open keep what they have. The simulated sensor
  %   shows a known scene (a floor, a wall and a moving sphere) in colour,
  %   depth and infrared, in the modes and with the properties of an RGB-D
  %   sensor.
  %
  %   Options, as name-value pairs (character vectors or strings):
  %       'pacing'   'paced' (default): frames come at the frame rate, as
  %                  from a sensor
  %                  'fast': a new frame at every rgbdSync, for tests
  %       'faults'   '' (default) or a comma-separated list of
  %                  'stall_after=K'     no frame after the K-th: rgbdSync
  %                                      then returns false
  %                  'fail_create=KIND'  opening a node of that kind fails
  %                                      (depth, image, ir, user, scene,
  %                                      hands or device)
  %                  'image_format=yuv422', 'image_format=grayscale8'
  %                                      the colour node streams another
  %                                      pixel format
  %                  'no_data'           no frame data before the first
  %                                      update
  %
  %   rgbd_simulated_sensor('off') goes back to the system's OpenNI modules
  %   and attached sensors (and the OPEN_NI_INSTALL_PATH there was before the
  %   first call).
  %
  %   prefix is the private OpenNI prefix in use, empty after 'off'. It is the
  %   folder's simulated_sensor folder; when the toolbox folder has moved and
  %   cannot be written, a copy of its module list under tempdir.
  %
  %   Example:
  %       rgbd_simulated_sensor(2);
  %       rgbdSensorCount()                      % 2
  %       h = rgbdOpen(struct('depth_node', struct()));
  %       rgbdSync(h); depth = rgbdInfrared(h); rgbdClose(h);
  %       rgbd_simulated_sensor('off');
  %
  %   See also rgbdSensorCount, rgbdOpen, rgbd_sample_recording.

% SPDX-License-Identifier: BSD-3-Clause
  persistent system_install_path
  if nargin < 1
    error ('rgbd:notEnoughInputs', 'rgbd_simulated_sensor: takes a sensor count or ''off''');
  end
  if ischar (n) || isa (n, 'string')
    if ~ strcmp (rgbd_text_argument (n, 'rgbd_simulated_sensor', 'the first argument'), 'off') || nargin > 1
      error ('rgbd:invalidArgument', ...
             'rgbd_simulated_sensor: the only text first argument is ''off'', with no options');
    end
    if iscell (system_install_path)
      restore_variable ('OPEN_NI_INSTALL_PATH', system_install_path);
      system_install_path = [];
    end
    restore_variable ('RGBD_SIM_SENSORS', {});
    restore_variable ('RGBD_SIM_PACING', {});
    restore_variable ('RGBD_SIM_FAULTS', {});
    prefix = '';
    if nargout == 0, clear prefix; end
    return;
  end
  if ~ (isnumeric (n) && isreal (n) && isscalar (n) && n == fix (n) && n >= 0 && n <= 8)
    error ('rgbd:invalidArgument', 'rgbd_simulated_sensor: the sensor count must be a whole number from 0 to 8');
  end
  [pacing, faults] = read_options (varargin);

  prefix = simulated_sensor_prefix ();
  if ~ iscell (system_install_path)
    system_install_path = current_variable ('OPEN_NI_INSTALL_PATH');
  end
  setenv ('OPEN_NI_INSTALL_PATH', prefix);
  setenv ('RGBD_SIM_SENSORS', sprintf ('%d', n));
  setenv ('RGBD_SIM_PACING', pacing);
  setenv ('RGBD_SIM_FAULTS', faults);
  if nargout == 0, clear prefix; end
end

function [pacing, faults] = read_options (options)
  pacing = 'paced';
  faults = '';
  if mod (numel (options), 2) ~= 0
    error ('rgbd:invalidArgument', 'rgbd_simulated_sensor: options come as name-value pairs');
  end
  for k = 1:2:numel (options)
    name = rgbd_text_argument (options{k}, 'rgbd_simulated_sensor', 'an option name');
    value = rgbd_text_argument (options{k + 1}, 'rgbd_simulated_sensor', ['the value of ' name]);
    switch lower (name)
      case 'pacing'
        if ~ any (strcmp (value, {'paced', 'fast'}))
          error ('rgbd:invalidArgument', 'rgbd_simulated_sensor: pacing must be ''paced'' or ''fast''');
        end
        pacing = value;
      case 'faults'
        faults = value;
      otherwise
        error ('rgbd:invalidArgument', ...
               'rgbd_simulated_sensor: unknown option ''%s'' (options: ''pacing'', ''faults'')', name);
    end
  end
end

% The prefix's modules.xml names the module and its folder by absolute path: it is checked, and
% written anew when the toolbox folder has moved.
function prefix = simulated_sensor_prefix ()
  folder = fullfile (fileparts (mfilename ('fullpath')), 'simulated_sensor');
  module = fullfile (folder, 'libRgbdSimSensor.so');
  listing = fullfile ('var', 'lib', 'ni', 'modules.xml');
  if ~ exist (module, 'file')
    error ('rgbd:noSimulatedSensor', 'rgbd_simulated_sensor: the module %s is missing', module);
  end
  fid = fopen (fullfile (folder, listing), 'r');
  if fid < 0
    error ('rgbd:noSimulatedSensor', 'rgbd_simulated_sensor: the module list %s is missing', ...
           fullfile (folder, listing));
  end
  modules = fread (fid, [1, Inf], '*char');
  fclose (fid);
  % Every entry keeps its module; the simulated sensor's is this folder's, and every module's
  % configuration folder is the prefix. regexprep would read backslashes in the path as escapes.
  entries = regexp (modules, '<Module [^>]*/>', 'match');
  lines = cell (1, numel (entries));
  for k = 1:numel (entries)
    path = regexp (entries{k}, 'path="([^"]*)"', 'tokens', 'once');
    if isempty (path), continue; end
    path = path{1};
    if ~ isempty (regexp (path, 'libRgbdSimSensor\.so$', 'once')), path = rgbd_xml_escape (module); end
    lines{k} = sprintf ('    <Module path="%s" configDir="%s" />\n', path, rgbd_xml_escape (folder));
  end
  modules = ['<Modules>' sprintf('\n') lines{:} '</Modules>' sprintf('\n')];
  licenses = ['<Licenses>' sprintf('\n') '</Licenses>' sprintf('\n')];
  prefix = rgbd_folder_files (folder, {listing, modules; ...
                                       fullfile('var', 'lib', 'ni', 'licenses.xml'), licenses});
end

% A variable's value as a one-element cell, or an empty cell when it is not set.
function value = current_variable (name)
  text = getenv (name);
  if isempty (text)
    value = {};
  else
    value = {text};
  end
end

function restore_variable (name, value)
  if ~ isempty (value)
    setenv (name, value{1});
  elseif exist ('unsetenv')
    unsetenv (name);
  else
    setenv (name, '');
  end
end
