% SPDX-License-Identifier: BSD-3-Clause
% Points OpenNI at the toolbox folder's own simulated sensor, or back to the system's modules.

function rgbd_simulated_sensor (n, varargin)
  % RGBD_SIMULATED_SENSOR  Use the simulated RGB-D sensor that comes with the toolbox.
  %
  %   rgbd_simulated_sensor(n)
  %   rgbd_simulated_sensor(n, 'pacing', pacing)
  %   rgbd_simulated_sensor(n, 'faults', faults)
  %   rgbd_simulated_sensor('off')
  %
  %   Points OpenNI at the toolbox's own simulated sensor, an OpenNI driver module that renders a
  %   known scene (checkerboard floor, back wall, moving sphere), with n attached sensors (0 to 8).
  %   It takes effect at the next rgbdOpen or rgbdSensorCount; sensors already open are not moved.
  %   pacing is 'paced' (frames at the mode's rate, as a real sensor; the default) or 'fast' (a new
  %   frame whenever one is asked for); faults are injected faults such as 'stall_after=5'.
  %   rgbd_simulated_sensor('off') goes back to the system's OpenNI modules (attached sensors).
  %
  %   Errors:
  %       rgbd:invalidArgument   n is not a whole number from 0 to 8 or 'off', or a bad option
  %       rgbd:simulatedSensorMissing   the toolbox folder holds no simulated sensor module
  %       rgbd:cannotWrite   the OpenNI module list cannot be written to the temporary folder
  %
  %   Example:
  %       rgbd_simulated_sensor(2);
  %       disp(rgbdSensorCount());   % 2
  %
  %   See also rgbdSensorCount, rgbdOpen, rgbd_sample_recording.
  if nargin < 1
    error ('rgbd:notEnoughInputs', 'rgbd_simulated_sensor needs the number of sensors or ''off''.');
  end
  if ischar (n) && strcmp (n, 'off')
    if nargin > 1
      error ('rgbd:tooManyInputs', 'rgbd_simulated_sensor(''off'') takes no options.');
    end
    unsetenv ('OPEN_NI_INSTALL_PATH');
    unsetenv ('RGBD_SIM_SENSORS');
    return;
  end
  if ~isnumeric (n) || ~isscalar (n) || ~isreal (n) || n ~= fix (n) || n < 0 || n > 8
    error ('rgbd:invalidArgument', 'rgbd_simulated_sensor: n must be a whole number from 0 to 8, or ''off''.');
  end
  settings = read_options (varargin);
  setenv ('OPEN_NI_INSTALL_PATH', openni_prefix ());
  setenv ('RGBD_SIM_SENSORS', sprintf ('%d', n));
  if isfield (settings, 'pacing'), setenv ('RGBD_SIM_PACING', settings.pacing); end
  if isfield (settings, 'faults'), setenv ('RGBD_SIM_FAULTS', settings.faults); end
end

function settings = read_options (options)
  settings = struct ();
  if mod (numel (options), 2) ~= 0
    error ('rgbd:invalidArgument', 'rgbd_simulated_sensor: options come as name, value pairs.');
  end
  for k = 1:2:numel (options)
    name = options{k};
    value = options{k + 1};
    if ~ischar (name) || ~ischar (value)
      error ('rgbd:invalidArgument', 'rgbd_simulated_sensor: option names and values are text.');
    end
    switch name
      case 'pacing'
        if ~any (strcmp (value, {'paced', 'fast'}))
          error ('rgbd:invalidArgument', 'rgbd_simulated_sensor: pacing is ''paced'' or ''fast''.');
        end
      case 'faults'
      otherwise
        error ('rgbd:invalidArgument', 'rgbd_simulated_sensor: unknown option ''%s''.', name);
    end
    settings.(name) = value;
  end
end

% OpenNI reads its module list from <prefix>/var/lib/ni/modules.xml, with absolute module paths.
% The toolbox folder may be read-only or moved, so the list is written to a private temporary
% prefix, once per session, naming the module where the folder is now.
function prefix = openni_prefix ()
  persistent written;
  module = fullfile (fileparts (mfilename ('fullpath')), 'openni', 'lib', 'libRgbdSimSensor.so');
  if ~exist (module, 'file')
    error ('rgbd:simulatedSensorMissing', 'rgbd_simulated_sensor: no simulated sensor module at %s.', module);
  end
  if ~isempty (written) && strcmp (written.module, module) && exist (written.list, 'file')
    prefix = written.prefix;
    return;
  end
  prefix = tempname ();
  ni = fullfile (prefix, 'var', 'lib', 'ni');
  [made, message] = mkdir (ni);
  if ~made
    error ('rgbd:cannotWrite', 'rgbd_simulated_sensor: cannot create %s: %s', ni, message);
  end
  modules = [{module}, openni_file_modules()];
  text = '<Modules>';
  for k = 1:numel (modules)
    text = [text, sprintf('\n  <Module path="%s" configDir="%s" />', xml_text (modules{k}), xml_text (ni))];
  end
  text = [text, sprintf('\n</Modules>\n')];
  list = fullfile (ni, 'modules.xml');
  write_text (list, text);
  write_text (fullfile (ni, 'licenses.xml'), sprintf ('<Licenses>\n</Licenses>\n'));
  written = struct ('module', module, 'list', list, 'prefix', prefix);
end

% OpenNI's own mock-node, codec and recorder modules, which playing and making recordings need.
function found = openni_file_modules ()
  found = {};
  folders = {'/usr/lib', '/usr/lib/x86_64-linux-gnu', '/usr/lib/aarch64-linux-gnu', '/usr/local/lib'};
  names = {'libnimMockNodes.so.0', 'libnimCodecs.so.0', 'libnimRecorder.so.0'};
  for k = 1:numel (names)
    for f = 1:numel (folders)
      candidate = fullfile (folders{f}, names{k});
      if exist (candidate, 'file')
        found{end + 1} = candidate;
        break;
      end
    end
  end
end

function write_text (file, text)
  fid = fopen (file, 'w');
  if fid < 0
    error ('rgbd:cannotWrite', 'rgbd_simulated_sensor: cannot write %s.', file);
  end
  fprintf (fid, '%s', text);
  fclose (fid);
end

% A path as XML attribute text.
function text = xml_text (text)
  text = strrep (text, '&', '&amp;');
  text = strrep (text, '<', '&lt;');
  text = strrep (text, '"', '&quot;');
end

%!error id=rgbd:notEnoughInputs rgbd_simulated_sensor ()
%!error id=rgbd:invalidArgument rgbd_simulated_sensor (9)
%!error id=rgbd:invalidArgument rgbd_simulated_sensor (1.5)
%!error id=rgbd:invalidArgument rgbd_simulated_sensor ('on')
%!error id=rgbd:invalidArgument rgbd_simulated_sensor (1, 'pacing', 'slow')
%!error id=rgbd:invalidArgument rgbd_simulated_sensor (1, 'colour', 'red')
%!error id=rgbd:tooManyInputs rgbd_simulated_sensor ('off', 'pacing', 'fast')

% The count follows n from one context to the next; 'off' leaves OpenNI to the system's modules.
%!test
%! for n = [3 0 1]
%!   rgbd_simulated_sensor (n);
%!   assert (rgbdSensorCount (), n);
%! end
%! rgbd_simulated_sensor ('off');
%! assert (getenv ('OPEN_NI_INSTALL_PATH'), '');
%! rgbd_simulated_sensor (1);
