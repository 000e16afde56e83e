function files = rgbd_build (out_dir, dry_run, host)
  % RGBD_BUILD  Build the toolbox folder with the host's mex, without CMake.
  %
  %   rgbd_build()                 builds the folder <repository>/build-mex/rgbd
  %   rgbd_build(out_dir)          builds it as out_dir (name it rgbd: hosts know a toolbox by
  %                                its folder's name)
  %   rgbd_build(out_dir, true)    prints the commands and the folder's files; builds nothing
  %   rgbd_build(out_dir, true, host)   the same for host 'matlab' or 'octave' (default: this one)
  %   files = rgbd_build(...)      the folder's files, as paths relative to it
  %
  %   In MATLAB it makes the MEX files (.mexa64) with mex -R2017b; in Octave native Octave
  %   functions (.oct) with mkoctfile. Both lay out the folder that the CMake build makes:
  %       the plug-ins and their runtime library librgbd_runtime.so (found through the rpath
  %       $ORIGIN), the help texts, Contents.m, rgbd_sample_recording with the recording in data/,
  %       rgbd_simulated_sensor with the simulated sensor's OpenNI prefix in simulated_sensor/,
  %       the demo, the examples and resources/functionSignatures.json.
  %   The runtime library, the simulated sensor and the tool that records the sample are compiled
  %   with g++. It needs g++ (one that your MATLAB release supports) and OpenNI 1.x with its
  %   headers (Debian: libopenni-dev). out_dir may be a character vector or a string scalar.
  %   Then: addpath(out_dir), and rgbd_simulated_sensor(1) to try it without a sensor.

% SPDX-License-Identifier: BSD-3-Clause
  root = fileparts (fileparts (mfilename ('fullpath')));
  if nargin < 1 || isempty (out_dir), out_dir = fullfile (root, 'build-mex', 'rgbd'); end
  if nargin < 2, dry_run = false; end
  if nargin < 3
    if exist ('OCTAVE_VERSION', 'builtin'), host = 'octave'; else, host = 'matlab'; end
  end
  out_dir = text_argument (out_dir, 'out_dir');
  host = text_argument (host, 'host');
  source = fullfile (root, 'Source');
  common = fullfile (source, 'common');
  openni_include = '/usr/include/ni';
  is_octave = strcmp (host, 'octave');
  if is_octave
    mex_suffix = 'oct';
  elseif ~ exist ('OCTAVE_VERSION', 'builtin')
    mex_suffix = mexext ();
  else
    mex_suffix = 'mexa64';   % a dry run for MATLAB, shown in Octave
  end
  if ~ (is_octave || strcmp (host, 'matlab'))
    error ('rgbd:invalidArgument', 'rgbd_build: host must be ''matlab'' or ''octave''');
  end
  if ~ dry_run && is_octave ~= (exist ('OCTAVE_VERSION', 'builtin') ~= 0)
    error ('rgbd:invalidArgument', 'rgbd_build: only a dry run can be made for another host');
  end
  files = {};

  folders = {'', 'private', 'resources', 'data', fullfile('simulated_sensor', 'var', 'lib', 'ni')};
  for k = 1:numel (folders)
    folder = fullfile (out_dir, folders{k});
    run_step (dry_run, @() make_folder (folder), ['mkdir -p ' shell_quote(folder)]);
  end

  % The runtime library owns every native object behind the handles; it stays loaded (nodelete)
  % because OpenNI keeps callbacks into it for as long as a context lives.
  % TinyXML is the parser OpenNI itself reads XML files with: the recording checker uses it too.
  runtime_names = {'runtime/sensor_registry.cpp', 'runtime/sensor_open.cpp', 'runtime/sensor_info.cpp', ...
                   'runtime/sensor_acquisition.cpp', 'runtime/playback_seek.cpp', 'runtime/serialised_call.cpp', 'runtime/conversion_choice.cpp', ...
                   'runtime/address_arena.cpp', 'runtime/available_memory.cpp', ...
                   'recording/sensor_recording.cpp', 'recording/recording_check.cpp', ...
                   'recording/recording_walker.cpp', 'recording/walker_nodes.cpp', 'recording/walker_frame.cpp', ...
                   'recording/walker_fields.cpp', 'recording/byte_source.cpp', 'recording/frame_collector.cpp', ...
                   'recording/repair_writer.cpp', 'recording/recording_repair.cpp', 'recording/recording_finish.cpp', ...
                   'recording/write_guard.cpp', 'recording/repair_playback.cpp', 'host/host_allocator.cpp'};
  runtime_sources = fullfile (common, runtime_names);
  files{end + 1} = 'librgbd_runtime.so';
  run_shell (dry_run, ['g++ -std=gnu++17 -O2 -g -fPIC -shared -fvisibility=hidden ' ...
                       '-fvisibility-inlines-hidden -I' shell_quote(common) ...
                       ' -isystem ' shell_quote(openni_include) ' ' quote_all(runtime_sources) ...
                       ' -o ' shell_quote(fullfile (out_dir, files{end})) ...
                       ' -lOpenNI -ltinyxml -Wl,-z,nodelete -Wl,-Bsymbolic']);

  % The plug-ins: each with the shared host layer and kernels, linked to the runtime library.
  % Octave's mkoctfile cannot take paths with spaces: it is given space-free links to both folders.
  [mex_root, mex_out, remove_links] = mex_paths (dry_run, is_octave, root, out_dir);
  mex_common = fullfile (mex_root, 'Source', 'common');
  % The shared sources are compiled once; each plug-in links the objects it uses.
  % Each concern of the shared code has a folder of its own under common/.
  concerns = {'host', 'runtime', 'recording', 'kernels'};
  shared_all = {};
  for k = 1:numel (concerns)
    found = dir (fullfile (common, concerns{k}, '*.cpp'));
    names = strcat ([concerns{k} '/'], {found.name});
    shared_all = [shared_all, names];
  end
  % The host layer's back end is Octave's own API in Octave and the C MEX API in MATLAB.
  if is_octave
    other_back_end = {'host/host_mex.cpp'};
  else
    other_back_end = {'host/host_oct.cpp'};
  end
  shared_names = setdiff (shared_all, [runtime_names, other_back_end]);
  objects_dir = [tempname() '_objects'];
  run_step (dry_run, @() make_folder (objects_dir), ['mkdir -p ' shell_quote(objects_dir)]);
  remove_objects = onCleanup (@() remove_folder (dry_run, objects_dir));
  shared_objects = cell (1, numel (shared_names));
  for k = 1:numel (shared_names)
    [~, stem] = fileparts (shared_names{k});
    shared_objects{k} = fullfile (objects_dir, [stem '.o']);
    args = [mex_flags(is_octave, mex_common, openni_include), {'-c'}, ...
            object_flags(is_octave, objects_dir, shared_objects{k}), ...
            {fullfile(mex_common, shared_names{k})}];
    run_step (dry_run, @() build_mex (is_octave, args), [build_tool(is_octave) ' ' quote_all(args)]);
  end
  plugins = dir (fullfile (source, 'rgbd*'));
  for k = 1:numel (plugins)
    name = plugins(k).name;
    if ~ exist (fullfile (source, name, [name '.cpp']), 'file'), continue; end
    files{end + 1} = [name '.' mex_suffix];
    main = fullfile (mex_root, 'Source', name, [name '.cpp']);
    % A plug-in's folder may hold sources of its own beside its main one.
    own = dir (fullfile (source, name, '*.cpp'));
    own = setdiff ({own.name}, {[name '.cpp']});
    own = cellfun (@(f) fullfile (mex_root, 'Source', name, f), own, 'UniformOutput', false);
    libraries = {};
    if strcmp (name, 'rgbdExport')
      libraries = {'-lpng', '-lpthread'};   % PNG files encoded on threads of its own
    end
    args = [mex_flags(is_octave, mex_common, openni_include), ...
            output_flags(is_octave, mex_out, name), {main}, own, shared_objects, ...
            {['-L' mex_out], '-lrgbd_runtime', '-lOpenNI'}, libraries];
    run_step (dry_run, @() build_mex (is_octave, args), [build_tool(is_octave) ' ' quote_all(args)]);
    help_text = fullfile (source, name, [name '.m']);
    if exist (help_text, 'file')
      files = [files, copy_file(dry_run, help_text, out_dir, [name '.m'])];
    end
  end
  clear remove_links;

  % The folder's own functions, their private helpers, tab completion, the demo and examples.
  scripts = [listing(source, '*.m', ''); listing(fullfile (source, 'private'), '*.m', 'private'); ...
             listing(fullfile (source, 'resources'), '*.json', 'resources'); ...
             listing(fullfile (root, 'demo'), '*.m', ''); listing(fullfile (root, 'examples'), '*.m', '')];
  for k = 1:size (scripts, 1)
    files = [files, copy_file(dry_run, scripts{k, 1}, out_dir, scripts{k, 2})];
  end

  % The simulated sensor, registered in its private OpenNI prefix with OpenNI's own file modules
  % (mock nodes, codecs, recorder), which playback and recording need.
  sim = fullfile (root, 'simsensor');
  prefix = fullfile (out_dir, 'simulated_sensor');
  sim_sources = dir (fullfile (sim, 'src', '*.cpp'));
  files{end + 1} = fullfile ('simulated_sensor', 'libRgbdSimSensor.so');
  run_shell (dry_run, ['g++ -std=gnu++17 -O2 -g -fPIC -shared -pthread -I' shell_quote(sim) ...
                       ' -isystem ' shell_quote(openni_include) ' ' ...
                       quote_all(fullfile (sim, 'src', {sim_sources.name})) ...
                       ' -o ' shell_quote(fullfile (out_dir, files{end})) ' -lOpenNI']);
  modules = {fullfile(prefix, 'libRgbdSimSensor.so')};
  for name = {'libnimMockNodes.so.0', 'libnimCodecs.so.0', 'libnimRecorder.so.0'}
    modules{end + 1} = system_library (name{1}, dry_run);
  end
  module_list = '<Modules>';
  for k = 1:numel (modules)
    module_list = [module_list sprintf('\n    <Module path="%s" configDir="%s" />', ...
                   xml_escape (modules{k}), xml_escape (prefix))];
  end
  module_list = [module_list sprintf('\n</Modules>\n')];
  files{end + 1} = fullfile ('simulated_sensor', 'var', 'lib', 'ni', 'modules.xml');
  run_step (dry_run, @() write_text (fullfile (out_dir, files{end}), module_list), ['write ' files{end}]);
  files{end + 1} = fullfile ('simulated_sensor', 'var', 'lib', 'ni', 'licenses.xml');
  run_step (dry_run, @() write_text (fullfile (out_dir, files{end}), sprintf ('<Licenses>\n</Licenses>\n')), ...
            ['write ' files{end}]);

  % The sample recording: 30 frames of the simulated sensor, and the XML file that plays it. The
  % recorder records through the runtime library, which it finds in the folder.
  recorder = [tempname() '_rgbd_record'];
  tool = fullfile (root, 'tools', 'rgbd_record');
  run_shell (dry_run, ['g++ -std=gnu++17 -O2 -I' shell_quote(common) ' -isystem ' shell_quote(openni_include) ' ' ...
                       quote_all(fullfile (tool, {'main.cpp', 'options.cpp', 'playback_xml.cpp'})) ...
                       ' -o ' shell_quote(recorder) ' -L' shell_quote(out_dir) ' -lrgbd_runtime -lOpenNI']);
  files = [files, {fullfile('data', 'sim_scene.oni'), fullfile('data', 'sim_scene.xml')}];
  run_shell (dry_run, ['env LD_LIBRARY_PATH=' shell_quote(out_dir) ' OPEN_NI_INSTALL_PATH=' shell_quote(prefix) ...
                       ' RGBD_SIM_SENSORS=1 RGBD_SIM_PACING=fast RGBD_SIM_FAULTS= ' ...
                       shell_quote(recorder) ' --frames 30 --mode 640x480 --out ' ...
                       shell_quote(fullfile (out_dir, 'data', 'sim_scene.oni'))]);
  % Three frames of colour and registered depth, for the demo's picture of aligned depth.
  files{end + 1} = fullfile ('data', 'sim_scene_registered.oni');
  its_xml = [tempname() '.xml'];   % the folder plays the .oni file itself
  run_shell (dry_run, ['env LD_LIBRARY_PATH=' shell_quote(out_dir) ' OPEN_NI_INSTALL_PATH=' shell_quote(prefix) ...
                       ' RGBD_SIM_SENSORS=1 RGBD_SIM_PACING=fast RGBD_SIM_FAULTS= ' ...
                       shell_quote(recorder) ' --frames 3 --mode 640x480 --no-ir --registered --out ' ...
                       shell_quote(fullfile (out_dir, files{end})) ' --xml ' shell_quote(its_xml)]);
  run_step (dry_run, @() remove_file (its_xml), ['rm ' shell_quote(its_xml)]);
  run_step (dry_run, @() remove_file (recorder), ['rm ' shell_quote(recorder)]);

  files = sort (files);
  for k = 1:numel (files)
    fprintf ('file: %s\n', files{k});
  end
  if ~ dry_run
    fprintf ('rgbd_build: done; addpath(''%s'')\n', out_dir);
  end
  if nargout == 0, clear files; end
end

function flags = mex_flags (is_octave, common, openni_include)
  defines = {['-I' common], ['-I' openni_include]};
  if is_octave
    % The rpath goes through two shells on its way to the linker.
    flags = [{'-DRGBD_HOST_OCT'}, defines, {'-Wl,-rpath,\\\$ORIGIN'}];
  else
    % OpenNI's headers pick the platform from GNU macros: gnu++17.
    flags = [{'-R2017b', '-DRGBD_HOST_MATLAB'}, defines, ...
             {'CXXFLAGS=$CXXFLAGS -std=gnu++17 -fvisibility=hidden -fvisibility-inlines-hidden', ...
              'LDFLAGS=$LDFLAGS -Wl,-rpath,\$ORIGIN'}];
  end
end

function flags = object_flags (is_octave, objects_dir, object)
  if is_octave
    flags = {'-o', object};
  else
    flags = {'-outdir', objects_dir};
  end
end

function remove_folder (dry_run, folder)
  if ~ dry_run && exist (folder, 'dir')
    rmdir (folder, 's');
  end
end

function flags = output_flags (is_octave, out_dir, name)
  if is_octave
    flags = {'-o', fullfile(out_dir, [name '.oct'])};
  else
    flags = {'-outdir', out_dir, '-output', name};
  end
end

% The repository and the output folder as mex sees them, and what removes the links made for it.
function [mex_root, mex_out, remove_links] = mex_paths (dry_run, is_octave, root, out_dir)
  mex_root = root;
  mex_out = out_dir;
  remove_links = [];
  if ~ is_octave || dry_run, return; end
  base = tempname ();
  mex_root = [base '_source'];
  mex_out = [base '_folder'];
  run_shell (false, ['ln -s ' shell_quote(root) ' ' shell_quote(mex_root) ...
                     ' && ln -s ' shell_quote(out_dir) ' ' shell_quote(mex_out)]);
  remove_links = onCleanup (@() delete_links ({mex_root, mex_out}));
end

function delete_links (links)
  for k = 1:numel (links)
    remove_file (links{k});
  end
end

% Removes one file (or link) by its exact name: Octave's delete takes '*', '?' and '[...]' in a
% name as wildcards, MATLAB's '*'.
function remove_file (file)
  if exist ('OCTAVE_VERSION', 'builtin')
    unlink (file);
  elseif usejava ('jvm')
    java.io.File (file).delete ();
  else
    delete (file);
  end
end

function tool = build_tool (is_octave)
  if is_octave, tool = 'mkoctfile'; else, tool = 'mex'; end
end

% Octave's mkoctfile takes the compiler's flags from the environment.
function build_mex (is_octave, args)
  if is_octave
    saved = getenv ('CXXFLAGS');
    setenv ('CXXFLAGS', '-std=gnu++17 -O2 -g -fPIC -fvisibility=hidden -fvisibility-inlines-hidden');
    restore = onCleanup (@() setenv ('CXXFLAGS', saved));
    mkoctfile (args{:});
  else
    mex (args{:});
  end
end

function copied = copy_file (dry_run, source, out_dir, relative)
  target = fullfile (out_dir, relative);
  run_step (dry_run, @() copy_or_fail (source, target), ['cp ' shell_quote(source) ' ' shell_quote(target)]);
  copied = {relative};
end

% The bytes of source into target, through the host's own file functions: Octave's copyfile
% hands both names to a shell (and globs them), which would read a name as a command line.
function copy_or_fail (source, target)
  [from, message] = fopen (source, 'r');
  if from >= 0
    bytes = fread (from, Inf, '*uint8');
    fclose (from);
    [to, message] = fopen (target, 'w');
  end
  if from < 0 || to < 0
    error ('rgbd:buildFailed', 'rgbd_build: cannot copy %s to %s: %s', source, target, message);
  end
  count = fwrite (to, bytes, 'uint8');
  if fclose (to) ~= 0 || count ~= numel (bytes)
    error ('rgbd:buildFailed', 'rgbd_build: cannot copy %s to %s: writing failed', source, target);
  end
end

% The files matching pattern in folder, with their paths relative to the toolbox folder.
function entries = listing (folder, pattern, relative_folder)
  found = dir (fullfile (folder, pattern));
  entries = cell (numel (found), 2);
  for k = 1:numel (found)
    entries{k, 1} = fullfile (folder, found(k).name);
    if isempty (relative_folder)
      entries{k, 2} = found(k).name;
    else
      entries{k, 2} = fullfile (relative_folder, found(k).name);
    end
  end
end

function path = system_library (name, dry_run)
  for folder = {'/usr/lib', '/usr/lib/x86_64-linux-gnu', '/usr/local/lib'}
    path = fullfile (folder{1}, name);
    if exist (path, 'file'), return; end
  end
  path = fullfile ('/usr/lib', name);
  if ~ dry_run
    error ('rgbd:buildFailed', 'rgbd_build: OpenNI''s module %s is missing (Debian: libopenni0)', name);
  end
end

function run_step (dry_run, step, description)
  fprintf ('%s\n', description);
  if ~ dry_run, step (); end
end

function run_shell (dry_run, command)
  fprintf ('%s\n', command);
  if dry_run, return; end
  [status, output] = system (command);
  if status ~= 0
    error ('rgbd:buildFailed', 'rgbd_build: this command failed:\n%s\n%s', command, output);
  end
end

function make_folder (folder)
  if ~ exist (folder, 'dir')
    [ok, message] = mkdir (folder);
    if ~ ok, error ('rgbd:buildFailed', 'rgbd_build: cannot create %s: %s', folder, message); end
  end
end

function write_text (file, text)
  fid = fopen (file, 'w');
  if fid < 0, error ('rgbd:buildFailed', 'rgbd_build: cannot write %s', file); end
  fwrite (fid, text, 'char');
  fclose (fid);
end

% Paths may hold spaces or quotes: each goes to the shell in single quotes.
function quoted = shell_quote (text)
  quoted = ['''' strrep(text, '''', '''\''''') ''''];
end

function text = quote_all (items)
  quoted = cellfun (@shell_quote, items, 'UniformOutput', false);
  text = strjoin (quoted, ' ');
end

function text = xml_escape (text)
  text = strrep (text, '&', '&amp;');
  text = strrep (text, '<', '&lt;');
  text = strrep (text, '>', '&gt;');
  text = strrep (text, '"', '&quot;');
end

function text = text_argument (value, what)
  text = [];
  if ischar (value)
    text = value;
  elseif isa (value, 'string') && numel (value) == 1
    try
      text = char (value);   % fails for a missing string
    catch
      text = [];
    end
  end
  if ~ (ischar (text) && size (text, 1) == 1) || any (text == 0)
    error ('rgbd:invalidArgument', 'rgbd_build: %s must be a character vector or a string scalar', what);
  end
end
