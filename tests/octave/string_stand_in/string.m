classdef string
  % Stand-in for MATLAB's string class in Octave tests: a scalar text object
  % that char() converts.

  % SPDX-License-Identifier: BSD-3-Clause
  properties (Access = private)
    text = '';
    missing = true;
  end
  methods
    % string(text) holds text; string() stands for a missing string, which char() cannot convert.
    function s = string (text)
      if nargin > 0
        s.text = char (text);
        s.missing = false;
      end
    end
    function c = char (s)
      if s.missing
        error ('string:missing', 'a missing string has no text');
      end
      c = s.text;
    end
  end
end
