#!/usr/bin/env bash
# Builds the Octave package tarball, installs it with "pkg install -local" into a temporary prefix
# and package lists (never the user's or the system's: as root, pkg installs globally unless told
# otherwise), loads it and calls functions from it against the simulated sensor.
# usage: tests/package/test_package.sh [BUILD_DIR]   (default $RGBD_BUILD_DIR or build/)
# The build folder must hold a build (for the simulated sensor's OpenNI prefix).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="$(cd "${1:-${RGBD_BUILD_DIR:-$ROOT/build}}" && pwd)"
[ -f "$BUILD/rgbd/simulated_sensor/var/lib/ni/modules.xml" ] || { echo "test_package: no build in $BUILD" >&2; exit 1; }

TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT
tarball="$(bash "$ROOT/packaging/make_dist.sh" "$BUILD" | tail -1 | cut -d' ' -f1)"

export HOME="$TMP/home"            # nothing of this test lands in the user's own Octave files
mkdir -p "$HOME"
export OPEN_NI_INSTALL_PATH="$BUILD/rgbd/simulated_sensor" RGBD_SIM_SENSORS=2 RGBD_SIM_PACING=fast
cd "$TMP"
octave-cli --no-history --no-init-file --quiet --eval "
  pkg prefix '$TMP/share' '$TMP/arch';
  pkg local_list '$TMP/octave_packages';
  pkg global_list '$TMP/octave_packages_global';
  pkg install -local '$tarball';
  [local_packages, global_packages] = pkg ('list');
  assert (numel (local_packages) == 1 && isempty (global_packages), 'not installed in the local list only');
  pkg load rgbd;
  where = which ('rgbdSensorCount');
  assert (strncmp (where, '$TMP', numel ('$TMP')), 'rgbdSensorCount comes from %s', where);
  assert (rgbdSensorCount () == 2, 'rgbdSensorCount gives %d, not 2', rgbdSensorCount ());
  h = rgbdOpen (struct ('depth_node', struct (), 'image_node', struct ()));
  rgbdSync (h);
  [rgb, depth] = rgbdColor (h);
  rgbdClose (h);
  assert (size (rgb), [480 640 3]);
  assert (any (depth(:) > 0), 'the depth map is empty');
  text = evalc ('help rgbdOpen');
  assert (! isempty (strfind (text, 'Open an RGB-D sensor')), 'help rgbdOpen shows no help text');
  disp ('test_package: installed, loaded, sensors counted and read');
"
