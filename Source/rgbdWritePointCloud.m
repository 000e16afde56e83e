% RGBDWRITEPOINTCLOUD  Write points, with colours, to a PLY or PCD file.
%
%   rgbdWritePointCloud(file, xyz)
%   rgbdWritePointCloud(file, xyz, rgb)
%   rgbdWritePointCloud(file, xyz, rgb, options)
%   rgbdWritePointCloud(file, xyz, options)
%
%   Writes the points of xyz to file, in the format its extension names:
%   .ply (the Polygon File Format) or .pcd (the Point Cloud Library's
%   format). Point-cloud tools and libraries open both.
%
%   Arguments:
%       file     the file to write (character vector or string scalar)
%       xyz      an M-by-N-by-3 map of points as rgbdUvzToXyz returns it,
%                or an N-by-3 array of points (X, Y, Z per row); single or
%                double, in millimetres, OpenNI's axes (X right, Y up, Z
%                away from the sensor)
%       rgb      [] or a uint8 array of the colours: M-by-N-by-3 for a map
%                (as rgbdColor returns it), N-by-3 for an array of points
%       options  a struct with any of the fields
%                  format     'binary' (default: little-endian binary) or
%                             'ascii' (text)
%                  units      'mm' (default) or 'm': coordinates in metres
%                  organized  true keeps the M-by-N layout of a map (PCD
%                             only): every pixel is a point, those without
%                             a depth sample are NaN (default false)
%                  overwrite  true replaces an existing file (default
%                             false: an existing file is left as it is)
%
%   Points without a depth sample (Z = 0, as rgbdUvzToXyz gives for a
%   depth of 0) and points that are not finite are left out. A map's
%   points are written row by row, the top row first, each row from left
%   to right. The file is written under a temporary name and renamed when
%   complete: a failed write leaves no partial file and keeps the file it
%   would have replaced.
%
%   PLY files hold "vertex" elements with float x, y, z and, with rgb,
%   uchar red, green, blue. PCD files (version 0.7) hold float x, y, z and
%   rgb packed in one 4-byte unsigned integer (TYPE U) as the Point Cloud
%   Library packs it: red * 65536 + green * 256 + blue.
%
%   Errors:
%       rgbd:notEnoughInputs, rgbd:tooManyInputs, rgbd:tooManyOutputs
%                              wrong number of arguments
%       rgbd:invalidArgument   file is not text or names no .ply or .pcd
%                              file
%       rgbd:invalidPointMap   xyz is not a real M-by-N-by-3 or N-by-3
%                              single or double array
%       rgbd:invalidImage      rgb is not uint8 of the size xyz calls for
%       rgbd:invalidOptions    options is not a struct of the fields
%                              above, or asks for organized with PLY
%       rgbd:fileExists        the file exists and options.overwrite is
%                              not set
%       rgbd:cannotWrite       the file cannot be written (a folder, no
%                              permission, disk full)
%
%   Example: the point cloud of one frame, in metres, for another tool.
%       h = rgbdOpen(struct('depth_node', struct(), 'image_node', struct()));
%       rgbdSync(h, struct('adjust_view_point', true));
%       [rgb, depth] = rgbdColor(h);
%       rgbdWritePointCloud('frame.ply', rgbdUvzToXyz(h, depth), rgb, ...
%                           struct('units', 'm'));
%       rgbdClose(h);
%
%   See also rgbdUvzToXyz, rgbdColor, rgbdSensorInfo.

% SPDX-License-Identifier: BSD-3-Clause
function varargout = rgbdWritePointCloud (file, xyz, varargin)
  % varargout only so that asking for an output is refused with an identifier of the toolbox.
  if nargout > 0
    error ('rgbd:tooManyOutputs', 'rgbdWritePointCloud: returns nothing');
  end
  if nargin < 2
    error ('rgbd:notEnoughInputs', 'rgbdWritePointCloud: needs a file and the points');
  end
  if nargin > 4
    error ('rgbd:tooManyInputs', 'rgbdWritePointCloud: takes at most 4 arguments');
  end
  file = rgbd_text_argument (file, 'rgbdWritePointCloud', 'the file');
  rgb = [];
  options = struct ();
  if numel (varargin) == 1 && isstruct (varargin{1})
    options = varargin{1};
  elseif numel (varargin) >= 1
    rgb = varargin{1};
    if numel (varargin) == 2
      options = varargin{2};
    end
  end
  settings = read_options (options);
  pcd = file_kind (file);
  if settings.organized && ~ pcd
    error ('rgbd:invalidOptions', ...
           'rgbdWritePointCloud: organized is for PCD files; PLY has no organized layout');
  end

  [points, colours, width, height] = points_of (xyz, rgb, settings.organized);
  if strcmp (settings.units, 'm')
    points = points / 1000;
  end
  if pcd
    [header, body] = pcd_content (points, colours, width, height, settings.ascii);
  else
    [header, body] = ply_content (points, colours, settings.ascii);
  end
  write_file (file, header, body, settings.overwrite);
end

function settings = read_options (options)
  settings = struct ('ascii', false, 'units', 'mm', 'organized', false, 'overwrite', false);
  if ~ (isstruct (options) && numel (options) == 1)
    error ('rgbd:invalidOptions', 'rgbdWritePointCloud: options must be a 1-by-1 struct');
  end
  known = {'format', 'units', 'organized', 'overwrite'};
  names = fieldnames (options);
  for k = 1:numel (names)
    if ~ any (strcmp (names{k}, known))
      error ('rgbd:invalidOptions', ...
             'rgbdWritePointCloud: unknown option ''%s'' (known: format, units, organized, overwrite)', ...
             names{k});
    end
  end
  if isfield (options, 'format')
    settings.ascii = strcmp (choice (options.format, 'format', {'binary', 'ascii'}), 'ascii');
  end
  if isfield (options, 'units')
    settings.units = choice (options.units, 'units', {'mm', 'm'});
  end
  if isfield (options, 'organized')
    settings.organized = flag (options.organized, 'organized');
  end
  if isfield (options, 'overwrite')
    settings.overwrite = flag (options.overwrite, 'overwrite');
  end
end

function value = choice (value, name, allowed)
  ok = (ischar (value) && size (value, 1) <= 1) || (isa (value, 'string') && numel (value) == 1);
  if ok
    value = char (value);
    ok = any (strcmp (value, allowed));
  end
  if ~ ok
    error ('rgbd:invalidOptions', 'rgbdWritePointCloud: %s must be ''%s''', name, ...
           strjoin (allowed, ''' or '''));
  end
end

function value = flag (value, name)
  if ~ ((isnumeric (value) || islogical (value)) && isscalar (value) && isreal (value)) ...
     || issparse (value) || isnan (double (value))
    error ('rgbd:invalidOptions', 'rgbdWritePointCloud: %s must be true or false', name);
  end
  value = double (value) ~= 0;
end

% True for a .pcd file, false for a .ply file (any case).
function pcd = file_kind (file)
  [~, ~, extension] = fileparts (file);
  extension = lower (extension);
  if ~ any (strcmp (extension, {'.ply', '.pcd'}))
    error ('rgbd:invalidArgument', ...
           'rgbdWritePointCloud: the file must end in .ply or .pcd, which names its format');
  end
  pcd = strcmp (extension, '.pcd');
end

% The points as a 3-by-K single array in file order, their colours as 3-by-K uint8 (or []), and
% the layout (width K and height 1 unless organized).
function [points, colours, width, height] = points_of (xyz, rgb, organized)
  if ~ ((isa (xyz, 'single') || isa (xyz, 'double')) && isreal (xyz) && ~ issparse (xyz))
    error ('rgbd:invalidPointMap', 'rgbdWritePointCloud: xyz must be a real single or double array');
  end
  is_map = ndims (xyz) == 3 && size (xyz, 3) == 3;
  if ~ is_map && ~ (ndims (xyz) == 2 && size (xyz, 2) == 3)
    error ('rgbd:invalidPointMap', ...
           'rgbdWritePointCloud: xyz must be an M-by-N-by-3 map of points or an N-by-3 array');
  end
  if organized && ~ is_map
    error ('rgbd:invalidOptions', 'rgbdWritePointCloud: organized needs an M-by-N-by-3 map of points');
  end
  if is_map
    height = size (xyz, 1);
    width = size (xyz, 2);
    % Row by row: permuting to 3-by-N-by-M puts the points of one row next to each other.
    points = reshape (permute (single (xyz), [3 2 1]), 3, []);
  else
    height = 1;
    width = size (xyz, 1);
    points = single (xyz).';
  end
  colours = [];
  if ~ (isnumeric (rgb) && isempty (rgb))   % [] for no colours
    wanted = size (xyz);
    if ~ (isa (rgb, 'uint8') && isequal (size (rgb), wanted))
      shown = sprintf ('%dx', wanted);
      error ('rgbd:invalidImage', ...
             'rgbdWritePointCloud: rgb must be a uint8 array of size %s, as xyz', shown(1:end-1));
    end
    if is_map
      colours = reshape (permute (rgb, [3 2 1]), 3, []);
    else
      colours = rgb.';
    end
  end
  keep = points(3, :) ~= 0 & all (isfinite (points), 1);
  if organized
    points(:, ~ keep) = NaN;
  else
    points = points(:, keep);
    if ~ isempty (colours)
      colours = colours(:, keep);
    end
    width = size (points, 2);
    height = 1;
  end
end

function [header, body] = ply_content (points, colours, ascii)
  n = size (points, 2);
  if ascii
    format = 'ascii';
  else
    format = 'binary_little_endian';
  end
  header = sprintf (['ply\nformat %s 1.0\ncomment written by rgbdWritePointCloud\n' ...
                     'element vertex %d\nproperty float x\nproperty float y\nproperty float z\n'], format, n);
  if ~ isempty (colours)
    header = [header sprintf('property uchar red\nproperty uchar green\nproperty uchar blue\n')];
  end
  header = [header sprintf('end_header\n')];
  if ascii
    body = ascii_rows (points, colours, false);
  else
    body = binary_rows (points, colours, false);
  end
end

function [header, body] = pcd_content (points, colours, width, height, ascii)
  if isempty (colours)
    fields = sprintf ('FIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nCOUNT 1 1 1\n');
  else
    fields = sprintf ('FIELDS x y z rgb\nSIZE 4 4 4 4\nTYPE F F F U\nCOUNT 1 1 1 1\n');
  end
  if ascii
    data = 'ascii';
  else
    data = 'binary';
  end
  header = sprintf (['# .PCD v0.7 - Point Cloud Data file format\nVERSION 0.7\n%s' ...
                     'WIDTH %d\nHEIGHT %d\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS %d\nDATA %s\n'], ...
                    fields, width, height, width * height, data);
  if ascii
    body = ascii_rows (points, colours, true);
  else
    body = binary_rows (points, colours, true);
  end
end

% One record per column of points: three little-endian floats, then the colour as three bytes
% red, green, blue (PLY) or as the bytes of a little-endian uint32 0x00RRGGBB (PCD).
function body = binary_rows (points, colours, packed)
  n = size (points, 2);
  bytes = reshape (typecast (points(:), 'uint8'), 12, n);
  if little_endian_host ()
    body = bytes;
  else
    body = bytes([4 3 2 1 8 7 6 5 12 11 10 9], :);
  end
  if ~ isempty (colours)
    if packed
      body = [body; colours([3 2 1], :); zeros(1, n, 'uint8')];
    else
      body = [body; colours];
    end
  end
  body = body(:);
end

function body = ascii_rows (points, colours, packed)
  values = double (points);
  pattern = '%.9g %.9g %.9g';
  if ~ isempty (colours)
    c = double (colours);
    if packed
      values = [values; c(1, :) * 65536 + c(2, :) * 256 + c(3, :)];
      pattern = [pattern ' %d'];
    else
      values = [values; c];
      pattern = [pattern ' %d %d %d'];
    end
  end
  body = sprintf ([pattern '\n'], values);
  body = strrep (body, 'NaN', 'nan');
end

function little = little_endian_host ()
  bytes = typecast (uint16 (1), 'uint8');
  little = bytes(1) == 1;
end

% Writes under a temporary name in the same folder, then renames: a reader never sees a partial
% file, and a failed write keeps the file it would have replaced.
function write_file (file, header, body, overwrite)
  if exist (file, 'dir')
    error ('rgbd:cannotWrite', 'rgbdWritePointCloud: ''%s'' is a folder, not a file', file);
  end
  if ~ overwrite && isfile (file)
    error ('rgbd:fileExists', ['rgbdWritePointCloud: ''%s'' already exists and was left as it is. ' ...
                               'Pass struct(''overwrite'', true) to replace it.'], file);
  end
  partial = [file sprintf('.part%d', floor (rand () * 1e9))];
  [fid, why] = fopen (partial, 'w');
  if fid < 0
    error ('rgbd:cannotWrite', 'rgbdWritePointCloud: cannot write ''%s'': %s', file, why);
  end
  try
    written = fwrite (fid, uint8 (header), 'uint8');
    written = written + fwrite (fid, body, 'uint8');
  catch
    written = -1;   % out of memory on the way: reported as a failed write below
  end
  closed = fclose (fid);
  if written ~= numel (header) + numel (body) || closed ~= 0
    delete (partial);
    error ('rgbd:cannotWrite', 'rgbdWritePointCloud: writing ''%s'' failed (is the disk full?)', file);
  end
  [ok, why] = movefile (partial, file, 'f');
  if ~ ok
    delete (partial);
    error ('rgbd:cannotWrite', 'rgbdWritePointCloud: cannot write ''%s'': %s', file, why);
  end
end
