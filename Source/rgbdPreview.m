% RGBDPREVIEW  Show the sensor's streams live, in one figure.
%
%   fig = rgbdPreview(h)
%   fig = rgbdPreview(h, options)
%
%   Opens a figure with one panel per stream of the sensor: the colour image,
%   the depth map in a colour map with a scale bar in millimetres (black: no
%   sample; the first frame's deepest depth sets the scale) and the infrared
%   map in grey, and, on request, the 3-D points coloured by the image. Each
%   panel's title shows the frame ID, the preview's frames per second and the
%   frames dropped. The panels update as fast as the display allows, at most
%   at the sensor's rate, until the figure is closed, a key is pressed in it,
%   or options.duration seconds have passed. The figure stays open afterwards,
%   showing the last frames, so that it can be inspected or printed; fig is
%   its handle. The pictures carry the tags 'rgbd_preview_image',
%   'rgbd_preview_depth', 'rgbd_preview_ir' and 'rgbd_preview_points':
%   findobj(fig, 'tag', 'rgbd_preview_depth') finds the depth picture, whose
%   CData is the depth map shown.
%
%   Each update latches a new frame set, as rgbdSync(h, struct('wait', 'all'))
%   does; the last one stays latched after the preview. While the sensor's set
%   acquires in the background (rgbdStart), the preview shows the newest set
%   the acquisition has taken, without taking sets from the buffer: a loop of
%   rgbdSync after the preview still gets every set. Dropped counts frames the
%   sensor took that the preview did not show; while acquiring, the sets the
%   buffer lost.
%
%   Options (a struct; every field optional):
%     duration     seconds to run before returning; default Inf (until the
%                  figure is closed or a key is pressed in it)
%     streams      the panels to show, among 'image', 'depth' and 'ir' (a
%                  cell array of names or a string array); default every
%                  stream the sensor has
%     point_cloud  1 adds a panel of the 3-D points (needs a depth stream),
%                  every few pixels' point so as to keep the rate; default 0
%
%   It needs a display: in Octave a graphics toolkit that draws on screen
%   (qt or fltk; the preview uses one when the session's is gnuplot).
%
%   Errors:
%       rgbd:notEnoughInputs, rgbd:tooManyInputs, rgbd:tooManyOutputs
%           wrong number of arguments
%       rgbd:invalidHandle, rgbd:closedHandle
%           h is not the handle of an open sensor
%       rgbd:invalidOptions  an option is unknown or has a wrong value, or
%                            names a stream the sensor does not have
%       rgbd:noMapNode       the sensor has no depth, image or IR stream
%       rgbd:noDisplay       there is no display to show the figure on
%
%   Example:
%       h = rgbdOpen(struct('depth_node', struct(), 'image_node', struct()));
%       fig = rgbdPreview(h, struct('duration', 10));
%       rgbdClose(h);
%       print(fig, '-dpng', 'preview.png');
%
%   See also rgbdSync, rgbdColor, rgbdInfrared, rgbdGetFrames, rgbdStart,
%   rgbd_example_live_depth.

% SPDX-License-Identifier: BSD-3-Clause
function varargout = rgbdPreview (h, varargin)
  if nargin < 1
    error ('rgbd:notEnoughInputs', 'rgbdPreview: needs a sensor handle');
  end
  if nargin > 2
    error ('rgbd:tooManyInputs', 'rgbdPreview: takes at most 2 arguments');
  end
  if nargout > 1
    error ('rgbd:tooManyOutputs', 'rgbdPreview: returns one output, the figure');
  end
  options = struct ();
  if nargin == 2
    options = varargin{1};
  end
  info = rgbdFrameInfo (h);            % refuses anything but a live handle
  settings = read_options (options, info);
  toolkit = display_toolkit ();

  fig = figure ('name', 'rgbdPreview', 'numbertitle', 'off', toolkit{:});
  if nargout > 0
    varargout{1} = fig;
  end
  setappdata (fig, 'rgbd_preview_stop', false);
  set (fig, 'keypressfcn', @(f, varargin) setappdata (f, 'rgbd_preview_stop', true));
  panels = make_panels (fig, settings);

  acquiring = ~ isempty (info.acquisition);
  started = tic ();
  shown = 0;
  last_ids = [];
  dropped = zeros (1, numel (panels));
  while ishghandle (fig) && ~ getappdata (fig, 'rgbd_preview_stop') && toc (started) < settings.duration
    [maps, info] = next_maps (h, acquiring, settings);
    if ~ ishghandle (fig)
      break;   % closed while the set was taken
    end
    shown = shown + 1;
    fps = shown / max (toc (started), eps);
    for k = 1:numel (panels)
      [id, dropped(k), last_ids] = frame_count (panels(k), info, acquiring, dropped(k), last_ids, k);
      set (panels(k).picture, panels(k).data, show_data (panels(k).kind, maps));
      title (panels(k).axes, {panels(k).label, sprintf('#%d   %.1f fps   %d dropped', id, fps, dropped(k))});
    end
    if shown == 1
      scale_depth (panels, maps);
    end
    drawnow ();
  end
end

function settings = read_options (options, info)
  present = {};
  for name = {'image', 'depth', 'ir'}
    if ~ isempty (info.(name{1}))
      present{end + 1} = name{1};
    end
  end
  if isempty (options) && isnumeric (options)
    options = struct ();
  end
  if ~ (isstruct (options) && numel (options) == 1)
    error ('rgbd:invalidOptions', 'rgbdPreview: options must be a 1-by-1 struct');
  end
  unknown = setdiff (fieldnames (options), {'duration', 'streams', 'point_cloud'});
  if ~ isempty (unknown)
    error ('rgbd:invalidOptions', 'rgbdPreview: unknown option ''%s'' (known: duration, streams, point_cloud)', ...
           unknown{1});
  end
  settings = struct ('duration', Inf, 'streams', {present}, 'point_cloud', false);
  if isfield (options, 'duration')
    d = options.duration;
    if ~ (isnumeric (d) && isreal (d) && isscalar (d) && d >= 0)
      error ('rgbd:invalidOptions', 'rgbdPreview: duration must be a number of seconds, 0 or more');
    end
    settings.duration = double (d);
  end
  if isfield (options, 'streams')
    settings.streams = stream_names (options.streams, present);
  end
  if isfield (options, 'point_cloud')
    flag = options.point_cloud;
    if ~ ((isnumeric (flag) || islogical (flag)) && isscalar (flag))
      error ('rgbd:invalidOptions', 'rgbdPreview: point_cloud must be 0 or 1');
    end
    settings.point_cloud = flag ~= 0;
    if settings.point_cloud && isempty (info.depth)
      error ('rgbd:invalidOptions', 'rgbdPreview: point_cloud needs a depth stream, and the sensor has none');
    end
  end
  if isempty (settings.streams) && ~ settings.point_cloud
    error ('rgbd:noMapNode', 'rgbdPreview: the sensor has no depth, image or IR stream to show');
  end
end

function names = stream_names (value, present)
  if ischar (value) || isa (value, 'string')
    value = cellstr (value);
  end
  if ~ (iscellstr (value) && ~ isempty (value))
    error ('rgbd:invalidOptions', 'rgbdPreview: streams must name one or more of ''image'', ''depth'' and ''ir''');
  end
  names = {};
  for name = value(:)'
    if ~ any (strcmp (name{1}, {'image', 'depth', 'ir'}))
      error ('rgbd:invalidOptions', 'rgbdPreview: unknown stream ''%s'' (known: image, depth, ir)', name{1});
    end
    if ~ any (strcmp (name{1}, present))
      error ('rgbd:invalidOptions', 'rgbdPreview: the sensor has no %s stream', name{1});
    end
    if ~ any (strcmp (name{1}, names))
      names{end + 1} = name{1};
    end
  end
end

% The figure arguments that put the preview on screen, or rgbd:noDisplay.
function args = display_toolkit ()
  args = {};
  if exist ('OCTAVE_VERSION', 'builtin')
    if isempty (getenv ('DISPLAY')) && isempty (getenv ('WAYLAND_DISPLAY'))
      error ('rgbd:noDisplay', 'rgbdPreview: there is no display to show the preview on (DISPLAY is not set)');
    end
    toolkit = graphics_toolkit ();
    if strcmp (toolkit, 'gnuplot')   % draws into files or a separate program, not live
      on_screen = intersect ({'qt', 'fltk'}, available_graphics_toolkits ());
      if isempty (on_screen)
        error ('rgbd:noDisplay', 'rgbdPreview: Octave has no graphics toolkit that draws on screen (qt or fltk)');
      end
      toolkit = on_screen{end};      % qt when there is one
    end
    args = {'__graphics_toolkit__', toolkit};
  elseif ~ usejava ('awt') || isequal (get (0, 'ScreenSize'), [1 1 1 1])
    error ('rgbd:noDisplay', 'rgbdPreview: there is no display to show the preview on');
  end
end

% One panel per stream shown, and the point cloud's last: its axes, its picture (image or
% scatter), which picture property takes the data, and the label of its title.
function panels = make_panels (fig, settings)
  kinds = settings.streams;
  if settings.point_cloud
    kinds{end + 1} = 'points';
  end
  labels = struct ('image', 'colour', 'depth', 'depth (mm)', 'ir', 'infrared', 'points', 'points');
  n_columns = min (numel (kinds), 2 + (numel (kinds) == 3));
  n_rows = ceil (numel (kinds) / n_columns);
  panels = struct ('kind', kinds, 'label', '', 'axes', [], 'picture', [], 'data', {{}});
  for k = 1:numel (kinds)
    ax = subplot (n_rows, n_columns, k, 'parent', fig);
    panels(k).label = labels.(kinds{k});
    panels(k).axes = ax;
    switch kinds{k}
      case 'image'
        panels(k).picture = image (zeros (480, 640, 3, 'uint8'), 'parent', ax);
        panels(k).data = {'cdata'};
      case 'depth'
        % Black for no sample (0), then the depths up to the deepest the sensor measures.
        panels(k).picture = image (zeros (480, 640, 'uint16'), 'parent', ax, 'cdatamapping', 'scaled');
        set (ax, 'clim', [0, 10000]);  % until the first frame sets the scale
        colormap (ax, [0 0 0; jet(255)]);
        bar = colorbar (ax);
        ylabel (bar, 'mm');
        panels(k).data = {'cdata'};
      case 'ir'
        panels(k).picture = image (zeros (480, 640, 'uint16'), 'parent', ax, 'cdatamapping', 'scaled');
        colormap (ax, gray (256));
        panels(k).data = {'cdata'};
      case 'points'
        panels(k).picture = scatter3 (ax, 0, 0, 0, 4, [0 0 0], 'filled');
        xlabel (ax, 'X (mm)');  ylabel (ax, 'Z (mm)');  zlabel (ax, 'Y (mm)');
        view (ax, -30, 15);
        panels(k).data = {'xdata', 'ydata', 'zdata', 'cdata'};
    end
    set (panels(k).picture, 'tag', ['rgbd_preview_' kinds{k}]);  % for code that inspects the figure
    if ~ strcmp (kinds{k}, 'points')
      axis (ax, 'image', 'off');
    end
  end
end

% The depth scale runs from 0 to the deepest depth of the first frame, and stays, so that a
% colour means one depth all through the preview.
function scale_depth (panels, maps)
  k = find (strcmp ({panels.kind}, 'depth'));
  if ~ isempty (k) && any (maps.depth(:) > 0)
    deepest = double (max (maps.depth(:)));
    set (panels(k).axes, 'clim', [0, deepest]);
  end
end

% The next set's maps: latched as rgbdSync with 'all' (one call for every stream), or while
% acquiring the newest set the thread took, leaving the buffer to the loop.
function [maps, info] = next_maps (h, acquiring, settings)
  if ~ acquiring
    maps = rgbdGetFrames (h, 1, struct ('points', settings.point_cloud));
    info = maps.info;
    return;
  end
  rgbdSync (h, struct ('newest', true));
  info = rgbdFrameInfo (h);
  maps = struct ();
  if ~ isempty (info.image) && ~ isempty (info.depth)
    [maps.image, maps.depth] = rgbdColor (h);
  end
  if ~ isempty (info.ir) || ~ isempty (info.depth)
    [ir, depth] = rgbdInfrared (h);
    if ~ isempty (info.ir), maps.ir = ir; end
    if ~ isempty (info.depth), maps.depth = depth; end
  end
  if settings.point_cloud
    maps.xyz = rgbdUvzToXyz (h, maps.depth);
  end
end

% What a panel's picture shows of the maps: the map itself, or every step-th point that has a
% depth, coloured by the image when there is one.
function data = show_data (kind, maps)
  if ~ strcmp (kind, 'points')
    data = {maps.(kind)};
    return;
  end
  [height, width, ~] = size (maps.xyz);
  step = max (1, round (sqrt (height * width / 5000)));
  xyz = maps.xyz(1:step:end, 1:step:end, :);
  keep = xyz(:, :, 3) > 0;
  x = xyz(:, :, 1);  y = xyz(:, :, 2);  z = xyz(:, :, 3);
  if isfield (maps, 'image')
    rgb = double (maps.image(1:step:end, 1:step:end, :)) / 255;
    colours = reshape (rgb, [], 3);
    colours = colours(keep(:), :);
  else
    colours = double (z(keep));
  end
  data = {x(keep), z(keep), y(keep), colours};
end

% A panel's frame ID and dropped count: from the buffer's count while acquiring, otherwise the
% frames skipped between two shown frames of the stream.
function [id, dropped, last_ids] = frame_count (panel, info, acquiring, dropped, last_ids, k)
  kind = panel.kind;
  if strcmp (kind, 'points')
    kind = 'depth';
  end
  id = info.(kind).frame_id;
  if acquiring
    dropped = info.acquisition.dropped;
  elseif numel (last_ids) >= k && id > last_ids(k) + 1
    dropped = dropped + id - last_ids(k) - 1;
  end
  last_ids(k) = id;
end
