% MATLAB's tab completion file, resources/functionSignatures.json in the toolbox folder: valid
% JSON in MATLAB's schema, an entry for every public function, property names from the catalogue.

% SPDX-License-Identifier: BSD-3-Clause

%!function items = as_cell (value)
%!  if iscell (value)
%!    items = value(:)';
%!  elseif isstruct (value)
%!    items = num2cell (value(:)');
%!  else
%!    items = {};
%!  end
%!endfunction

%!function found_arguments = flat_arguments (inputs)
%!  found_arguments = {};
%!  for item = as_cell (inputs)
%!    a = item{1};
%!    if isfield (a, "mutuallyExclusiveGroup")
%!      for group = as_cell (a.mutuallyExclusiveGroup)
%!        found_arguments = [found_arguments, flat_arguments(group{1})];
%!      end
%!    else
%!      found_arguments{end + 1} = a;
%!    end
%!  end
%!endfunction

%!test
%! folder = fullfile (rgbd_test_path ("build"), "rgbd");
%! signatures = jsondecode (fileread (fullfile (folder, "resources", "functionSignatures.json")));
%! assert (signatures.("_schemaVersion"), "1.0.0");
%! ## Every function a user can call from the folder: plug-ins (.oct or .mex files) and .m
%! ## functions (not scripts).
%! plugins = [dir(fullfile (folder, "*.oct")); dir(fullfile (folder, "*.mex"))];
%! m_files = dir (fullfile (folder, "*.m"));
%! public = unique (regexprep ({plugins.name}, '\.(oct|mex)$', ""));
%! for file = {m_files.name}
%!   text = fileread (fullfile (folder, file{1}));
%!   if ! isempty (regexp (text, '^\s*function\s', "once", "lineanchors"))
%!     public{end + 1} = regexprep (file{1}, '\.m$', "");
%!   end
%! end
%! public = unique (public);
%! assert (numel (public) >= 13);
%! missing = setdiff (public, fieldnames (signatures));
%! assert (isempty (missing), "no signature for %s", strjoin (missing, ", "));
%! for name = setdiff (fieldnames (signatures), {"_schemaVersion"})'
%!   entry = signatures.(name{1});
%!   assert (isfield (entry, "inputs") && isfield (entry, "outputs"), name{1});
%!   for a = flat_arguments (entry.inputs)
%!     argument = a{1};
%!     assert (isfield (argument, "name") && isfield (argument, "type"), "%s: an argument lacks name or type", name{1});
%!     assert (any (strcmp (argument.kind, {"required", "ordered", "namevalue", "positional", "flag"})), ...
%!             "%s: argument %s has kind %s", name{1}, argument.name, argument.kind);
%!   end
%! end

## The property names offered are exactly the catalogue's.
%!test
%! folder = fullfile (rgbd_test_path ("build"), "rgbd");
%! signatures = jsondecode (fileread (fullfile (folder, "resources", "functionSignatures.json")));
%! catalogue = fileread (fullfile (fileparts (which ("rgbd_test_path")), "..", "..", "Source", "common", "runtime", "property_catalogue.cpp"));
%! names = sort (cellfun (@(t) t{1}, regexp (catalogue, '\{"(\w+)", kDepth', "tokens"), "uniformoutput", false));
%! assert (numel (names), 21);
%! for f = {"rgbdReadParam", "rgbdWriteParam"}
%!   found_arguments = flat_arguments (signatures.(f{1}).inputs);
%!   types = found_arguments{2}.type;
%!   for alternative = as_cell (types)
%!     choice = alternative{1}{end};
%!     offered = sort (cellfun (@(t) t{1}, regexp (choice, "'(\\w+)'", "tokens"), "uniformoutput", false));
%!     assert (offered, names);
%!   end
%! end

## Each signature against its function, whatever the file lists: every alternative's required and
## ordered arguments give the counts a call may have, checked with too few and too many (the
## plug-ins' own errors, or nargin and nargout of an .m function); then a call of each alternative
## on the simulated sensor, with arguments made from the declared types, returns the declared
## number of outputs of the declared classes.

%!function groups = alternatives (inputs)
%!  ## One cell array of arguments per way of calling the function.
%!  groups = {{}};
%!  for item = as_cell (inputs)
%!    a = item{1};
%!    if isfield (a, "mutuallyExclusiveGroup")
%!      expanded = {};
%!      choices = a.mutuallyExclusiveGroup;
%!      if isstruct (choices)   # groups of one length with the same fields decode as rows
%!        choices = arrayfun (@(k) choices(k, :), 1:rows (choices), "uniformoutput", false);
%!      end
%!      for g = groups
%!        for choice = as_cell (choices)
%!          expanded{end + 1} = [g{1}, as_cell(choice{1})];
%!        end
%!      end
%!      groups = expanded;
%!    else
%!      groups = cellfun (@(g) [g, {a}], groups, "uniformoutput", false);
%!    end
%!  end
%!endfunction

%!function [least, most] = argument_counts (group)
%!  kinds = cellfun (@(a) a.kind, group, "uniformoutput", false);
%!  least = sum (strcmp (kinds, "required"));
%!  most = least + sum (strcmp (kinds, "ordered"));
%!  if any (strcmp (kinds, "namevalue"))
%!    most = Inf;
%!  end
%!endfunction

%!function names = type_words (type)
%!  ## Every word of a type: a text, a list of texts, or a list of alternatives.
%!  if ischar (type)
%!    names = {type};
%!  else
%!    names = {};
%!    for t = as_cell (type)
%!      names = [names, type_words(t{1})];
%!    end
%!  end
%!endfunction

%!function value = example_argument (a, work)
%!  words = type_words (a.type);
%!  choice = regexp (strjoin (words, " "), "choices=\\{'(\\w+)'", "tokens", "once");
%!  file = regexp (strjoin (words, " "), "file=\\*\\.(\\w+)", "tokens", "once");
%!  if strcmp (a.name, "h") && isfield (a, "purpose") && ! isempty (strfind (a.purpose, "recording"))
%!    value = rgbdOpen (rgbd_sample_recording ());
%!  elseif strcmp (a.name, "h")
%!    value = rgbdOpen (struct ("depth_node", struct (), "image_node", struct (), "ir_node", struct ()));
%!  elseif ! isempty (choice)
%!    value = choice{1};
%!  elseif ! isempty (file) && strcmp (file{1}, "xml")
%!    value = rgbd_sample_recording ();
%!  elseif ! isempty (file) && strcmp (file{1}, "oni")
%!    value = fullfile (work, "sample.oni");   # a copy: what a call writes beside it stays here
%!    if ! exist (value, "file")
%!      copyfile (fullfile (fileparts (rgbd_sample_recording ()), "sim_scene.oni"), value);
%!    end
%!  elseif ! isempty (file)
%!    value = fullfile (work, ["example." file{1}]);
%!  elseif any (strcmp (words, "folder"))
%!    value = work;
%!  elseif strcmp (a.name, "folder")
%!    value = tempname (work);   # a folder to be made: each call writes a new one
%!  elseif any (strcmp (words, "struct"))
%!    value = struct ();
%!  elseif any (strcmp (words, "uint16"))
%!    value = zeros (480, 640, "uint16");
%!  elseif any (strcmp (words, "single"))
%!    value = zeros (4, 3, "single");
%!  elseif any (ismember (words, {"char", "string"}))
%!    value = "";
%!  elseif any (strcmp (words, ">=1"))
%!    value = 1;
%!  else
%!    value = 0;
%!  end
%!endfunction

%!function outputs = call_with_outputs (name, args, n)
%!  outputs = cell (1, n);
%!  [outputs{:}] = feval (name, args{:});
%!endfunction

%!test
%! folder = fileparts (which ("rgbd_sample_recording"));
%! signatures = jsondecode (fileread (fullfile (rgbd_test_path ("build"), "rgbd", "resources", "functionSignatures.json")));
%! names = setdiff (fieldnames (signatures), {"_schemaVersion"});
%! for name = names'
%!   entry = signatures.(name{1});
%!   where = which (name{1});
%!   assert (strncmp (where, folder, numel (folder)), "%s is not a function of the toolbox folder", name{1});
%!   counts = cellfun (@(g) nthargout (1:2, @argument_counts, g), alternatives (entry.inputs), "uniformoutput", false);
%!   counts = vertcat (counts{:});
%!   least = min ([counts{:, 1}]);
%!   most = max ([counts{:, 2}]);
%!   outputs = numel (as_cell (entry.outputs));
%!   % A .m file with varargin and a fixed most is checked by calling it, like a plug-in.
%!   if strcmp (where(end-1:end), ".m") && (nargin (name{1}) >= 0 || isinf (most))
%!     if isinf (most)
%!       assert (nargin (name{1}) < 0, "%s: the signature has name-value pairs, the function no varargin", name{1});
%!     else
%!       assert (nargin (name{1}) == most, "%s: nargin %d, the signature %d", name{1}, nargin (name{1}), most);
%!     end
%!     assert (nargout (name{1}) == outputs, "%s: nargout %d, the signature %d", name{1}, nargout (name{1}), outputs);
%!   else
%!     ignores_extra = ! isempty (strfind (get_help_text (name{1}), "any that are given are ignored"));
%!     if ! isinf (most) && ! ignores_extra
%!       id = rgbd_test_error (@() feval (name{1}, num2cell (zeros (1, most + 1)){:}));
%!       assert (strcmp (id, "rgbd:tooManyInputs"), "%s with %d arguments: %s", name{1}, most + 1, id);
%!     end
%!     if least > 0
%!       id = rgbd_test_error (@() feval (name{1}, num2cell (zeros (1, least - 1)){:}));
%!       assert (strcmp (id, "rgbd:notEnoughInputs"), "%s with %d arguments: %s", name{1}, least - 1, id);
%!     end
%!     id = rgbd_test_error (@() call_with_outputs (name{1}, num2cell (zeros (1, least)), outputs + 1));
%!     assert (strcmp (id, "rgbd:tooManyOutputs"), "%s with %d outputs: %s", name{1}, outputs + 1, id);
%!   end
%! end

%!test
%! signatures = jsondecode (fileread (fullfile (rgbd_test_path ("build"), "rgbd", "resources", "functionSignatures.json")));
%! names = setdiff (fieldnames (signatures), {"_schemaVersion"});
%! work = tempname ();
%! mkdir (work);
%! here = pwd ();
%! settings = {"OPEN_NI_INSTALL_PATH", "RGBD_OPEN_NI_INSTALL_PATH_BEFORE", "RGBD_SIM_SENSORS", "RGBD_SIM_PACING", "RGBD_SIM_FAULTS"};
%! saved = cellfun (@getenv, settings, "uniformoutput", false);
%! unwind_protect
%!   cd (work);   # whatever a call writes by default lands here
%!   for name = names'
%!     if strcmp (name{1}, "rgbdPreview")
%!       continue;   # needs a display and runs until its figure is closed: test_preview.m calls it
%!     end
%!     entry = signatures.(name{1});
%!     declared = as_cell (entry.outputs);
%!     for group = alternatives (entry.inputs)
%!       required = group{1}(cellfun (@(a) strcmp (a.kind, "required"), group{1}));
%!       args = cellfun (@(a) example_argument (a, work), required, "uniformoutput", false);
%!       evalc ("outputs = call_with_outputs (name{1}, args, numel (declared));");   # quietly
%!       for k = 1:numel (declared)
%!         class_name = type_words (declared{k}.type){1};
%!         assert (isa (outputs{k}, class_name), "%s(%s): output %s is %s, not %s", name{1}, ...
%!                 strjoin (cellfun (@(a) a.name, required, "uniformoutput", false), ", "), ...
%!                 declared{k}.name, class (outputs{k}), class_name);
%!       end
%!       for a = args(cellfun (@(a) isstruct (a) && isfield (a, "ni_context_obj"), args))
%!         warning ("off", "rgbd:alreadyClosed", "local");
%!         rgbdClose (a{1});
%!       end
%!       for k = 1:numel (settings)
%!         setenv (settings{k}, saved{k});
%!       end
%!     end
%!   end
%! unwind_protect_cleanup
%!   cd (here);
%!   for k = 1:numel (settings)
%!     setenv (settings{k}, saved{k});
%!   end
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (work, "s");
%! end_unwind_protect
