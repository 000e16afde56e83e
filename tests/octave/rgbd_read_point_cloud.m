function [points, colours, layout] = rgbd_read_point_cloud (file)
  % Reads a PLY or PCD file as rgbdWritePointCloud writes it, parsing the header it finds: points
  % as an N-by-3 double array, colours as N-by-3 uint8 (or []), layout [height width] (PCD; [1 N]
  % for PLY). Written from the two formats' descriptions, to check the writer against.

% SPDX-License-Identifier: BSD-3-Clause
  fid = fopen (file, "r");
  assert (fid >= 0, "cannot read %s", file);
  cleanup = onCleanup (@() fclose (fid));
  bytes = fread (fid, Inf, "uint8=>uint8").';
  [~, ~, extension] = fileparts (file);
  if (strcmpi (extension, ".ply"))
    [points, colours, layout] = read_ply (bytes);
  else
    [points, colours, layout] = read_pcd (bytes);
  end
end

function [lines, body] = header_lines (bytes, last_line)
  text = char (bytes(1:min (end, 4096)));       # binary data follows: no regexp before the end
  stop = strfind (text, last_line)(1);
  stop = stop + find (text(stop+1:end) == char (10), 1);
  lines = strsplit (strtrim (text(1:stop)), char (10));
  body = bytes(stop+1:end);
end

function [points, colours, layout] = read_ply (bytes)
  [lines, body] = header_lines (bytes, "end_header");
  assert (strcmp (lines{1}, "ply"));
  format = regexp (lines{2}, "^format (\\S+) 1\\.0$", "tokens", "once"){1};
  n = str2double (regexp (strjoin (lines, "\n"), "element vertex (\\d+)", "tokens", "once"){1});
  properties = regexp (strjoin (lines, "\n"), "property (\\w+) (\\w+)", "tokens");
  names = cellfun (@(t) t{2}, properties, "UniformOutput", false);
  types = cellfun (@(t) t{1}, properties, "UniformOutput", false);
  assert (isequal (names(1:3), {"x", "y", "z"}) && all (strcmp (types(1:3), "float")));
  coloured = numel (names) == 6;
  if (coloured)
    assert (isequal (names(4:6), {"red", "green", "blue"}) && all (strcmp (types(4:6), "uchar")));
  end
  if (strcmp (format, "ascii"))
    values = sscanf (char (body), "%f", [numel(names), Inf]).';
    assert (rows (values), n);
    points = double (single (values(:, 1:3)));   # the file declares float
    colours = uint8 (values(:, 4:end));
  else
    assert (strcmp (format, "binary_little_endian"));
    stride = 12 + 3 * coloured;
    assert (numel (body), n * stride);
    records = reshape (body, stride, n);
    points = double (reshape (typecast (reshape (records(1:12, :), 1, []), "single"), 3, n).');
    colours = records(13:end, :).';
  end
  if (! coloured)
    colours = [];
  end
  layout = [1 n];
end

function [points, colours, layout] = read_pcd (bytes)
  [lines, body] = header_lines (bytes, [char(10) "DATA "]);
  field = @(name) regexp (strjoin (lines, "\n"), ["(^|\n)" name " ([^\n]*)"], "tokens", "once"){2};
  names = strsplit (field ("FIELDS"));
  assert (isequal (names(1:3), {"x", "y", "z"}) && any (numel (names) == [3 4]));
  coloured = numel (names) == 4;
  width = str2double (field ("WIDTH"));
  height = str2double (field ("HEIGHT"));
  n = str2double (field ("POINTS"));
  assert (n, width * height);
  if (strcmp (field ("DATA"), "ascii"))
    values = sscanf (strrep (char (body), "nan", "NaN"), "%f", [numel(names), Inf]).';
    assert (rows (values), n);
    points = double (single (values(:, 1:3)));   # the file declares float
    packed = values(:, 4:end);
  else
    assert (strcmp (field ("DATA"), "binary"));
    stride = 4 * numel (names);
    assert (numel (body), n * stride);
    records = reshape (body, stride, n);
    points = double (reshape (typecast (reshape (records(1:12, :), 1, []), "single"), 3, n).');
    packed = double (typecast (reshape (records(13:end, :), 1, []), "uint32")).';
  end
  colours = [];
  if (coloured)
    colours = uint8 ([floor(packed / 65536), mod(floor (packed / 256), 256), mod(packed, 256)]);
  end
  layout = [height width];
end
