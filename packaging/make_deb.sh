#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Builds the Debian package octave-rgbd the way Debian builds Octave add-on packages: the Octave
# package tarball becomes the upstream tarball, packaging/debian/ its debian/ folder, and
# dpkg-buildpackage (dh-octave's build system, which runs "pkg install" and the package's tests)
# makes the source and binary packages in BUILD_DIR/deb/. Prints the .deb's path.
# usage: packaging/make_deb.sh BUILD_DIR [dpkg-buildpackage options...]
set -euo pipefail

[ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR [dpkg-buildpackage options...]" >&2; exit 2; }
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$(cd "$1" && pwd)"
shift
OUT="$BUILD/deb"
tarball="$(bash "$ROOT/packaging/make_dist.sh" "$BUILD" | tail -1 | cut -d' ' -f1)"
version="$(basename "$tarball" .tar.gz)"; version="${version#rgbd-}"
debian_version="$(dpkg-parsechangelog -l "$ROOT/packaging/debian/changelog" -S Version)"
[ "${debian_version%-*}" = "$version" ] ||
  { echo "make_deb: debian/changelog is at $debian_version, the project at $version" >&2; exit 1; }

rm -rf "$OUT" && mkdir -p "$OUT"
cp "$tarball" "$OUT/octave-rgbd_$version.orig.tar.gz"
tar -C "$OUT" -xzf "$tarball"
src="$OUT/octave-rgbd-$version"
mv "$OUT/rgbd-$version" "$src"
cp -r "$ROOT/packaging/debian" "$src/debian"
# The build's tests run in a private home and temporary folder, never the user's.
mkdir -p "$OUT/home" "$OUT/tmp"
echo "make_deb: building octave-rgbd $debian_version with dpkg-buildpackage, a few minutes (log: $OUT/build.log)" >&2
(cd "$src" && HOME="$OUT/home" TMPDIR="$OUT/tmp" \
   env -u OPEN_NI_INSTALL_PATH -u RGBD_OPEN_NI_INSTALL_PATH_BEFORE -u RGBD_SIM_SENSORS -u RGBD_SIM_PACING -u RGBD_SIM_FAULTS \
   dpkg-buildpackage -us -uc "$@") >"$OUT/build.log" 2>&1 ||
  { tail -60 "$OUT/build.log" >&2; echo "make_deb: dpkg-buildpackage failed (log: $OUT/build.log)" >&2; exit 1; }
deb="$(ls "$OUT"/octave-rgbd_"$debian_version"_*.deb)"
echo "$deb"
