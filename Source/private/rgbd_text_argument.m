% SPDX-License-Identifier: BSD-3-Clause
% A text argument as a character row: a character vector or a string scalar is accepted.
function text = rgbd_text_argument (value, function_name, what)
  if ischar (value) && (isempty (value) || isrow (value))
    text = value;
  elseif isa (value, 'string') && numel (value) == 1
    text = char (value);
  else
    error ('rgbd:invalidArgument', '%s: %s must be a character vector or a string scalar', ...
           function_name, what);
  end
end
