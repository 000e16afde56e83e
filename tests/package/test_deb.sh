#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Builds the Debian package octave-rgbd (packaging/make_deb.sh), checks it with lintian (no errors
# allowed), unpacks it into a temporary root (never the machine's own system), lets Octave find it
# there as it finds installed Debian packages ("pkg rebuild" over the package folders), loads it
# and counts the package's own simulated sensors.
# usage: tests/package/test_deb.sh [BUILD_DIR]   (default $RGBD_BUILD_DIR or build/)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="$(cd "${1:-${RGBD_BUILD_DIR:-$ROOT/build}}" && pwd)"

deb="$(bash "$ROOT/packaging/make_deb.sh" "$BUILD" | tail -1)"
echo "test_deb: built $(basename "$deb")"
changes="$(ls "$(dirname "$deb")"/octave-rgbd_*.changes)"
lintian_log="$(dirname "$deb")/lintian.log"
lintian -I "$changes" >"$lintian_log" 2>&1 || true
errors="$(grep -c '^E: ' "$lintian_log" || true)"
warnings="$(grep -c '^W: ' "$lintian_log" || true)"
echo "test_deb: lintian: $errors errors, $warnings warnings"
[ "$errors" -eq 0 ] || { cat "$lintian_log"; exit 1; }
# The distribution's hardening flags reach every plug-in: compiled with -D_FORTIFY_SOURCE=2 at -O2,
# linked with -z now, and lintian (informational tags included) finds nothing to say about them.
build_log="$(dirname "$deb")/build.log"
plugins="$(grep -c -- '-DRGBD_HOST_OCT rgbd[A-Za-z]*/rgbd[A-Za-z]*\.cpp ' "$build_log" || true)"
hardened="$(grep -- '-DRGBD_HOST_OCT rgbd[A-Za-z]*/rgbd[A-Za-z]*\.cpp ' "$build_log" |
            grep -- '-D_FORTIFY_SOURCE=2' | grep -c -- '-O2' || true)"
linked="$(grep -E -- '-o rgbd[A-Za-z]*\.oct .*-Wl,-z,now' "$build_log" | grep -c '^g++' || true)"
echo "test_deb: $hardened of $plugins plug-ins compiled with the hardening flags, $linked linked with -z now"
[ "$plugins" -gt 0 ] && [ "$hardened" -eq "$plugins" ] && [ "$linked" -eq "$plugins" ] &&
  ! grep -q '^I: .*hardening' "$lintian_log" || { grep hardening "$lintian_log"; exit 1; }

TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT
dpkg-deb -x "$deb" "$TMP/root"
# The recording, the same on every architecture, is under /usr/share, not the architecture's tree.
recordings_in_share() {
  [ -n "$(find "$TMP/root/usr/share/octave/packages" -name sim_scene.oni)" ] &&
    [ -z "$(find "$TMP/root/usr/lib" -name '*.oni')" ]
}
recordings_in_share || { find "$TMP/root" -name '*.oni'; echo "test_deb: the recording is not under /usr/share"; exit 1; }
echo "test_deb: the recording is under /usr/share"
export HOME="$TMP/home" TMPDIR="$TMP/tmp"
mkdir -p "$HOME" "$TMPDIR"
unset OPEN_NI_INSTALL_PATH RGBD_OPEN_NI_INSTALL_PATH_BEFORE RGBD_SIM_SENSORS RGBD_SIM_PACING RGBD_SIM_FAULTS
multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
cd "$TMP"
octave-cli --no-history --no-init-file --quiet --eval "
  pkg prefix '$TMP/root/usr/share/octave/packages' '$TMP/root/usr/lib/$multiarch/octave/packages';
  pkg local_list '$TMP/octave_packages';
  pkg global_list '$TMP/octave_packages_global';
  pkg rebuild -global;
  pkg load rgbd;
  where = which ('rgbdSensorCount');
  assert (strncmp (where, '$TMP/root/', numel ('$TMP/root/')), 'rgbdSensorCount comes from %s', where);
  assert (! isempty (regexp (which ('rgbdColor'), '\.oct\$')), 'rgbdColor is not an .oct file: %s', which ('rgbdColor'));
  rgbd_simulated_sensor (3);
  n = rgbdSensorCount ();
  assert (n == 3, 'rgbdSensorCount gives %d, not 3', n);
  h = rgbdOpen (rgbd_sample_recording ());
  assert (rgbdSync (h), 'the bundled recording delivers no frame');
  rgbdClose (h);
  fprintf ('test_deb: unpacked package loads, counts %d simulated sensors and plays its recording\n', n);
"
