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
unset OPEN_NI_INSTALL_PATH RGBD_OPEN_NI_INSTALL_PATH_BEFORE RGBD_SIM_SENSORS RGBD_SIM_PACING RGBD_SIM_FAULTS
cd "$TMP"
lists="pkg prefix '$TMP/share' '$TMP/arch'; pkg local_list '$TMP/octave_packages'; pkg global_list '$TMP/octave_packages_global';"
# A user's install shows no warnings (help texts that the doc cache cannot use, for example).
# (The install compiles the plug-ins: at a lower priority, for the paced tests that other stages
# of ./rgbd test run meanwhile.)
nice -n 10 octave-cli --no-history --no-init-file --quiet --eval "$lists pkg install -local '$tarball';" >"$TMP/install.log" 2>&1 ||
  { cat "$TMP/install.log"; echo "test_package: pkg install failed"; exit 1; }
if grep -q 'warning' "$TMP/install.log"; then
  cat "$TMP/install.log"; echo "test_package: pkg install printed warnings"; exit 1
fi
# The package's metadata: a home page, the Debian package's maintainer, every build requirement of
# the Debian package (its -dev packages and pkg-config), each also named in the README's package
# and MATLAB sections.
check_metadata() {
  local description control readme requirement section
  description="$(cat "$TMP"/share/rgbd-*/packinfo/DESCRIPTION)"
  control="$ROOT/packaging/debian/control"
  grep -qE '^Url: [a-z]+://' <<<"$description" || { echo "no Url"; return 1; }
  [ "$(sed -nE 's/^Maintainer: //p' <<<"$description")" = "$(sed -nE 's/^Maintainer: //p' "$control")" ] ||
    { echo "the maintainers of DESCRIPTION and debian/control differ"; return 1; }
  for requirement in $(sed -n '/^Build-Depends:/,/^[A-Z]/p' "$control" | grep -oE '(lib[a-z0-9+.-]+-dev|pkg-config)' | sort -u); do
    grep -qE "^BuildRequires:.*\b$requirement\b" <<<"$description" || { echo "BuildRequires lacks $requirement"; return 1; }
    for section in "Octave package" "MATLAB"; do
      readme="$(sed -n "/^## $section\$/,/^## /p" "$ROOT/README.md")"
      grep -qF "\`$requirement\`" <<<"$readme" || { echo "the README's $section section does not name $requirement"; return 1; }
    done
  done
}
check_metadata || { echo "test_package: the package's metadata is incomplete"; exit 1; }
echo "test_package: DESCRIPTION and README name the home page, maintainer and build requirements"
octave-cli --no-history --no-init-file --quiet --eval "$lists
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

# pkg unload gives OpenNI back what it used before the package's simulated sensor.
for before in "" "/a user own/prefix"; do
  octave-cli --no-history --no-init-file --quiet --eval "$lists
    setenv ('OPEN_NI_INSTALL_PATH', '$before');
    pkg load rgbd;
    rgbd_simulated_sensor (2);
    pkg unload rgbd;
    assert (strcmp (getenv ('OPEN_NI_INSTALL_PATH'), '$before'), ...
            'after pkg unload OPEN_NI_INSTALL_PATH is %s', getenv ('OPEN_NI_INSTALL_PATH'));
    assert (isempty (getenv ('RGBD_SIM_SENSORS')));
  " || { echo "test_package: pkg unload left OpenNI at the package's simulated sensor"; exit 1; }
done
echo "test_package: pkg unload gives OpenNI back what it used before"

# pkg unload with sensors still open closes them, with a warning that counts them.
octave-cli --no-history --no-init-file --quiet --eval "$lists
  pkg load rgbd;
  rgbd_simulated_sensor (2);
  h = {rgbdOpen(struct ('depth_node', struct ()), 0), rgbdOpen(struct ('depth_node', struct ()), 1)};
  lastwarn ('', '');
  pkg unload rgbd;
  [text, id] = lastwarn ();
  assert (strcmp (id, 'rgbd:closedOnUnload') && ! isempty (strfind (text, '2 sensor')), 'pkg unload warned: %s', text);
  pkg load rgbd;
  assert (rgbdClose ('all') == 0, 'a sensor stayed open after pkg unload');
" || { echo "test_package: pkg unload left open sensors running without a word"; exit 1; }
echo "test_package: pkg unload closes the sensors still open and says so"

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

# The demo as "demo" runs it, on the package's own recording, without a display; then as a second
# user of the same temp folder (a real one, when this runs as root), whom the first run must not
# stand in the way of. Each run writes into a folder of its own, which it prints.
demo_pictures() {  # LOG: the PNG files in the folder the demo printed
  local folder
  folder="$(sed -nE 's/^rgbd_demo: .* pictures in (.*)$/\1/p' "$1" | tail -1)"
  [ -n "$folder" ] && find "$folder" -name '*.png' -size +1k | wc -l
}
chmod 1777 "$TMPDIR"
octave-cli --no-history --no-init-file --quiet --eval "$lists pkg load rgbd; demo rgbd_demo" >"$TMP/demo.log" 2>&1 ||
  { cat "$TMP/demo.log"; exit 1; }
pictures="$(demo_pictures "$TMP/demo.log")"
[ "$pictures" = 5 ] || { cat "$TMP/demo.log"; echo "test_package: demo rgbd_demo wrote ${pictures:-no} pictures, not 5"; exit 1; }
echo "test_package: demo rgbd_demo wrote $pictures pictures"
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  chmod go+rX "$TMP" && mkdir -p "$TMP/home2" && chown 65534:65534 "$TMP/home2"
  (cd "$TMP/home2" && env -i PATH=/usr/bin:/bin HOME="$TMP/home2" TMPDIR="$TMPDIR" USER=nobody \
     setpriv --reuid=65534 --regid=65534 --clear-groups \
     octave-cli --no-history --no-init-file --quiet --eval "$lists pkg load rgbd; demo rgbd_demo") >"$TMP/demo2.log" 2>&1 ||
    { cat "$TMP/demo2.log"; echo "test_package: demo rgbd_demo failed for a second user"; exit 1; }
  pictures="$(demo_pictures "$TMP/demo2.log")"
  [ "$pictures" = 5 ] || { cat "$TMP/demo2.log"; echo "test_package: a second user's demo wrote ${pictures:-no} pictures"; exit 1; }
  echo "test_package: a second user's demo rgbd_demo wrote $pictures pictures"
fi

# pkg uninstall removes the user's private folder under the temp folder, and the package.
private="$TMPDIR/rgbd-$(id -u)"
mkdir -p -m 700 "$private/folder-key"
octave-cli --no-history --no-init-file --quiet --eval "$lists pkg uninstall -local rgbd; assert (isempty (pkg ('list')))" ||
  { echo "test_package: pkg uninstall failed"; exit 1; }
[ ! -e "$private" ] || { echo "test_package: pkg uninstall left $private"; exit 1; }
echo "test_package: pkg uninstall removes the package and its private folder under the temp folder"
