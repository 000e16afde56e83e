% SPDX-License-Identifier: BSD-3-Clause
## MATLAB's tab completion file, resources/functionSignatures.json in the toolbox folder: valid
## JSON in MATLAB's schema, an entry for every public function, property names from the catalogue.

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
%! catalogue = fileread (fullfile (fileparts (which ("rgbd_test_path")), "..", "..", "Source", "common", "property_catalogue.cpp"));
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
