#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Runs the sweep (tests/octave/test_sweep.m), the fault, bad-file, sensor-information and background
# acquisition tests in Octave with the plug-ins (the native .oct files) and the runtime built with
# AddressSanitizer, then the sweep once more on the plug-ins' Octave MEX build. Octave itself is not
# instrumented, so libasan is preloaded.
# Usage: tests/asan/run_asan_sweep.sh BUILD_DIR   (configured here with RGBD_SANITIZE=ON)
# Exits non-zero when a test fails or ASan reports anything.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${1:?usage: run_asan_sweep.sh BUILD_DIR}"

mkdir -p "$BUILD"
cmake -S "$ROOT" -B "$BUILD" -DRGBD_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$BUILD/configure.log" 2>&1 ||
  { cat "$BUILD/configure.log" >&2; exit 1; }
# OpenNI writes an empty modules.xml where it finds none; the registration must then run again.
grep -qs RgbdSimSensor "$BUILD/rgbd/simulated_sensor/var/lib/ni/modules.xml" || rm -f "$BUILD/rgbd/simulated_sensor/var/lib/ni/modules.xml"
targets=(RgbdSimSensorRegistration RgbdSimSceneRecording heap_in_use)
for cpp in "$ROOT"/Source/rgbd*/rgbd*.cpp; do
  targets+=("$(basename "$cpp" .cpp)_octave" "$(basename "$cpp" .cpp)_octave_mex")
done
# At a lower priority: in ./rgbd test the paced tests of other stages run meanwhile.
nice -n 10 cmake --build "$BUILD" -j"$(nproc)" --target "${targets[@]}" >"$BUILD/asan-build.log" 2>&1 ||
  { tail -40 "$BUILD/asan-build.log" >&2; exit 1; }

LIBASAN="$(gcc -print-file-name=libasan.so)"
LOG_DIR="$BUILD/asan-logs"
rm -rf "$LOG_DIR" && mkdir -p "$LOG_DIR"

# Leaks are measured by the soak, not here. OpenNI frees with free() some memory it got from new,
# and deletes its events (xnOSCloseEvent) through a pointer of another type: both are OpenNI's own.
export ASAN_OPTIONS="detect_leaks=0:alloc_dealloc_mismatch=0:new_delete_type_mismatch=0:abort_on_error=0:halt_on_error=1:log_path=$LOG_DIR/asan"
export OPEN_NI_INSTALL_PATH="$BUILD/rgbd/simulated_sensor" RGBD_SIM_SENSORS=1 RGBD_SIM_PACING=fast

status=0
# The files at once, each in its own Octave process and temporary folder.
runner=(bash "$ROOT/tests/octave/run_test_files.sh" --build "$BUILD" --preload "$LIBASAN" --label asan
        --timeout "${RGBD_TEST_TIMEOUT:-600}")
tests="$ROOT/tests/octave"
"${runner[@]}" --path "$BUILD/rgbd" --label "asan (.oct)" \
  "$tests/test_sweep.m" "$tests/test_faults.m" "$tests/test_bad_files.m" "$tests/test_sensor_info.m" \
  "$tests/test_acquisition.m" >"$LOG_DIR/oct.out" 2>&1 &
oct=$!
"${runner[@]}" --path "$BUILD/rgbd_mex" --path "$BUILD/rgbd" --suffix mex --label "asan (.mex)" \
  "$tests/test_sweep.m" >"$LOG_DIR/mex.out" 2>&1 &
mex=$!
wait "$oct" || status=1
wait "$mex" || status=1
cat "$LOG_DIR/oct.out" "$LOG_DIR/mex.out"
counts() { sed -nE 's/^asan \(\.(oct|mex)\): ([0-9]+) passed, ([0-9]+) failed, ([0-9]+) skipped$/\2 \3 \4/p' "$LOG_DIR"/*.out; }
read -r passed failed skipped < <(counts | awk '{p += $1; f += $2; s += $3} END {print p + 0, f + 0, s + 0}')

reports=("$LOG_DIR"/asan.[0-9]*)
if [ -e "${reports[0]}" ]; then
  echo "asan: AddressSanitizer reported errors:" >&2
  cat "${reports[@]}" >&2
  status=1
else
  echo "asan: no AddressSanitizer reports"
fi
[ "$status" -eq 0 ] || [ "$failed" -gt 0 ] || failed=1   # reports fail the stage
echo "asan: $passed passed, $failed failed, $skipped skipped"
exit "$status"
