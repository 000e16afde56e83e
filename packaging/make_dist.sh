#!/usr/bin/env bash
# Builds the Octave package tarball BUILD_DIR/dist/rgbd-VERSION.tar.gz from the sources:
# DESCRIPTION, COPYING, INDEX, inst/ (contents page, demo, examples) and src/ (copies of the plug-in
# sources and help texts, with a Makefile that "pkg install" runs). Prints the tarball's path.
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mkdir -p "$1/dist"
DIST="$(cd "$1/dist" && pwd)"
VERSION="$(sed -nE 's/^project\(rgbd_toolbox VERSION ([0-9.]+).*/\1/p' "$ROOT/CMakeLists.txt")"
[ -n "$VERSION" ] || { echo "make_dist: no project version in CMakeLists.txt" >&2; exit 1; }
NAME="rgbd-$VERSION"
STAGE="$(mktemp -d)"
trap 'rm -rf "$STAGE"' EXIT
PKG="$STAGE/$NAME"
mkdir -p "$PKG/inst" "$PKG/src/common"

# Plug-ins: those whose source exists, each with its help text.
plugins=()
for dir in "$ROOT"/Source/rgbd*/; do
  plugin="$(basename "$dir")"
  [ -f "$dir/$plugin.cpp" ] || continue
  plugins+=("$plugin")
  mkdir -p "$PKG/src/$plugin"
  cp "$dir/$plugin.cpp" "$PKG/src/$plugin/"
  cp "$dir/$plugin.m" "$PKG/src/$plugin/" 2>/dev/null || true   # the Makefile puts it by the MEX file
done
cp "$ROOT"/Source/common/*.cpp "$ROOT"/Source/common/*.hpp "$PKG/src/common/"
cp "$ROOT/packaging/Makefile" "$PKG/src/Makefile"
cp "$ROOT/Source/Contents.m" "$ROOT"/demo/*.m "$ROOT"/examples/*.m "$PKG/inst/"

cat > "$PKG/DESCRIPTION" <<DESC
Name: rgbd
Version: $VERSION
Date: $(date +%Y-%m-%d)
Author: The RGB-D toolbox developers
Maintainer: The RGB-D toolbox developers
Title: RGB-D sensors through OpenNI 1.x
Description: MEX plug-ins that open RGB-D sensors (or OpenNI recordings) through OpenNI 1.x and
 return colour images, depth and infrared maps, real-world point maps and device properties as
 Octave arrays. Building needs the OpenNI 1.x development files (libopenni-dev) and g++.
Depends: octave (>= 7.0)
License: see COPYING
DESC

if [ -f "$ROOT/COPYING" ]; then
  cp "$ROOT/COPYING" "$PKG/COPYING"
else
  printf 'The licence of this toolbox has not been chosen yet.\n' > "$PKG/COPYING"
fi

{
  echo "rgbd >> RGB-D sensors through OpenNI"
  echo "Opening and closing"
  echo " rgbdSensorCount rgbdOpen rgbdClose rgbdRecord"
  echo "Frames"
  echo " rgbdSync rgbdColor rgbdInfrared"
  echo "Coordinates"
  echo " rgbdUvzToXyz rgbdXyzToUvz"
  echo "Device properties"
  echo " rgbdReadParam rgbdWriteParam"
  echo "Demo and examples"
  echo -n " rgbd_demo"
  for f in "$ROOT"/examples/*.m; do echo -n " $(basename "$f" .m)"; done
  echo
} > "$PKG/INDEX"

tar -C "$STAGE" -czf "$DIST/$NAME.tar.gz" "$NAME"
echo "$DIST/$NAME.tar.gz (${#plugins[@]} plug-ins)"
