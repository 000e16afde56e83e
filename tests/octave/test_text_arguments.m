% Text arguments: every function that takes text accepts a character vector and a string scalar
% alike (MATLAB's string class; a stand-in class here) and refuses other text objects with
% rgbd:invalidArgument. Error messages name their function once, as "function: what happened".

% SPDX-License-Identifier: BSD-3-Clause

%!shared stand_in
%! stand_in = fullfile (fileparts (which ("rgbd_test_path")), "string_stand_in");
%! addpath (stand_in);
%! rgbd_test_sensors (1);

## The plug-ins: a path and property names as string scalars give what the character vectors give.
%!test
%! assert (isa (string ("Gain"), "string") && ! ischar (string ("Gain")));
%! h = rgbdOpen (string (rgbd_test_path ("recording")));
%! assert (h.context_initialised, 1);
%! rgbdClose (h);
%! h = rgbdOpen (struct ("depth_node", struct ()));
%! unwind_protect
%!   rgbdWriteParam (h, string ("Gain"), 42);
%!   assert (rgbdReadParam (h, string ("Gain")), 42);
%!   assert (rgbdReadParam (h, string ("S2D")), rgbdReadParam (h, "S2D"));
%!   assert (rgbdReadParam (h, string ("")), 0);                 # an unlisted name reads 0
%!   assert (rgbdSync (h, struct ("wait", string ("all"))));
%!   rgbd_test_assert_error (@() rgbdSync (h, struct ("wait", string ("often"))), "rgbd:invalidOptions");
%!   rgbd_test_assert_error (@() rgbdSync (h, struct ("wait", string ())), "rgbd:invalidOptions");
%!   rgbd_test_assert_error (@() rgbdReadParam (h, string ()), "rgbd:invalidArgument");
%!   rgbd_test_assert_error (@() rgbdWriteParam (h, string (), 1), "rgbd:invalidArgument");
%!   rgbd_test_assert_error (@() rgbdReadParam (h, {"Gain"}), "rgbd:invalidArgument");
%!   rgbd_test_assert_error (@() rgbdReadParam (h, ["Ga"; "in"]), "rgbd:invalidArgument");
%!   ## A NUL would cut the text short: the call would act on another name than the one given.
%!   rgbd_test_assert_error (@() rgbdReadParam (h, ["Gain" char(0) "x"]), "rgbd:invalidArgument");
%!   rgbd_test_assert_error (@() rgbdWriteParam (h, string (["Gain" char(0)]), 1), "rgbd:invalidArgument");
%! unwind_protect_cleanup
%!   rgbdClose (h);
%! end_unwind_protect
%! rgbd_test_assert_error (@() rgbdOpen (string ()), "rgbd:invalidArgument");
%! ## A path with a NUL is a bad file name, as a character vector or as a string scalar.
%! rgbd_test_assert_error (@() rgbdOpen (string ([rgbd_test_path("recording") char(0) ".other"])), "rgbd:badFile");
%! rgbd_test_assert_error (@() rgbdOpen ([rgbd_test_path("recording") char(0) ".other"]), "rgbd:badFile");

## The toolbox's own functions.
%!test
%! before = getenv ("OPEN_NI_INSTALL_PATH");
%! before_launcher = getenv ("RGBD_OPEN_NI_INSTALL_PATH_BEFORE");
%! unwind_protect
%!   prefix = rgbd_simulated_sensor (2, string ("pacing"), string ("fast"), string ("faults"), string (""));
%!   assert (getenv ("OPEN_NI_INSTALL_PATH"), prefix);
%!   assert (rgbdSensorCount (), 2);
%!   rgbd_test_assert_error (@() rgbd_simulated_sensor (1, string ("pacing"), string ()), "rgbd:invalidArgument");
%!   rgbd_simulated_sensor (string ("off"));
%!   assert (! strcmp (getenv ("OPEN_NI_INSTALL_PATH"), prefix));
%! unwind_protect_cleanup
%!   setenv ("OPEN_NI_INSTALL_PATH", before);
%!   setenv ("RGBD_OPEN_NI_INSTALL_PATH_BEFORE", before_launcher);
%!   setenv ("RGBD_SIM_PACING", "fast");
%!   rgbd_test_sensors (1);
%! end_unwind_protect

## The MATLAB build script, as a dry run into a folder given as a string (from the source tree;
## an installed package has no build script).
%!test
%! packaging = fullfile (fileparts (which ("rgbd_test_path")), "..", "..", "packaging");
%! if ! exist (fullfile (packaging, "rgbd_build.m"), "file")
%!   return;
%! end
%! addpath (packaging);
%! unwind_protect
%!   folder = fullfile (tempname (), "rgbd");
%!   evalc ("files = rgbd_build (string (folder), true, string ('matlab'));");
%!   assert (any (strcmp (files, "rgbdOpen.mexa64")));
%!   assert (! exist (folder, "dir"));
%!   rgbd_test_assert_error (@() rgbd_build (string (), true), "rgbd:invalidArgument");
%! unwind_protect_cleanup
%!   rmpath (packaging);
%! end_unwind_protect

## The demo, with every argument a string: it reads the bundled recording and writes its pictures.
%!test
%! out = tempname ();
%! unwind_protect
%!   evalc ("pictures = rgbd_demo (string ('recording'), string (''), string (out));");
%!   assert (numel (pictures), 5);
%!   for k = 1:numel (pictures)
%!     info = imfinfo (pictures{k});
%!     assert (info.Width > 100 && info.Height > 100, pictures{k});
%!   end
%!   rgbd_test_assert_error (@() rgbd_demo (string ()), "rgbd:invalidArgument");
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   if exist (out, "dir"), rmdir (out, "s"); end
%! end_unwind_protect

## Messages read "function: what happened", the function named once, in whatever way they fail.
%!test
%! h = rgbdOpen (struct ("depth_node", struct ()));
%! rgbdClose (h);
%! calls = {
%!   "rgbdOpen",        @() rgbdOpen (1, 2, 3)
%!   "rgbdOpen",        @() rgbdOpen (3)
%!   "rgbdOpen",        @() rgbdOpen (struct ("depth_node", struct ()), 5)
%!   "rgbdClose",       @() rgbdClose (struct ())
%!   "rgbdSync",        @() rgbdSync (h)
%!   "rgbdSync",        @() rgbdSync (struct ("a", 1), struct ("wait", 1))
%!   "rgbdColor",       @() rgbdColor ()
%!   "rgbdInfrared",    @() rgbdInfrared (h)
%!   "rgbdUvzToXyz",    @() rgbdUvzToXyz (h, single (1))
%!   "rgbdXyzToUvz",    @() rgbdXyzToUvz (h, 1)
%!   "rgbdReadParam",   @() rgbdReadParam (h, 7)
%!   "rgbdWriteParam",  @() rgbdWriteParam (h, string (), 1)
%!   "rgbd_simulated_sensor", @() rgbd_simulated_sensor (12)
%! };
%! for k = 1:rows (calls)
%!   name = calls{k, 1};
%!   try
%!     calls{k, 2} ();
%!     message = "";
%!   catch err
%!     message = err.message;
%!   end
%!   assert (strncmp (message, [name ": "], numel (name) + 2), "%s gave: %s", name, message);
%!   assert (numel (strfind (message, name)) == 1, "%s named more than once: %s", name, message);
%! end

## The reasons an open finds no sensor say what to check.
%!test
%! rgbd_test_sensors (0);
%! try
%!   rgbdOpen (struct ("depth_node", struct ()));
%!   message = "";
%! catch err
%!   message = err.message;
%! end
%! rgbd_test_sensors (1);
%! for hint = {"plugged in and powered", "niReg -l", "udev", "Troubleshooting", "rgbd_simulated_sensor"}
%!   assert (! isempty (strfind (message, hint{1})), "no hint '%s' in: %s", hint{1}, message);
%! end

%!test
%! rmpath (stand_in);
