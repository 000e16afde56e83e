% A text argument as a character row: a character vector or a string scalar
% is accepted.

% SPDX-License-Identifier: BSD-3-Clause
function text = rgbd_text_argument (value, function_name, what)
  if ischar (value) && (isempty (value) || size (value, 1) == 1) && ~ any (value == 0)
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
  % A NUL would end the text early where it is passed on (an environment variable, a file name).
  if ~ (ischar (text) && (isempty (text) || size (text, 1) == 1)) || any (text == 0)
    error ('rgbd:invalidArgument', '%s: %s must be a character vector or a string scalar', ...
           function_name, what);
  end
end
