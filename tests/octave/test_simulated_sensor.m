% rgbd_simulated_sensor: pointing OpenNI at the toolbox folder's simulated sensor from inside the
% host, and back; the toolbox folder moved elsewhere, in an Octave started with no environment.

% SPDX-License-Identifier: BSD-3-Clause

## The folder the tests use: the build's toolbox folder, or an installed package's.
%!function folder = toolbox_folder ()
%!  folder = fileparts (which ("rgbd_simulated_sensor"));
%!endfunction

%!function restore_test_settings (install_path, install_path_before)
%!  setenv ("OPEN_NI_INSTALL_PATH", install_path);
%!  setenv ("RGBD_OPEN_NI_INSTALL_PATH_BEFORE", install_path_before);
%!  setenv ("RGBD_SIM_SENSORS", "1");
%!  setenv ("RGBD_SIM_PACING", "fast");
%!  setenv ("RGBD_SIM_FAULTS", "");
%!endfunction

## Sensor counts, pacing and faults reach the sensor; 'off' gives back the previous prefix.
%!test
%! before = getenv ("OPEN_NI_INSTALL_PATH");
%! before_launcher = getenv ("RGBD_OPEN_NI_INSTALL_PATH_BEFORE");
%! unwind_protect
%!   rgbd_simulated_sensor ("off");   # a test run before in this process may have turned it on
%!   setenv ("OPEN_NI_INSTALL_PATH", "/where/the/system/had/it");
%!   prefix = rgbd_simulated_sensor (3, "pacing", "fast");
%!   assert (prefix, fullfile (toolbox_folder (), "simulated_sensor"));
%!   assert (getenv ("OPEN_NI_INSTALL_PATH"), prefix);
%!   assert (rgbdSensorCount (), 3);
%!   rgbd_simulated_sensor (0);
%!   assert (rgbdSensorCount (), 0);
%!   rgbd_simulated_sensor (1, "faults", "fail_create=depth");
%!   assert (getenv ("RGBD_SIM_FAULTS"), "fail_create=depth");
%!   assert (getenv ("OPEN_NI_INSTALL_PATH"), prefix);
%!   try
%!     rgbdOpen (struct ("depth_node", struct ()));
%!     opened = true;
%!   catch err
%!     opened = false;
%!     assert (err.identifier, "rgbd:sensorUnavailable");
%!   end
%!   assert (! opened, "a depth node opened although its creation fails");
%!   assert (isempty (rgbd_simulated_sensor ("off")));
%!   assert (getenv ("OPEN_NI_INSTALL_PATH"), "/where/the/system/had/it");
%!   assert (getenv ("RGBD_SIM_FAULTS"), "");
%! unwind_protect_cleanup
%!   restore_test_settings (before, before_launcher);
%! end_unwind_protect

## Paced, as users meet it: consecutive syncs latch frames a frame time apart, each a new picture.
%!test
%! before = getenv ("OPEN_NI_INSTALL_PATH");
%! before_launcher = getenv ("RGBD_OPEN_NI_INSTALL_PATH_BEFORE");
%! unwind_protect
%!   rgbd_simulated_sensor (1);
%!   assert (getenv ("RGBD_SIM_PACING"), "paced");
%!   h = rgbdOpen (struct ("depth_node", struct (), "image_node", struct ()));
%!   rgbdSync (h);
%!   [~, first] = rgbdColor (h);
%!   start = tic ();
%!   for k = 1:3
%!     assert (rgbdSync (h));
%!   end
%!   seconds = toc (start);
%!   [~, later] = rgbdColor (h);
%!   rgbdClose (h);
%!   assert (any (first(:) ~= later(:)), "the sphere did not move between paced frames");
%!   assert (seconds > 2 / 30, "paced frames came faster than the frame rate");
%! unwind_protect_cleanup
%!   restore_test_settings (before, before_launcher);
%! end_unwind_protect

%!error <sensor count must be a whole number> rgbd_simulated_sensor (9)
%!error <sensor count must be a whole number> rgbd_simulated_sensor (1.5)
%!error <sensor count must be a whole number> rgbd_simulated_sensor ([1 2])
%!error <only text first argument is 'off'> rgbd_simulated_sensor ("on")
%!error <only text first argument is 'off'> rgbd_simulated_sensor ("off", "pacing", "fast")
%!error <name-value pairs> rgbd_simulated_sensor (1, "pacing")
%!error <unknown option 'speed'> rgbd_simulated_sensor (1, "speed", "fast")
%!error <pacing must be 'paced' or 'fast'> rgbd_simulated_sensor (1, "pacing", "slow")
%!error <character vector or a string scalar> rgbd_simulated_sensor (1, "pacing", 3)
%!error <character vector or a string scalar> rgbd_simulated_sensor (1, "faults", ["no_data" char(0) "x"])
%!error id=rgbd:notEnoughInputs rgbd_simulated_sensor ()

## A copy of the toolbox folder under a path with a space, in a fresh Octave that has no
## environment variable of ours: the simulated sensor and the recording are found through the
## moved folder, whose files name their new place.
%!test
%! work = tempname ();
%! moved = fullfile (work, "moved toolbox", "rgbd");
%! unwind_protect
%!   mkdir (fileparts (moved));
%!   [ok, message] = copyfile (toolbox_folder (), moved);
%!   assert (ok, message);
%!   script = fullfile (work, "moved_check.m");
%!   fid = fopen (script, "w");
%!   fprintf (fid, "%s\n", ...
%!     ["addpath ('" moved "');"], ...
%!     "assert (isempty (getenv ('OPEN_NI_INSTALL_PATH')) && isempty (getenv ('RGBD_SIM_SENSORS')));", ...
%!     "prefix = rgbd_simulated_sensor (2, 'pacing', 'fast');", ...
%!     "assert (rgbdSensorCount () == 2);", ...
%!     "h = rgbdOpen (struct ('depth_node', struct (), 'image_node', struct ()), 1);", ...
%!     "rgbdSync (h); [rgb, depth] = rgbdColor (h); rgbdClose (h);", ...
%!     "assert (any (depth(:)) && any (rgb(:)));", ...
%!     "xml = rgbd_sample_recording ();", ...
%!     "h = rgbdOpen (xml); rgbdSync (h); depth = rgbdInfrared (h); rgbdClose (h);", ...
%!     "assert (h.context_initialised == 1);", ...
%!     "fprintf ('moved-folder-ok %s|%s|%s\\n', prefix, xml, which ('rgbdOpen'));");
%!   fclose (fid);
%!   [status, out] = system (sprintf ("cd '%s' && env -i PATH=/usr/bin:/bin HOME='%s' octave-cli --no-init-file --no-history --quiet moved_check.m 2>&1", work, work));
%!   assert (status == 0, "the moved folder failed:\n%s", out);
%!   line = regexp (out, "moved-folder-ok ([^\n]*)", "tokens", "once");
%!   assert (! isempty (line), out);
%!   parts = strsplit (line{1}, "|");
%!   assert (parts{1}, fullfile (moved, "simulated_sensor"));
%!   assert (parts{2}, fullfile (moved, "data", "sim_scene.xml"));
%!   assert (strncmp (parts{3}, moved, numel (moved)));
%!   modules = fileread (fullfile (moved, "simulated_sensor", "var", "lib", "ni", "modules.xml"));
%!   assert (! isempty (strfind (modules, fullfile (moved, "simulated_sensor", "libRgbdSimSensor.so"))));
%!   assert (isempty (strfind (modules, toolbox_folder ())));
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   if exist (work, "dir"), rmdir (work, "s"); end
%! end_unwind_protect

## 'off' goes back to what OpenNI used before the simulated sensor, also inside ./rgbd octave,
## which points OpenNI at it before the session starts, and after "clear all". (From the source
## tree only: an installed package has no launcher.)
%!test
%! launcher = fullfile (fileparts (which ("rgbd_test_path")), "..", "..", "rgbd");
%! if ! exist (launcher, "file") || isempty (getenv ("RGBD_SIM_PACING"))
%!   return;
%! end
%! session = ["assert (rgbdSensorCount () == 1); rgbd_simulated_sensor ('off'); " ...
%!            "printf ('off-gives [%s]\\n', getenv ('OPEN_NI_INSTALL_PATH')); " ...
%!            "rgbd_simulated_sensor (2); clear all; rgbd_simulated_sensor ('off'); " ...
%!            "printf ('off-gives [%s]\\n', getenv ('OPEN_NI_INSTALL_PATH'));"];
%! for before = {"", "/the user's own/prefix"}
%!   if isempty (before{1})
%!     variable = "-u OPEN_NI_INSTALL_PATH";
%!   else
%!     variable = sprintf ("OPEN_NI_INSTALL_PATH=\"%s\"", before{1});
%!   end
%!   [status, out] = system (sprintf ("env -u RGBD_OPEN_NI_INSTALL_PATH_BEFORE %s RGBD_BUILD_DIR='%s' RGBD_SIM_PACING=fast '%s' octave --eval \"%s\" 2>&1", ...
%!                                    variable, rgbd_test_path ("build"), launcher, session));
%!   assert (status == 0, out);
%!   gives = regexp (out, 'off-gives \[([^]]*)\]', "tokens");
%!   assert (numel (gives) == 2 && all (strcmp ([gives{:}], before{1})), out);
%! end
