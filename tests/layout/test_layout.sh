#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# One layout of the toolbox folder from every build: the CMake build's folder against the list it
# writes, `cmake --install` into a prefix with a space, the CMake MATLAB build configured against a
# stand-in MATLAB root (nothing is compiled), rgbd_build.m's MATLAB commands as a dry run and its
# Octave build for real; rpaths hold $ORIGIN only, and the rgbd_build.m folder works once moved.
# usage: tests/layout/test_layout.sh BUILD_DIR    Prints "layout: N passed, M failed".
set -uo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="$(cd "${1:?usage: test_layout.sh BUILD_DIR}" && pwd)"
FOLDER="$BUILD/rgbd"
TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT
passed=0 failed=0

check() {  # check NAME COMMAND...: runs the command, counts and reports the result
  local name="$1"; shift
  local out
  if out="$("$@" 2>&1)"; then
    passed=$((passed + 1)); echo "layout: ok   $name"
  else
    failed=$((failed + 1)); echo "layout: FAIL $name"; printf '%s\n' "$out" | tail -30 | sed 's/^/    /'
  fi
}

files_of() { (cd "$1" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort); }
# The same list whatever the host: plug-ins (.oct, .mex, .mexa64) as NAME.<mex>.
host_neutral() { sed -E 's/\.(oct|mex|mexa64)$/.<mex>/' | LC_ALL=C sort -u; }
same_lists() { diff <(printf '%s\n' "$1") <(printf '%s\n' "$2"); }

built="$(files_of "$FOLDER")"
listed="$(LC_ALL=C sort "$BUILD/rgbd_folder_files.txt")"
check "the build's folder holds exactly the files it lists" same_lists "$listed" "$built"

# Every ELF file finds its libraries through $ORIGIN or the system, never through a build path.
rpaths_only_origin() {
  local bad=0 f paths
  while IFS= read -r f; do
    head -c 4 "$f" | grep -q $'\x7fELF' || continue
    paths="$(readelf -d "$f" | sed -nE 's/.*\((RPATH|RUNPATH)\).*\[(.*)\]/\2/p')"
    if [ -n "$paths" ] && [ "$paths" != '$ORIGIN' ]; then echo "$f: $paths"; bad=1; fi
  done < <(find "$1" -type f)
  return $bad
}
check "rpaths in the build's folder are \$ORIGIN only" rpaths_only_origin "$FOLDER"

# cmake --install: the same files, the module list and the recording's XML naming the new place.
install_prefix="$TMP/installed prefix"
check "cmake --install lays out the folder" cmake --install "$BUILD" --prefix "$install_prefix"
installed="$install_prefix/rgbd"
check "the installed folder holds the same files" same_lists "$built" "$(files_of "$installed")"
check "rpaths in the installed folder are \$ORIGIN only" rpaths_only_origin "$installed"
names_install_paths() {
  grep -q "path=\"$installed/simulated_sensor/libRgbdSimSensor.so\"" "$installed/simulated_sensor/var/lib/ni/modules.xml" &&
    grep -q "file=\"$installed/data/sim_scene.oni\"" "$installed/data/sim_scene.xml" &&
    ! grep -rlF "$FOLDER" "$installed"
}
check "the installed folder names its own paths, not the build's" names_install_paths

# A moved copy that its user cannot write: the files naming absolute paths go under tempdir.
readonly_copy="$TMP/read only/rgbd"
mkdir -p "$(dirname "$readonly_copy")" && cp -r "$installed" "$readonly_copy" && chmod -R go-w,go+rX "$TMP"
works_read_only() {
  command -v setpriv >/dev/null || { echo "setpriv is missing"; return 1; }
  local user_tmp="$TMP/user tmp"
  mkdir -p "$user_tmp" && chown 65534:65534 "$user_tmp"
  (cd "$user_tmp" && env -i PATH=/usr/bin:/bin HOME="$user_tmp" TMPDIR="$user_tmp" USER=nobody \
     setpriv --reuid=65534 --regid=65534 --clear-groups \
     octave-cli --no-history --no-init-file --quiet --path "$readonly_copy" --eval "
       prefix = rgbd_simulated_sensor (2, 'pacing', 'fast');
       assert (strncmp (prefix, tempdir, numel (tempdir)), prefix);
       assert (rgbdSensorCount () == 2);
       xml = rgbd_sample_recording ();
       assert (strncmp (xml, tempdir, numel (tempdir)), xml);
       h = rgbdOpen (xml); assert (h.context_initialised == 1); rgbdClose (h);") &&
    ! grep -q "$readonly_copy" "$readonly_copy/simulated_sensor/var/lib/ni/modules.xml"
}
# Sessions of one user with a read-only folder share one folder of that user's under tempdir
# (mode 0700), reused and never left behind per session; one that another user planted in its
# place (a symbolic link) is not written through, and the session's own folder goes at exit.
as_nobody() {  # TMPDIR CODE
  (cd "$1" && env -i PATH=/usr/bin:/bin HOME="$1" TMPDIR="$1" USER=nobody \
     setpriv --reuid=65534 --regid=65534 --clear-groups \
     octave-cli --no-history --no-init-file --quiet --path "$readonly_copy" --eval "$2")
}
one_user_folder_per_user() {
  local user_tmp="$TMP/user tmp 2" k
  mkdir -p "$user_tmp" && chown 65534:65534 "$user_tmp"
  for k in 1 2 3; do
    as_nobody "$user_tmp" "rgbd_simulated_sensor (2, 'pacing', 'fast'); assert (rgbdSensorCount () == 2);
                           h = rgbdOpen (rgbd_sample_recording ()); rgbdClose (h);" || return 1
  done
  [ "$(ls -A "$user_tmp")" = "rgbd-65534" ] || { ls -la "$user_tmp"; return 1; }
  [ "$(stat -c '%a %u' "$user_tmp/rgbd-65534")" = "700 65534" ] || { stat "$user_tmp/rgbd-65534"; return 1; }
}
planted_user_folder_unused() {
  local user_tmp="$TMP/user tmp 3" planted="$TMP/planted"
  mkdir -p "$user_tmp" "$planted" && chown 65534:65534 "$user_tmp" "$planted"
  ln -s "$planted" "$user_tmp/rgbd-65534"
  as_nobody "$user_tmp" "prefix = rgbd_simulated_sensor (2, 'pacing', 'fast'); assert (rgbdSensorCount () == 2);
                         assert (isempty (strfind (prefix, 'rgbd-65534')), prefix);" || return 1
  [ -z "$(ls -A "$planted")" ] || { ls -laR "$planted"; return 1; }
  [ "$(ls -A "$user_tmp")" = "rgbd-65534" ] || { ls -la "$user_tmp"; return 1; }
}
if [ "$(id -u)" -eq 0 ]; then
  check "a read-only moved copy keeps its rewritten files under tempdir" works_read_only
  check "sessions of one user reuse one private folder under tempdir" one_user_folder_per_user
  check "a planted user folder is not written through, and nothing is left" planted_user_folder_unused
fi

# Many processes started at once from a freshly copied folder each rewrite the module list; every
# one counts its sensors, and the list holds every module afterwards. A broken list (emptied,
# cut short, missing) is rebuilt by the next call.
module_entries() { grep -c '<Module path=' "$1/simulated_sensor/var/lib/ni/modules.xml"; }
many_processes_at_once() {
  local round k copy counts go
  for round in 1 2 3 4 5; do
    copy="$TMP/copy $round/rgbd" go="$TMP/go $round"
    mkdir -p "$(dirname "$copy")" && cp -r "$installed" "$copy"
    # Each process waits for the go file once it is up, so that all of them call at once.
    for k in $(seq 24); do
      (cd "$TMP" && RGBD_SIM_PACING=fast octave-cli --no-history --no-init-file --quiet --path "$copy" \
         --eval "while ! exist ('$go', 'file'), pause (0.005); end
                 rgbd_simulated_sensor (2, 'pacing', 'fast'); printf ('count %d\n', rgbdSensorCount ());" \
         >"$TMP/process_$k.log" 2>&1) &
    done
    sleep 3; touch "$go"
    wait
    counts="$(cat "$TMP"/process_*.log | grep -c '^count 2$')"
    [ "$counts" -eq 24 ] || { echo "round $round: $counts of 24 processes counted 2 sensors"; cat "$TMP"/process_*.log | sort | uniq -c; return 1; }
    [ "$(module_entries "$copy")" -eq 4 ] || { cat "$copy/simulated_sensor/var/lib/ni/modules.xml"; return 1; }
    ! ls "$copy/simulated_sensor/var/lib/ni" | grep -v '^\(modules\|licenses\)\.xml$' || return 1
  done
}
broken_lists_rebuilt() {
  local copy="$TMP/broken/rgbd" list broken
  mkdir -p "$(dirname "$copy")" && cp -r "$installed" "$copy"
  list="$copy/simulated_sensor/var/lib/ni/modules.xml"
  for broken in empty cut missing; do
    case "$broken" in
      empty) printf '<Modules></Modules>\n' > "$list" ;;
      cut) head -c 150 "$installed/simulated_sensor/var/lib/ni/modules.xml" > "$list" ;;
      missing) rm -f "$list" ;;
    esac
    (cd "$TMP" && octave-cli --no-history --no-init-file --quiet --path "$copy" \
       --eval "rgbd_simulated_sensor (2, 'pacing', 'fast'); assert (rgbdSensorCount () == 2);") || { echo "$broken list"; return 1; }
    [ "$(module_entries "$copy")" -eq 4 ] || { echo "$broken list:"; cat "$list"; return 1; }
  done
}
# ./rgbd build says what it does and where its log is; a failed build shows the log's end.
build_shows_progress() {
  local out broken="$TMP/broken build"
  out="$(RGBD_BUILD_DIR="$BUILD" "$ROOT/rgbd" build 2>&1)" &&
    grep -qF "rgbd: building (log: $BUILD/build.log)" <<<"$out" || { echo "$out"; return 1; }
  mkdir -p "$broken" && echo "not a cache" > "$broken/CMakeCache.txt"
  ! out="$(RGBD_BUILD_DIR="$broken" "$ROOT/rgbd" build 2>&1)" &&
    grep -qF "rgbd: build failed (full log: $broken/build.log)" <<<"$out" &&
    grep -qF "$(tail -1 "$broken/build.log")" <<<"$out" || { echo "$out"; return 1; }
}
check "./rgbd build shows its stages, its log and the log's end on failure" build_shows_progress
check "many processes at once from a copied folder all count their sensors" many_processes_at_once
check "an emptied, cut or missing module list is rebuilt" broken_lists_rebuilt

# The CMake MATLAB build, configured against a stand-in MATLAB root: its folder list is the Octave
# build's with MATLAB's MEX files beside Octave's, and each MATLAB MEX file links with $ORIGIN.
stub="$TMP/matlab root"
mkdir -p "$stub/bin/glnxa64" "$stub/extern/include"
printf '<version>9.13.0.0</version>\n' > "$stub/VersionInfo.xml"
printf '#!/bin/sh\necho mexa64\n' > "$stub/bin/mexext" && chmod +x "$stub/bin/mexext"
touch "$stub/bin/glnxa64/libmex.so" "$stub/bin/glnxa64/libmx.so" "$stub/extern/include/mex.h"
matlab_build="$TMP/matlab build"
check "the CMake MATLAB build configures" cmake -S "$ROOT" -B "$matlab_build" -DMatlab_ROOT_DIR="$stub"
matlab_listed="$(LC_ALL=C sort "$matlab_build/rgbd_folder_files.txt" 2>/dev/null)"
check "the CMake MATLAB build lists the same folder" \
  same_lists "$(printf '%s\n' "$built" | host_neutral)" "$(printf '%s\n' "$matlab_listed" | host_neutral)"
matlab_mex_link_lines() {
  local n=0 link
  for link in "$matlab_build"/Source/CMakeFiles/rgbd*_matlab.dir/link.txt; do
    grep -q -- '-o ../rgbd/rgbd[A-Za-z]*\.mexa64 ' "$link" && grep -q -- '-Wl,-rpath,"\\$ORIGIN" ' "$link" || { cat "$link"; return 1; }
    n=$((n + 1))
  done
  [ "$n" -eq "$(grep -c '\.mexa64$' <<<"$matlab_listed")" ]
}
check "MATLAB MEX files go into the folder with the rpath \$ORIGIN" matlab_mex_link_lines

# The CMake MATLAB build on a machine without Octave, GoogleTest or Google Benchmark: CMake finds no
# Octave tool (a PATH of every system program but Octave's, the system folders ignored), configures,
# says what it skips, and its dry-run build compiles every plug-in for MATLAB and none for Octave.
# (No space in this folder: CMake cannot run a compiler found through a path with one.)
no_octave_bin="$TMP/no_octave/bin"
mkdir -p "$no_octave_bin"
for program in /usr/bin/*; do
  case "$(basename "$program")" in mkoctfile* | octave*) ;; *) ln -s "$program" "$no_octave_bin/" ;; esac
done
no_octave_build="$TMP/no_octave/build"
configure_without_octave() {
  env PATH="$no_octave_bin" cmake -S "$ROOT" -B "$no_octave_build" -DMatlab_ROOT_DIR="$stub" \
    "-DCMAKE_IGNORE_PATH=/usr/bin;/bin;/usr/sbin;/sbin;/usr/local/bin" \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
}
no_octave_out="$(configure_without_octave 2>&1)"
check "the CMake MATLAB build configures without Octave, GoogleTest and Google Benchmark" \
  test -f "$no_octave_build/Makefile"
says_what_it_skips() {
  grep -q 'Octave: mkoctfile not found; the Octave plug-ins .* are skipped' <<<"$no_octave_out" &&
    grep -q 'GoogleTest: not found; the C++ unit tests are skipped' <<<"$no_octave_out" &&
    grep -q 'Google Benchmark: not found; the benchmarks are skipped' <<<"$no_octave_out" &&
    grep -q 'MATLAB: .*; MATLAB MEX files are built' <<<"$no_octave_out" || { printf '%s\n' "$no_octave_out"; return 1; }
}
check "configured without Octave, it says what it skips" says_what_it_skips
check "the CMake MATLAB build without Octave lists the same folder" \
  same_lists "$(printf '%s\n' "$built" | host_neutral)" \
  "$(LC_ALL=C sort "$no_octave_build/rgbd_folder_files.txt" 2>/dev/null | host_neutral)"
# make -n stops at files that other targets would have made (-k goes on): every other stop is a fault.
dry_run_without_octave() {
  local out plugins
  out="$(env PATH="$no_octave_bin" cmake --build "$no_octave_build" -- -n -k 2>&1)"
  plugins="$(ls "$ROOT"/Source/rgbd*/rgbd*.cpp | wc -l)"
  [ "$(grep -c -- '-DRGBD_HOST_MATLAB .*-c .*/Source/common/host/host_mex\.cpp$' <<<"$out")" -eq "$plugins" ] &&
    ! grep -q -- 'RGBD_HOST_OCT\|host_oct\.cpp\|\.oct\b\|mkoctfile' <<<"$out" &&
    ! grep -- '\*\*\*' <<<"$out" | grep -v 'No rule to make target\|Error [0-9]\|not remade' ||
    { printf '%s\n' "$out" | grep -- '\*\*\*\|error' | head -20; return 1; }
}
check "its dry-run build compiles every plug-in for MATLAB and none for Octave" dry_run_without_octave

# rgbd_build.m: MATLAB's commands as a dry run (paths with a space quoted), then a real build with
# Octave's mkoctfile (.oct files) into a path with a space.
run_build_script() {  # OUT_DIR DRY_RUN HOST
  (cd "$TMP" && nice -n 10 octave-cli --no-history --no-init-file --quiet --path "$ROOT/packaging" \
     --eval "rgbd_build('$1', $2, '$3')")   # compiles: at a lower priority than paced tests elsewhere
}
dry_dir="$TMP/dry run/rgbd"
dry_out="$(run_build_script "$dry_dir" true matlab 2>&1)"
check "rgbd_build.m's MATLAB dry run lists the same folder" \
  same_lists "$(printf '%s\n' "$built" | host_neutral)" "$(sed -n 's/^file: //p' <<<"$dry_out" | host_neutral)"
dry_run_commands() {
  [ ! -e "$TMP/dry run" ] &&
    grep -q "^mex '-R2017b' .*'-outdir' '$dry_dir' '-output' 'rgbdOpen' " <<<"$dry_out" &&
    grep -q "^g++ .* -o '$dry_dir/librgbd_runtime.so' " <<<"$dry_out" &&
    grep -q '^file: rgbdOpen.mexa64$' <<<"$dry_out"
}
check "the dry run builds nothing, names MATLAB's MEX files and quotes its paths" dry_run_commands

octave_dir="$TMP/built by script/rgbd"
check "rgbd_build.m builds with Octave's mkoctfile" run_build_script "$octave_dir" false octave
check "rgbd_build.m's folder holds the same files" same_lists "$built" "$(files_of "$octave_dir")"
check "rpaths in rgbd_build.m's folder are \$ORIGIN only" rpaths_only_origin "$octave_dir"
moved_dir="$TMP/moved again/rgbd"
mkdir -p "$(dirname "$moved_dir")" && mv "$octave_dir" "$moved_dir"
opens_when_moved() {
  (cd "$TMP" && env -i PATH=/usr/bin:/bin HOME="$TMP" octave-cli --no-history --no-init-file --quiet \
     --path "$moved_dir" --eval "
       rgbd_simulated_sensor (1, 'pacing', 'fast');
       h = rgbdOpen (struct ('depth_node', struct (), 'image_node', struct ()));
       rgbdSync (h); [rgb, depth] = rgbdColor (h); rgbdClose (h);
       assert (any (depth(:)) && any (rgb(:)));
       h = rgbdOpen (rgbd_sample_recording ()); assert (h.context_initialised == 1); rgbdClose (h);
       assert (strncmp (which ('rgbdOpen'), '$moved_dir', numel ('$moved_dir')));")
}
check "rgbd_build.m's folder, moved, opens the simulated sensor and the recording" opens_when_moved

echo "layout: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
