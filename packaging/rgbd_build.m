function rgbd_build (out_dir, dry_run)
  % RGBD_BUILD  Compile the toolbox's plug-ins for MATLAB with mex.
  %
  %   rgbd_build()                 builds into <repository>/build/toolbox-matlab
  %   rgbd_build(out_dir)          builds into out_dir
  %   rgbd_build(out_dir, true)    only prints the commands
  %
  %   Builds the runtime library librgbd_runtime.so with g++ (mex makes MEX files only), then
  %   every plug-in with mex against OpenNI 1.x (headers /usr/include/ni, libOpenNI in /usr/lib),
  %   each MEX file finding the runtime library beside it through the rpath $ORIGIN, and copies the
  %   help texts beside the MEX files. Then: addpath(out_dir). Needs a MATLAB-supported g++ and
  %   libopenni-dev. Untested: the project's tests run in Octave only.
  root = fileparts (fileparts (mfilename ('fullpath')));
  if nargin < 1 || isempty (out_dir), out_dir = fullfile (root, 'build', 'toolbox-matlab'); end
  if nargin < 2, dry_run = false; end
  source = fullfile (root, 'Source');
  common = fullfile (source, 'common');
  openni_include = '/usr/include/ni';

  runtime_sources = {fullfile(common, 'sensor_runtime.cpp'), fullfile(common, 'sensor_recording.cpp'), ...
                     fullfile(common, 'recording_check.cpp'), ...
                     fullfile(common, 'address_arena.cpp')};
  shared = dir (fullfile (common, '*.cpp'));
  shared_sources = setdiff (fullfile (common, {shared.name}), runtime_sources);

  run_step (dry_run, @() mkdir_if_missing (out_dir), ['mkdir ' out_dir]);
  % OpenNI's headers pick the platform from GNU macros: gnu++17.
  runtime_command = sprintf (['g++ -std=gnu++17 -O2 -fPIC -shared -fvisibility=hidden -I%s -isystem %s %s ' ...
      '-o %s -lOpenNI -ltinyxml -Wl,-z,nodelete -Wl,-Bsymbolic'], common, openni_include, ...
      strjoin (runtime_sources, ' '), fullfile (out_dir, 'librgbd_runtime.so'));
  run_step (dry_run, @() run_shell (runtime_command), runtime_command);

  plugins = dir (fullfile (source, 'rgbd*'));
  for k = 1:numel (plugins)
    name = plugins(k).name;
    main = fullfile (source, name, [name '.cpp']);
    if ~exist (main, 'file'), continue; end
    args = {'-R2017b', '-DRGBD_HOST_MATLAB', ['-I' common], ['-I' openni_include], ...
            'CXXFLAGS=$CXXFLAGS -std=gnu++17 -fvisibility=hidden', ...
            'LDFLAGS=$LDFLAGS -Wl,-rpath,\$ORIGIN', ...
            '-outdir', out_dir, main, shared_sources{:}, ['-L' out_dir], '-lrgbd_runtime', '-lOpenNI'};
    run_step (dry_run, @() mex (args{:}), ['mex ' strjoin(args, ' ')]);
    help_text = fullfile (source, name, [name '.m']);
    if exist (help_text, 'file')
      run_step (dry_run, @() copyfile (help_text, out_dir), ['copy ' help_text]);
    end
  end
  fprintf ('rgbd_build: done; addpath(''%s'')\n', out_dir);
end

function run_step (dry_run, step, description)
  fprintf ('%s\n', description);
  if ~dry_run, step (); end
end

function mkdir_if_missing (folder)
  if ~exist (folder, 'dir'), mkdir (folder); end
end

function run_shell (command)
  status = system (command);
  if status ~= 0, error ('rgbd_build: command failed: %s', command); end
end
