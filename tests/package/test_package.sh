#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Builds the Octave package tarball, installs it with "pkg install -local" into a temporary prefix
# and package lists (never the user's or the system's: as root, pkg installs globally unless told
# otherwise), then uses it as a new user would, with no OpenNI or simulated-sensor settings from the
# build: loads it, counts the package's own simulated sensors, runs "pkg test rgbd" (sensor-free
# argument checks and behaviour tests against that simulated sensor), runs
# "demo rgbd_demo" on the package's own recording, and reads "news rgbd" and "help rgbd".
# usage: tests/package/test_package.sh [BUILD_DIR]   (default $RGBD_BUILD_DIR or build/)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="$(cd "${1:-${RGBD_BUILD_DIR:-$ROOT/build}}" && pwd)"

TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT
tarball="$(bash "$ROOT/packaging/make_dist.sh" "$BUILD" | tail -1 | cut -d' ' -f1)"

export HOME="$TMP/home" TMPDIR="$TMP/tmp"   # nothing of this test lands in the user's own files
mkdir -p "$HOME" "$TMPDIR"
unset OPEN_NI_INSTALL_PATH RGBD_SIM_SENSORS RGBD_SIM_PACING RGBD_SIM_FAULTS
cd "$TMP"
lists="pkg prefix '$TMP/share' '$TMP/arch'; pkg local_list '$TMP/octave_packages'; pkg global_list '$TMP/octave_packages_global';"
octave-cli --no-history --no-init-file --quiet --eval "$lists
  pkg install -local '$tarball';
  [local_packages, global_packages] = pkg ('list');
  assert (numel (local_packages) == 1 && isempty (global_packages), 'not installed in the local list only');
  pkg load rgbd;
  where = which ('rgbdSensorCount');
  assert (strncmp (where, '$TMP', numel ('$TMP')), 'rgbdSensorCount comes from %s', where);
  assert (! isempty (regexp (which ('rgbdColor'), '\.oct\$')), 'rgbdColor is not an .oct file: %s', which ('rgbdColor'));
  rgbd_simulated_sensor (2);
  assert (rgbdSensorCount () == 2, 'rgbdSensorCount gives %d, not 2', rgbdSensorCount ());
  text = evalc ('help rgbdOpen');
  assert (~isempty (strfind (text, 'Open an RGB-D sensor')), 'help rgbdOpen shows no help text');
  text = evalc ('help rgbd');
  assert (~isempty (strfind (text, 'rgbdSensorCount')), 'help rgbd shows no contents page');
  text = evalc ('news rgbd');
  assert (~isempty (strfind (text, 'Summary of changes in rgbd')), 'news rgbd shows no NEWS');
  disp ('test_package: installed, loaded, simulated sensors counted, help and news shown');
"

# pkg test reports its own totals; every file's tests must pass, and the behaviour tests run too.
# The simulated sensor runs in fast pacing here, as in the source tree's test run, so that no result
# depends on this machine's load; the tests that are about pacing choose it themselves.
log="$TMP/pkg_test.log"
RGBD_SIM_PACING=fast octave-cli --no-history --no-init-file --quiet --eval "$lists pkg test rgbd" >"$log" 2>&1 || true
grep -E ' (pass|FAIL) ' "$log" | sed "s|$TMP/||" || true
passed="$(sed -nE 's/^ +PASS +([0-9]+)$/\1/p' "$log" | tail -1)"
failed="$(sed -nE 's/^ +FAIL +([0-9]+)$/\1/p' "$log" | tail -1)"
# The argument checks that need no sensor: the %!error blocks.
sensor_free="$(cat "$TMP"/share/rgbd-*/tests/test_*.m "$TMP"/arch/rgbd-*/*/*.m "$TMP"/share/rgbd-*/*.m |
               grep -c '^%!error')"
echo "test_package: pkg test rgbd: ${passed:-?} passed, ${failed:-?} failed ($sensor_free sensor-free checks)"
[ -n "$passed" ] && [ "$failed" = 0 ] && [ "$passed" -gt "$sensor_free" ] ||
  { cat "$log"; grep -B3 -A25 '^!!!!! ' "$TMP/fntests.log" || true; exit 1; }

# The demo as "demo" runs it, on the package's own recording, without a display.
octave-cli --no-history --no-init-file --quiet --eval "$lists pkg load rgbd; demo rgbd_demo" >"$TMP/demo.log" 2>&1 ||
  { cat "$TMP/demo.log"; exit 1; }
pictures="$(find "$TMPDIR/rgbd_demo" -name '*.png' -size +1k | wc -l)"
[ "$pictures" -eq 5 ] || { cat "$TMP/demo.log"; echo "test_package: demo rgbd_demo wrote $pictures pictures, not 5"; exit 1; }
echo "test_package: demo rgbd_demo wrote $pictures pictures"
