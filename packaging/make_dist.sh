#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Builds the Octave package tarball BUILD_DIR/dist/rgbd-VERSION.tar.gz from the sources:
# DESCRIPTION, COPYING, NEWS, INDEX, PKG_ADD/PKG_DEL, inst/ (demo, examples and the toolbox's Octave
# test files) and src/ (the plug-in, runtime, simulated sensor and recorder sources with their help
# texts, and the Makefile that "pkg install" runs). Prints the tarball's path.
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mkdir -p "$1/dist"
DIST="$(cd "$1/dist" && pwd)"
VERSION="$(sed -nE 's/^project\(rgbd_toolbox VERSION ([0-9.]+).*/\1/p' "$ROOT/CMakeLists.txt")"
[ -n "$VERSION" ] || { echo "make_dist: no project version in CMakeLists.txt" >&2; exit 1; }
# The release date is the newest NEWS entry's, so that a tarball made twice is the same.
DATE="$(sed -nE "s/^Summary of changes in rgbd $VERSION \(([0-9-]+)\).*/\1/p" "$ROOT/NEWS" | head -1)"
[ -n "$DATE" ] || { echo "make_dist: NEWS has no entry for version $VERSION" >&2; exit 1; }
NAME="rgbd-$VERSION"
STAGE="$(mktemp -d)"
trap 'rm -rf "$STAGE"; rm -f "${part:-}"' EXIT
PKG="$STAGE/$NAME"
mkdir -p "$PKG/inst/tests" "$PKG/src/common" "$PKG/src/simsensor/src" "$PKG/src/tools/rgbd_record" \
         "$PKG/src/pkg/Contents"

# Plug-ins: those whose source exists, each with its help text.
plugins=()
for dir in "$ROOT"/Source/rgbd*/; do
  plugin="$(basename "$dir")"
  [ -f "$dir/$plugin.cpp" ] || continue
  plugins+=("$plugin")
  mkdir -p "$PKG/src/$plugin"
  cp "$dir"*.cpp "$PKG/src/$plugin/"
  cp "$dir"*.hpp "$PKG/src/$plugin/" 2>/dev/null || true   # a plug-in's sources of its own
  cp "$dir/$plugin.m" "$PKG/src/$plugin/" 2>/dev/null || true   # the Makefile puts it by the MEX file
done
for concern in "$ROOT"/Source/common/*/; do
  mkdir -p "$PKG/src/common/$(basename "$concern")"
  cp "$concern"*.cpp "$concern"*.hpp "$PKG/src/common/$(basename "$concern")/" 2>/dev/null || true
done
cp "$ROOT/simsensor/scene.hpp" "$PKG/src/simsensor/"
cp "$ROOT"/simsensor/src/*.cpp "$ROOT"/simsensor/src/*.hpp "$PKG/src/simsensor/src/"
cp "$ROOT"/tools/rgbd_record/*.cpp "$ROOT"/tools/rgbd_record/*.hpp "$PKG/src/tools/rgbd_record/"
cp "$ROOT/packaging/Makefile" "$PKG/src/Makefile"
mkdir -p "$PKG/src/pkg/private"
cp "$ROOT"/Source/rgbd*.m "$ROOT/tools/sim_sensor.xml" "$PKG/src/pkg/"
cp "$ROOT"/Source/private/*.m "$PKG/src/pkg/private/"
cp "$ROOT/Source/Contents.m" "$PKG/src/pkg/Contents/"
cp "$ROOT/packaging/pkg/PKG_ADD" "$ROOT/packaging/pkg/PKG_DEL" "$ROOT/packaging/pkg/on_uninstall.m" "$PKG/"
cp "$ROOT"/demo/*.m "$ROOT"/examples/*.m "$PKG/inst/"
# The demo uses the folder's private helpers too, from its own folder.
mkdir -p "$PKG/inst/private"
cp "$ROOT"/Source/private/*.m "$PKG/inst/private/"
# The same test files as the source tree's, with the helpers they call; "pkg test" runs them from
# their own folder, where it finds the helpers. Test files that use tools of the build folder
# itself (benchmark plug-ins), which a package does not hold, stay in the source tree.
for test_file in "$ROOT"/tests/octave/test_*.m; do
  grep -q 'rgbd_test_path ("build")' "$test_file" || cp "$test_file" "$PKG/inst/tests/"
done
cp "$ROOT/tests/octave/rgbd_test_path.m" "$ROOT/tests/octave/rgbd_test_sensors.m" "$ROOT/tests/octave/rgbd_test_skip.m" \
  "$ROOT/tests/octave/rgbd_same_frames.m" "$ROOT/tests/octave/rgbd_run_delay.m" "$PKG/inst/tests/"
cp "$ROOT/tests/octave/rgbd_read_point_cloud.m" "$ROOT/tests/octave/rgbd_test_error.m" \
  "$ROOT/tests/octave/rgbd_test_all_nodes.m" "$ROOT/tests/octave/rgbd_test_assert_error.m" \
  "$ROOT/tests/octave/rgbd_test_address.m" "$ROOT/tests/octave/rgbd_test_frame_count.m" \
  "$ROOT/tests/octave/rgbd_test_recording_xml.m" "$ROOT/tests/octave/rgbd_test_with_settings.m" \
  "$PKG/inst/tests/"
cp -r "$ROOT/tests/octave/string_stand_in" "$PKG/inst/tests/"   # MATLAB's string class, stood in
cp "$ROOT/LICENSE" "$PKG/COPYING"
cp "$ROOT/NEWS" "$PKG/NEWS"

# One maintainer and one home page for both packages: the Debian package's control file holds them.
MAINTAINER="$(sed -nE 's/^Maintainer: (.*)$/\1/p' "$ROOT/packaging/debian/control")"
HOMEPAGE="$(sed -nE 's/^Homepage: (.*)$/\1/p' "$ROOT/packaging/debian/control")"
[ -n "$MAINTAINER" ] && [ -n "$HOMEPAGE" ] ||
  { echo "make_dist: packaging/debian/control has no Maintainer or Homepage" >&2; exit 1; }
cat > "$PKG/DESCRIPTION" <<DESC
Name: rgbd
Version: $VERSION
Date: $DATE
Author: The rgbd toolbox authors
Maintainer: $MAINTAINER
Title: RGB-D sensors through OpenNI 1.x
Description: Native Octave functions (.oct files) that open RGB-D sensors
 (depth cameras with colour and infrared streams) or OpenNI recordings through
 OpenNI 1.x, and return colour images, depth and infrared maps, real-world
 point maps and device properties as Octave arrays. A simulated sensor and a
 recording come with the package, so that everything can be tried without
 hardware.
Categories: Image acquisition, Sensors
Url: $HOMEPAGE
Depends: octave (>= 7.0)
BuildRequires: libopenni-dev, libtinyxml-dev, libpng-dev, pkg-config, g++
SystemRequirements: libopenni0 (OpenNI 1.x), and for an attached sensor its OpenNI driver module
License: BSD-3-Clause
DESC

{
  echo "rgbd >> RGB-D sensors through OpenNI"
  echo "Opening and closing"
  echo " rgbdSensorCount rgbdSensorList rgbdOpen rgbdClose rgbdRecord rgbdRepairRecording"
  echo "Frames"
  echo " rgbdSync rgbdColor rgbdInfrared rgbdFrameInfo rgbdSensorInfo rgbdStart rgbdStop rgbdFlush rgbdSeek rgbdExport"
  echo "Coordinates"
  echo " rgbdUvzToXyz rgbdXyzToUvz rgbdWritePointCloud"
  echo "Device properties"
  echo " rgbdReadParam rgbdWriteParam"
  echo "Simulated sensor and recording"
  echo " rgbd_simulated_sensor rgbd_sample_recording"
  echo "Demo and examples"
  echo -n " rgbd_demo"
  for f in "$ROOT"/examples/*.m; do echo -n " $(basename "$f" .m)"; done
  echo
} > "$PKG/INDEX"

# Fixed owners, order and times: the same sources give the same tarball. It is written beside its
# place and renamed into it, so that a run that reads it (the Debian package's, the Octave
# package's test, at once) never sees it half written.
part="$(mktemp "$DIST/.$NAME.XXXXXX")"
tar -C "$STAGE" --sort=name --owner=0 --group=0 --numeric-owner --mtime="$DATE 00:00Z" \
    -cf - "$NAME" | gzip -n > "$part"
chmod 644 "$part"
mv -f -- "$part" "$DIST/$NAME.tar.gz"
echo "$DIST/$NAME.tar.gz (${#plugins[@]} plug-ins)"
