% Problems that would keep .m files from running in MATLAB as they do in Octave.

% SPDX-License-Identifier: BSD-3-Clause
function problems = rgbd_portability_problems (files)
  % problems = rgbd_portability_problems(files) returns one 'file:line: what' text per problem in
  % the given .m files (a cell array of paths): what Octave's parser reports as an extension of
  % its language (warning Octave:language-extension, made an error while the file is parsed),
  % then what a scan of the code finds: Octave-only syntax that the parser lets pass and functions
  % that MATLAB lacks. Those functions may be called where an "if exist('OCTAVE_VERSION',
  % 'builtin')" branch guards them.
  problems = {};
  for k = 1:numel (files)
    problems = [problems, parse_problems(files{k}), scan_problems(files{k})];
  end
end

function problems = parse_problems (file)
  problems = {};
  % Nothing but the parse runs while the warning is an error: Octave's own .m functions use the
  % extensions too.
  state = warning ('query', 'Octave:language-extension');
  deprecation = warning ('query', 'Octave:deprecated-syntax');
  warning ('error', 'Octave:language-extension');
  warning ('off', 'Octave:deprecated-syntax');   % ** is reported by the scan below
  try
    __parse_file__ (file);
    message = '';
  catch err
    message = err.message;
  end
  warning (state.state, 'Octave:language-extension');
  warning (deprecation.state, 'Octave:deprecated-syntax');
  if ~ isempty (message)
    line = regexp (message, 'near line (\d+)', 'tokens', 'once');
    if isempty (line), line = {'?'}; end
    problems{end + 1} = sprintf ('%s:%s: %s', file, line{1}, strtrim (message));
  end
end

function problems = scan_problems (file)
  problems = {};
  fid = fopen (file, 'r');
  if fid < 0
    problems{end + 1} = sprintf ('%s: cannot be read', file);
    return;
  end
  text = fread (fid, [1, Inf], '*char');
  fclose (fid);
  lines = regexp (text, '\r?\n', 'split');
  denied = denied_functions ();
  octave_keywords = {'endif', 'endwhile', 'endfor', 'endfunction', 'endswitch', 'end_try_catch', ...
                     'unwind_protect', 'unwind_protect_cleanup', 'end_unwind_protect', 'do', ...
                     'until', 'endparfor'};
  openers = {'if', 'for', 'parfor', 'while', 'switch', 'try', 'function', 'spmd'};
  % One entry per open block: whether the branch being read is guarded as Octave's.
  guarded = false (1, 0);
  in_block_comment = false;
  for n = 1:numel (lines)
    line = lines{n};
    if in_block_comment
      if ~ isempty (regexp (line, '^\s*%\}\s*$', 'once')), in_block_comment = false; end
      continue;
    end
    if ~ isempty (regexp (line, '^\s*%\{\s*$', 'once'))
      in_block_comment = true;
      continue;
    end
    [code, strings_found] = code_of_line (line);
    where = sprintf ('%s:%d', file, n);
    if ~ isempty (strings_found.double_quoted)
      problems{end + 1} = [where ': double-quoted string (use single quotes)'];
    end
    if strings_found.hash_comment
      problems{end + 1} = [where ': # comment (use %)'];
    end
    operator = regexp (code, '(\*\*|!=|!|\+=|-=|\*=|/=|\^=|&=|\|=|\+\+|--)', 'match', 'once');
    if ~ isempty (operator)
      problems{end + 1} = sprintf ('%s: Octave operator %s', where, operator);
    end
    words = regexp (code, '(?<![\w.])[A-Za-z_]\w*', 'match');
    % Words that follow a dot are field names, not calls: the look-behind leaves them out.
    depth_before = numel (guarded);
    guard_line = is_octave_guard (line);   % a one-line guarded if may call Octave's functions
    for w = 1:numel (words)
      word = words{w};
      if any (strcmp (word, octave_keywords))
        problems{end + 1} = sprintf ('%s: Octave keyword %s', where, word);
      elseif (any (strcmp (word, denied)) || strncmp (word, '__', 2)) && ~ any (guarded) && ~ guard_line
        problems{end + 1} = sprintf ('%s: %s is not a MATLAB function', where, word);
      end
    end
    guarded = follow_blocks (code, guarded, openers);
    if numel (guarded) > depth_before && guard_line
      guarded(end) = true;
    end
  end
end

% The line without comments and string contents (each string becomes ''), and what it held.
function [code, found] = code_of_line (line)
  found = struct ('double_quoted', '', 'hash_comment', false);
  code = '';
  k = 1;
  while k <= numel (line)
    c = line(k);
    if c == '%'
      break;
    elseif c == '#'
      found.hash_comment = true;
      break;
    elseif k + 2 <= numel (line) && strcmp (line(k:k + 2), '...')
      break;   % continuation: the rest of the line is a comment
    elseif c == '"'
      stop = find (line(k + 1:end) == '"', 1);
      if isempty (stop), stop = numel (line) - k; end
      found.double_quoted = line(k:k + stop);
      code = [code ''''''];
      k = k + stop + 1;
      continue;
    elseif c == '''' && ~ is_transpose (code)
      k = k + 1;
      while k <= numel (line)
        if line(k) == ''''
          if k < numel (line) && line(k + 1) == ''''
            k = k + 2;
            continue;
          end
          break;
        end
        k = k + 1;
      end
      code = [code ''''''];
      k = k + 1;
      continue;
    end
    code = [code c];
    k = k + 1;
  end
end

% A quote right after a value (name, number, closing bracket, transpose) transposes it.
function yes = is_transpose (code_so_far)
  yes = ~ isempty (regexp (code_so_far, '([\w)\]}.'']|\.'')$', 'once'));
end

% Follows the block structure: keywords that open blocks push, end (outside brackets) pops,
% else and elseif end an Octave-guarded branch.
function guarded = follow_blocks (code, guarded, openers)
  depth = 0;
  tokens = regexp (code, '[A-Za-z_]\w*|[(\[{]|[)\]}]', 'match');
  for t = 1:numel (tokens)
    token = tokens{t};
    if any (strcmp (token, {'(', '[', '{'}))
      depth = depth + 1;
    elseif any (strcmp (token, {')', ']', '}'}))
      depth = max (depth - 1, 0);
    elseif depth == 0 && any (strcmp (token, openers))
      guarded(end + 1) = false;
    elseif depth == 0 && strcmp (token, 'end') && ~ isempty (guarded)
      guarded(end) = [];
    elseif depth == 0 && any (strcmp (token, {'else', 'elseif'})) && ~ isempty (guarded)
      guarded(end) = false;
    end
  end
end

function yes = is_octave_guard (line)
  yes = ~ isempty (regexp (line, ...
    '^\s*if\s*\(?\s*exist\s*\(\s*''OCTAVE_VERSION''\s*,\s*''builtin''\s*\)', 'once'));
end

% Functions and variables that Octave has and MATLAB lacks, which these files would plausibly use.
function names = denied_functions ()
  names = {'printf', 'puts', 'fputs', 'fdisp', 'fflush', 'stdout', 'stderr', 'rows', 'columns', ...
           'numfields', 'print_usage', 'rindex', 'postpad', 'prepad', 'ifelse', ...
           'nthargout', 'isargout', 'graphics_toolkit', 'available_graphics_toolkits', 'argv', ...
           'program_name', 'program_invocation_name', 'OCTAVE_HOME', 'OCTAVE_VERSION', ...
           'octave_config_info', 'usleep', 'kbhit', 'sizeof', 'putenv', 'getpid', 'rename', ...
           'unlink', 'glob', 'canonicalize_file_name', 'make_absolute_filename', ...
           'is_absolute_filename', 'file_in_loadpath', 'tilde_expand', 'P_tmpdir', 'yes_or_no', ...
           'pkg', 'page_screen_output', 'confirm_recursive_rmdir', 'fskipl', 'textread', ...
           'strread', 'ostrsplit', 'substr', 'toascii', 'do_string_escapes', ...
           'undo_string_escapes', 'isna', 'nproc', 'dup2', 'fork', 'waitpid', 'mkstemp', 'fcntl', ...
           'print_empty_dimensions'};
end
