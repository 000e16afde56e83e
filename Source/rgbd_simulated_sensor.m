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
  %                  'stall_after=K:KIND' only that stream (depth, image
  %                                      or ir) stops after its K-th frame
  %                  'depth_mode=WxH[@F]' the depth node offers that one
  %                                      mode only (F defaults to 30)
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
  %   and attached sensors: OPEN_NI_INSTALL_PATH is what it was before OpenNI
  %   was first pointed at a simulated sensor, by this function or by the
  %   launcher (./rgbd octave) that started the host. That earlier value is
  %   kept in the environment variable RGBD_OPEN_NI_INSTALL_PATH_BEFORE.
  %
  %   prefix is the private OpenNI prefix in use, empty after 'off'. It is the
  %   folder's simulated_sensor folder; when the toolbox folder has moved and
  %   cannot be written, a copy of its module list in the user's own folder
  %   under tempdir (rgbd-UID, mode 0700), which later sessions reuse.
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
  if nargin < 1
    error ('rgbd:notEnoughInputs', 'rgbd_simulated_sensor: takes a sensor count or ''off''');
  end
  if ischar (n) || isa (n, 'string')
    if ~ strcmp (rgbd_text_argument (n, 'rgbd_simulated_sensor', 'the first argument'), 'off') || nargin > 1
      error ('rgbd:invalidArgument', ...
             'rgbd_simulated_sensor: the only text first argument is ''off'', with no options');
    end
    restore_install_path ();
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
  remember_install_path ();
  setenv ('OPEN_NI_INSTALL_PATH', prefix);
  setenv ('RGBD_SIM_SENSORS', sprintf ('%d', n));
  setenv ('RGBD_SIM_PACING', pacing);
  setenv ('RGBD_SIM_FAULTS', faults);
  if nargout == 0, clear prefix; end
end

% What OPEN_NI_INSTALL_PATH was before OpenNI was first pointed at a simulated
% sensor is kept in the environment variable RGBD_OPEN_NI_INSTALL_PATH_BEFORE
% ('unset', or 'set:' and the value), so that 'off' finds it whoever pointed
% OpenNI there: an earlier call, this session before "clear all", or the
% launcher (./rgbd octave, ./rgbd test) that started the host.
function remember_install_path ()
  if isempty (getenv ('RGBD_OPEN_NI_INSTALL_PATH_BEFORE'))
    current = getenv ('OPEN_NI_INSTALL_PATH');
    if isempty (current)
      setenv ('RGBD_OPEN_NI_INSTALL_PATH_BEFORE', 'unset');
    else
      setenv ('RGBD_OPEN_NI_INSTALL_PATH_BEFORE', ['set:' current]);
    end
  end
end

function restore_install_path ()
  before = getenv ('RGBD_OPEN_NI_INSTALL_PATH_BEFORE');
  if strncmp (before, 'set:', 4)
    restore_variable ('OPEN_NI_INSTALL_PATH', {before(5:end)});
  elseif strcmp (before, 'unset')
    restore_variable ('OPEN_NI_INSTALL_PATH', {});
  end
  restore_variable ('RGBD_OPEN_NI_INSTALL_PATH_BEFORE', {});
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

% The prefix's modules.xml names the module and its folder by absolute path:
% it is checked, and written anew when the toolbox folder has moved. A list
% that lacks the simulated sensor or one of OpenNI's file modules (playback,
% recording) is broken and gets those found on this machine.
function prefix = simulated_sensor_prefix ()
  folder = fullfile (fileparts (mfilename ('fullpath')), 'simulated_sensor');
  module = fullfile (folder, 'libRgbdSimSensor.so');
  listing = fullfile ('var', 'lib', 'ni', 'modules.xml');
  if ~ exist (module, 'file')
    error ('rgbd:noSimulatedSensor', 'rgbd_simulated_sensor: the module %s is missing', module);
  end
  modules = '';
  fid = fopen (fullfile (folder, listing), 'r');
  if fid >= 0
    modules = fread (fid, [1, Inf], '*char');
    fclose (fid);
  end
  % Every entry whose module exists keeps it; the simulated sensor's is this
  % folder's, and every module's configuration folder is the prefix.
  % regexprep would read backslashes in the path as escapes.
  paths = {module};
  for entry = regexp (modules, '<Module [^>]*/>', 'match')
    path = regexp (entry{1}, 'path="([^"]*)"', 'tokens', 'once');
    if isempty (path) || ~ isempty (regexp (path{1}, 'libRgbdSimSensor\.so$', 'once'))
      continue;
    end
    path = xml_unescape (path{1});
    if exist (path, 'file') && ~ any (strcmp (paths, path))
      paths{end + 1} = path;
    end
  end
  for name = {'nimMockNodes', 'nimCodecs', 'nimRecorder'}
    if all (cellfun (@isempty, regexp (paths, ['lib' name{1} '\.so'], 'once')))
      paths{end + 1} = openni_module (name{1});
    end
  end
  lines = cell (1, numel (paths));
  for k = 1:numel (paths)
    lines{k} = sprintf ('    <Module path="%s" configDir="%s" />\n', ...
                        rgbd_xml_escape (paths{k}), rgbd_xml_escape (folder));
  end
  modules = ['<Modules>' sprintf('\n') lines{:} '</Modules>' sprintf('\n')];
  licenses = ['<Licenses>' sprintf('\n') '</Licenses>' sprintf('\n')];
  prefix = rgbd_folder_files (folder, {listing, modules; ...
                                       fullfile('var', 'lib', 'ni', 'licenses.xml'), licenses});
end

% One of OpenNI's own modules, where OpenNI's packages install it.
function path = openni_module (name)
  folders = {'/usr/lib', '/usr/local/lib', '/usr/lib64'};
  for multiarch = dir ('/usr/lib/*-linux-gnu*')'
    folders{end + 1} = fullfile ('/usr/lib', multiarch.name);
  end
  for k = 1:numel (folders)
    for suffix = {'.so.0', '.so'}
      path = fullfile (folders{k}, ['lib' name suffix{1}]);
      if exist (path, 'file'), return; end
    end
  end
  error ('rgbd:noSimulatedSensor', ...
         'rgbd_simulated_sensor: OpenNI''s module lib%s.so is in none of %s', name, ...
         strjoin (folders, ', '));
end

function text = xml_unescape (text)
  text = strrep (text, '&quot;', '"');
  text = strrep (text, '&lt;', '<');
  text = strrep (text, '&gt;', '>');
  text = strrep (text, '&amp;', '&');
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
