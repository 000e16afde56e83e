% SPDX-License-Identifier: BSD-3-Clause
% A text argument as a character row: a character vector or a string scalar is accepted.
function text = rgbd_text_argument (value, function_name, what)
  if ischar (value) && (isempty (value) || size (value, 1) == 1)
    text = value;
    return;
  end
  text = [];
  if isa (value, 'string') && numel (value) == 1
    try
      text = char (value);   % fails for a missing string
    catch
      text = [];
    end
  end
  if ~ (ischar (text) && (isempty (text) || size (text, 1) == 1))
    error ('rgbd:invalidArgument', '%s: %s must be a character vector or a string scalar', ...
           function_name, what);
  end
end
