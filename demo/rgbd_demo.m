function pictures = rgbd_demo (mode, data_dir, out_dir)
  % RGBD_DEMO  Read frames from an RGB-D sensor and write pictures of them.
  %
  %   rgbd_demo()
  %   rgbd_demo(mode)
  %   rgbd_demo(mode, data_dir, out_dir)
  %   pictures = rgbd_demo(...)
  %
  %   Opens a sensor, reads frames for a couple of seconds and writes PNG
  %   pictures to out_dir:
  %       colour.png          the colour image
  %       depth.png           the depth map in a colour map, with a scale bar
  %                           in millimetres
  %       infrared.png        the infrared image
  %       depth_aligned.png   the depth map as the depth camera sees it and
  %                           aligned to the colour camera (rgbdSync option
  %                           adjust_view_point; from a recording, the one
  %                           recorded with registered depth), each over its
  %                           colour image
  %       point_cloud.png     a 3-D scatter of the points from rgbdUvzToXyz,
  %                           coloured by the image
  %   and the points with their colours as point_cloud.ply
  %   (rgbdWritePointCloud), which point-cloud tools open.
  %   It needs no display and works with one: the figures are drawn invisibly
  %   (in Octave by gnuplot) and printed to files, in Octave and in MATLAB
  %   alike; the default graphics toolkit and figure settings stay as they
  %   were. A folder that cannot be written gives the error rgbd:cannotWrite
  %   naming it, before any frame is read.
  %
  %   mode       'recording' (default): the recording bundled with the toolbox
  %              'sim':  the simulated sensor, opened with a configuration
  %                      struct (call rgbd_simulated_sensor(1) first, or
  %                      start Octave with ./rgbd octave)
  %              'live': the first attached sensor, opened with a
  %                      configuration struct
  %   data_dir   folder holding sim_scene.oni and sim_scene_registered.oni;
  %              empty or absent: the .oni files beside rgbd_sample_recording()
  %   out_dir    folder for the pictures, created when missing (default:
  %              ./rgbd_demo)
  %   Each may be a character vector or a string.
  %
  %   pictures is a cell array of the files written. From the shell:
  %   ./rgbd demo [--sim|--live].
  %
  %   See also rgbdOpen, rgbdSync, rgbdColor, rgbdInfrared, rgbdUvzToXyz,
  %   rgbd_sample_recording.

% SPDX-License-Identifier: BSD-3-Clause
  if nargin < 1 || isempty (mode), mode = 'recording'; end
  if nargin < 2 || isempty (data_dir), data_dir = ''; end
  if nargin < 3 || isempty (out_dir), out_dir = fullfile (pwd, 'rgbd_demo'); end
  mode = rgbd_text_argument (mode, 'rgbd_demo', 'the mode');
  data_dir = rgbd_text_argument (data_dir, 'rgbd_demo', 'data_dir');
  out_dir = rgbd_text_argument (out_dir, 'rgbd_demo', 'out_dir');
  if ~ any (strcmp (mode, {'recording', 'sim', 'live'}))
    error ('rgbd:invalidArgument', 'rgbd_demo: mode must be ''recording'', ''sim'' or ''live''.');
  end
  writable_folder (out_dir);
  quiet_plots = offscreen_plots ();   % undone when the demo returns or fails

  % Frames: colour and depth from one sensor (or recording); infrared from the same one when it
  % can stream it with colour, otherwise from a second open (many sensors stream colour or
  % infrared, not both at once).
  frames_wanted = 60;
  progress ('opening %s', describe_source (mode, data_dir));
  h = open_sensor (mode, data_dir, true);
  closer = onCleanup (@() rgbdClose (h));
  progress ('reading %d frames', frames_wanted);
  [frames, seconds, rgb, depth] = read_frames (h, frames_wanted);
  progress ('aligning the depth map to the colour camera');
  [rgb_aligned, depth_aligned, xyz] = aligned_frame (h, mode, data_dir);
  if h.has_ir_node
    ir = rgbdInfrared (h);
  else
    clear closer;
    progress ('opening the infrared stream');
    h = open_sensor (mode, data_dir, false);
    closer = onCleanup (@() rgbdClose (h));
    rgbdSync (h, struct ('wait', 'all'));
    ir = rgbdInfrared (h);
  end
  clear closer;

  % Each writer returns the path of the file it wrote.
  progress ('writing pictures to %s', out_dir);
  pictures = {};
  pictures{end+1} = write_colour (rgb, out_dir);
  pictures{end+1} = write_depth (depth, out_dir);
  pictures{end+1} = write_infrared (ir, out_dir);
  pictures{end+1} = write_alignment (rgb, depth, rgb_aligned, depth_aligned, out_dir);
  pictures{end+1} = write_point_cloud (xyz, rgb_aligned, depth_aligned, out_dir);
  % The same points as a file that point-cloud tools open.
  cloud = save_file (fullfile (out_dir, 'point_cloud.ply'), ...
                     @(name) rgbdWritePointCloud (name, xyz, rgb_aligned, struct ('overwrite', true)));

  fprintf ('rgbd_demo: %d frames read in %.2f s (%.1f frames per second); %d pictures in %s\n', ...
           frames, seconds, frames / max (seconds, eps), numel (pictures), out_dir);
  for k = 1:numel (pictures)
    fprintf ('  %s\n', pictures{k});
  end
  fprintf ('  %s (the point cloud, for other tools)\n', cloud);
  clear quiet_plots;
  if nargout == 0, clear pictures; end
end

function progress (varargin)
  fprintf ('rgbd_demo: %s ...\n', sprintf (varargin{:}));
  if exist ('OCTAVE_VERSION', 'builtin')
    fflush (stdout);   % Octave buffers its output; the lines show progress as it happens
  end
end

% The folder exists (or is made) and takes a new file, or rgbd:cannotWrite
% names it before any frame is read.
function writable_folder (out_dir)
  if ~ exist (out_dir, 'dir')
    [made, message] = mkdir (out_dir);
    if ~ made
      error ('rgbd:cannotWrite', 'rgbd_demo: cannot create the folder %s (%s)', out_dir, message);
    end
  end
  probe = tempname (out_dir);
  fid = fopen (probe, 'w');
  if fid < 0
    error ('rgbd:cannotWrite', 'rgbd_demo: cannot write into the folder %s', out_dir);
  end
  fclose (fid);
  rgbd_remove_file (probe);
end

% Writes a file through write(file); a failure is an rgbd:cannotWrite error
% that names the file.
function file = save_file (file, write)
  try
    write (file);
  catch err
    error ('rgbd:cannotWrite', 'rgbd_demo: cannot write %s (%s)', file, err.message);
  end
  if ~ exist (file, 'file')
    error ('rgbd:cannotWrite', 'rgbd_demo: cannot write %s', file);
  end
end

% Figures are drawn invisibly and printed to files, so no display is needed.
% In Octave gnuplot draws them: it prints invisible figures with or without a
% display, where fltk prints only visible ones. Octave's plot functions draw
% for the default toolkit, so gnuplot is the default until the returned
% object is cleared (when the demo returns or fails), and then the toolkit
% and the gnuplot warning are as they were; the "discouraged" notice is not
% meant for this use. gnuplot runs in a UTF-8 character locale: in the POSIX
% locale (LANG unset, as for a "su -" user) it cannot convert the degree sign
% of its own set-up and says so on every start.
function restore = offscreen_plots ()
  restore = [];
  if exist ('OCTAVE_VERSION', 'builtin')
    toolkit = get (0, 'defaultfigure__graphics_toolkit__');
    state = warning ('query', 'Octave:gnuplot-graphics');
    locale = {getenv('LC_ALL'), getenv('LC_CTYPE')};
    restore = onCleanup (@() restore_plots (toolkit, state, locale));
    utf8_character_locale ();
    warning ('off', 'Octave:gnuplot-graphics');
    try
      graphics_toolkit ('gnuplot');
    catch
      % No gnuplot: the host's own toolkit draws, see picture_figure.
    end
  end
end

function restore_plots (toolkit, state, locale)
  set (0, 'defaultfigure__graphics_toolkit__', toolkit);
  warning (state.state, 'Octave:gnuplot-graphics');
  names = {'LC_ALL', 'LC_CTYPE'};
  for k = 1:2
    if isempty (locale{k})
      unsetenv (names{k});
    else
      setenv (names{k}, locale{k});
    end
  end
end

% The character locale that child processes (gnuplot) get: UTF-8 when the
% environment names none that is; every other locale category is kept.
function utf8_character_locale ()
  lc_all = getenv ('LC_ALL');
  effective = lc_all;
  if isempty (effective), effective = getenv ('LC_CTYPE'); end
  if isempty (effective), effective = getenv ('LANG'); end
  if ~ isempty (regexpi (effective, 'utf-?8', 'once'))
    return;
  end
  if isempty (lc_all)
    setenv ('LC_CTYPE', 'C.UTF-8');
  else
    setenv ('LC_ALL', 'C.UTF-8');   % LC_ALL overrides LC_CTYPE
  end
end

% An invisible figure for one picture, and an object that closes it when
% cleared (also when drawing or printing fails).
function [f, closer] = picture_figure (position)
  f = figure ('visible', 'off', 'position', position);
  closer = onCleanup (@() close_figure (f));
  if exist ('OCTAVE_VERSION', 'builtin') && ~ strcmp (get (f, '__graphics_toolkit__'), 'gnuplot')
    % A session's first figure loads the display's toolkit and makes it the
    % default: gnuplot is made this figure's and the default again.
    try
      graphics_toolkit (f, 'gnuplot');
      graphics_toolkit ('gnuplot');
    catch
      % No gnuplot: fltk prints a figure only while it is shown.
      if strcmp (get (f, '__graphics_toolkit__'), 'fltk')
        set (f, 'visible', 'on');
      end
    end
  end
end

function close_figure (f)
  if ishandle (f)
    close (f);
  end
end

function file = print_figure (f, file)
  file = save_picture (file, @(name) print (f, name, '-dpng', '-r100'));
end

% print and the image libraries read a file name as more than a name (print
% hands it to a shell; image libraries take prefixes and frame patterns), so
% a picture is written under a plain name in the temp folder and its bytes
% are then copied to file.
function file = save_picture (file, write)
  file = save_file (file, @(name) write_through_plain_name (name, write));
end

function write_through_plain_name (file, write)
  [~, ~, extension] = fileparts (file);
  plain = [tempname() extension];
  cleanup = onCleanup (@() rgbd_remove_file (plain));
  write (plain);
  fid = fopen (plain, 'r');
  if fid < 0
    error ('rgbd:cannotWrite', 'the picture was not drawn');
  end
  bytes = fread (fid, Inf, '*uint8');
  fclose (fid);
  [fid, why] = fopen (file, 'w');
  if fid < 0
    error ('rgbd:cannotWrite', '%s', why);
  end
  count = fwrite (fid, bytes, 'uint8');
  if fclose (fid) ~= 0 || count ~= numel (bytes)
    rgbd_remove_file (file);
    error ('rgbd:cannotWrite', 'writing failed (is the disk full?)');
  end
end

function text = describe_source (mode, data_dir)
  switch mode
    case 'recording', text = ['the recording ' recording_oni(data_dir)];
    case 'sim',       text = 'the simulated sensor';
    case 'live',      text = 'the first attached sensor';
    otherwise, error ('rgbd:invalidArgument', 'rgbd_demo: mode must be ''recording'', ''sim'' or ''live''.');
  end
end

% The bundled recording (sim_scene) or the one beside it with registered depth
% (sim_scene_registered), in data_dir or the toolbox folder's data folder.
function oni = recording_oni (data_dir, name)
  if nargin < 2, name = 'sim_scene'; end
  if isempty (data_dir)
    if ~ exist ('rgbd_sample_recording', 'file')
      error ('rgbd:noRecording', 'rgbd_demo: no bundled recording here; pass the folder that holds sim_scene.oni');
    end
    folder = fileparts (rgbd_sample_recording ());
  else
    folder = data_dir;
  end
  oni = fullfile (folder, [name '.oni']);
end

% Depth as the colour camera sees it, with its colour image and its points. A sensor draws depth
% so when asked (adjust_view_point); a recording plays depth as it was recorded, so from a
% recording it comes from the one recorded with registered depth.
function [rgb, depth, xyz] = aligned_frame (h, mode, data_dir)
  if strcmp (mode, 'recording')
    oni = recording_oni (data_dir, 'sim_scene_registered');
    if ~ exist (oni, 'file')
      error ('rgbd:noRecording', 'rgbd_demo: no recording with registered depth at %s', oni);
    end
    h = rgbdOpen (oni);
    closer = onCleanup (@() rgbdClose (h));
    rgbdSync (h, struct ('wait', 'all'));
  else
    rgbdSync (h, struct ('adjust_view_point', 1, 'wait', 'all'));
  end
  [rgb, depth] = rgbdColor (h);
  xyz = rgbdUvzToXyz (h, depth);
end

% with_colour: depth and colour (and infrared where the sensor streams it alongside); otherwise
% depth and infrared.
function h = open_sensor (mode, data_dir, with_colour)
  if strcmp (mode, 'recording')
    % The recording itself, beside its XML file: rgbdOpen plays an .oni file directly and raises
    % an error when it cannot.
    oni = recording_oni (data_dir);
    if ~ exist (oni, 'file')
      error ('rgbd:noRecording', 'rgbd_demo: no recording at %s', oni);
    end
    h = rgbdOpen (oni);
    return;
  end
  if rgbdSensorCount () == 0
    error ('rgbd:sensorUnavailable', ['rgbd_demo: no sensor found (for the simulated one, run ' ...
           './rgbd demo --sim from the shell, or call rgbd_simulated_sensor(1) first in Octave; ' ...
           'see Troubleshooting in the README)']);
  end
  cfg = struct ('depth_node', struct ());
  if with_colour
    cfg.image_node = struct ();
    if strcmp (mode, 'sim'), cfg.ir_node = struct (); end
  else
    cfg.ir_node = struct ();
  end
  h = rgbdOpen (cfg);
end

function [frames, seconds, rgb, depth] = read_frames (h, frames_wanted)
  every_frame = struct ('wait', 'all');   % every frame of the sensor or the recording, in order
  rgbdSync (h, struct ('adjust_view_point', 0, 'wait', 'all'));
  frames = 0;
  start = tic ();
  while frames < frames_wanted
    if ~ rgbdSync (h, every_frame)
      error ('rgbd:noFrame', 'rgbd_demo: the sensor delivered no frame in time');
    end
    [rgb, depth] = rgbdColor (h);
    frames = frames + 1;
  end
  seconds = toc (start);
end

function file = write_colour (rgb, out_dir)
  file = save_picture (fullfile (out_dir, 'colour.png'), @(name) imwrite (rgb, name));
end

% Infrared spans a few hundred levels: stretch to the 1st..99th percentile for the eye.
function file = write_infrared (ir, out_dir)
  v = sort (double (ir(:)));
  lo = v(max (1, round (0.01 * numel (v))));
  hi = max (v(round (0.99 * numel (v))), lo + 1);
  picture = uint8 (255 * min (max ((double (ir) - lo) / (hi - lo), 0), 1));
  file = save_picture (fullfile (out_dir, 'infrared.png'), @(name) imwrite (picture, name));
end

% Depth as a picture in the colour map, no-sample pixels black; also the range it spans.
function [picture, range] = depth_picture (depth, cmap)
  range = depth_range (depth);
  levels = size (cmap, 1);
  index = 1 + round ((double (depth) - range(1)) / diff (range) * (levels - 1));
  index = min (max (index, 1), levels);
  picture = reshape (cmap(index, :), [size(depth) 3]);
  picture(repmat (depth == 0, [1 1 3])) = 0;
end

function range = depth_range (depth)
  valid = depth(depth > 0);
  if isempty (valid)
    range = [0 1];
  else
    range = double ([min(valid), max(valid)]);
  end
  range(2) = max (range(2), range(1) + 1);
end

% The colour map's first entry is black and sits just below the nearest depth, so that the
% no-sample pixels (0) show black and the scale bar spans the depths seen.
function file = write_depth (depth, out_dir)
  cmap = [0 0 0; jet(255)];
  range = depth_range (depth);
  [f, closer] = picture_figure ([0 0 800 540]);
  imagesc (double (depth), [range(1) - diff(range) / 254, range(2)]);
  axis image off;
  colormap (cmap);
  bar = colorbar ();
  ylabel (bar, 'depth (mm)');
  title ('depth map (black: no sample)');
  file = print_figure (f, fullfile (out_dir, 'depth.png'));
end

% Each depth map over its own colour image: the aligned one's edges fall on the colour edges.
function file = write_alignment (rgb, depth, rgb_aligned, depth_aligned, out_dir)
  cmap = jet (256);
  [f, closer] = picture_figure ([0 0 1200 500]);
  panels = {rgb, depth, 'depth camera''s view point'; ...
            rgb_aligned, depth_aligned, 'aligned to the colour camera'};
  for k = 1:2
    subplot (1, 2, k);
    blend = 0.5 * depth_picture (panels{k, 2}, cmap) + 0.5 * double (panels{k, 1}) / 255;
    image (blend);
    axis image off;
    title (['depth over colour: ' panels{k, 3}]);
  end
  file = print_figure (f, fullfile (out_dir, 'depth_aligned.png'));
end

% Every fourth point in each direction keeps the plot quick and legible. gnuplot draws markers in
% colour-map colours only, so the image's colours are quantised to 8 levels per channel; and in the
% order given, so the farthest points go first and the nearer ones cover them.
function file = write_point_cloud (xyz, rgb, depth, out_dir)
  step = 4;
  keep = false (size (depth));
  keep(1:step:end, 1:step:end) = true;
  keep = keep & depth > 0;
  x = xyz(:, :, 1); y = xyz(:, :, 2); z = xyz(:, :, 3);
  levels = 8;
  q = round (reshape (double (rgb), [], 3) / 255 * (levels - 1));
  colour_index = 1 + q(:, 1) + levels * q(:, 2) + levels^2 * q(:, 3);
  [r, g, b] = ndgrid (0:levels - 1);
  kept = find (keep);
  [~, far_first] = sort (z(kept), 'descend');
  kept = kept(far_first);
  [f, closer] = picture_figure ([0 0 900 700]);
  scatter3 (x(kept), z(kept), y(kept), 6, colour_index(kept), 'filled');
  colormap ([r(:), g(:), b(:)] / (levels - 1));
  caxis ([1, levels^3]);
  axis equal;
  view (-35, 20);
  xlabel ('X (mm)'); ylabel ('Z (mm)'); zlabel ('Y (mm)');
  title (sprintf ('point cloud from rgbdUvzToXyz, %d points coloured by the image', numel (kept)));
  file = print_figure (f, fullfile (out_dir, 'point_cloud.png'));
end

%!error id=rgbd:invalidArgument rgbd_demo ('nonsense')

%!demo
%! % Pictures of frames of the bundled recording, written to a temporary folder.
%! % A new folder of this run's: another user's run leaves nothing in its way.
%! pictures = rgbd_demo ('recording', '', tempname ())
