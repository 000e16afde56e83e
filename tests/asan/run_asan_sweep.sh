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
cmake --build "$BUILD" -j"$(nproc)" --target "${targets[@]}" >"$BUILD/asan-build.log" 2>&1 ||
  { tail -40 "$BUILD/asan-build.log" >&2; exit 1; }

LIBASAN="$(gcc -print-file-name=libasan.so)"
LOG_DIR="$BUILD/asan-logs"
rm -rf "$LOG_DIR" && mkdir -p "$LOG_DIR"

# Leaks are measured by the soak, not here. OpenNI frees with free() some memory it got from new,
# and deletes its events (xnOSCloseEvent) through a pointer of another type: both are OpenNI's own.
export ASAN_OPTIONS="detect_leaks=0:alloc_dealloc_mismatch=0:new_delete_type_mismatch=0:abort_on_error=0:halt_on_error=1:log_path=$LOG_DIR/asan"
export OPEN_NI_INSTALL_PATH="$BUILD/rgbd/simulated_sensor" RGBD_SIM_SENSORS=1 RGBD_SIM_PACING=fast

status=0
files=("$ROOT/tests/octave/test_sweep.m" "$ROOT/tests/octave/test_faults.m" "$ROOT/tests/octave/test_bad_files.m"
       "$ROOT/tests/octave/test_sensor_info.m" "$ROOT/tests/octave/test_acquisition.m"
       "mex:$ROOT/tests/octave/test_sweep.m")
for entry in "${files[@]}"; do
  file="${entry#mex:}" plugins=(--path "$BUILD/rgbd") suffix=oct
  [ "$file" = "$entry" ] || { plugins=(--path "$BUILD/rgbd_mex" --path "$BUILD/rgbd"); suffix=mex; }
  out="$(cd "$ROOT/tests/octave" && LD_PRELOAD="$LIBASAN" octave-cli --no-history --no-init-file --quiet \
    "${plugins[@]}" --path "$ROOT/tests/octave" --path "$BUILD/test-mex" \
    --eval "assert (regexp (which ('rgbdSync'), '\\.$suffix\$')); rgbd_run_test_file('$file', '$BUILD')" 2>&1)" || status=1
  printf '%s\n' "$out" | grep -v '^rgbd-test-result ' || true
  result="$(printf '%s\n' "$out" | grep -E '^rgbd-test-result [0-9]+ [0-9]+$' || true)"
  read -r _ passed total <<<"${result:-x 0 -1}"
  echo "asan: $(basename "$file") (.$suffix): $passed of $total passed"
  [ "$passed" = "$total" ] || status=1
done

reports=("$LOG_DIR"/asan.*)
if [ -e "${reports[0]}" ]; then
  echo "asan: AddressSanitizer reported errors:" >&2
  cat "${reports[@]}" >&2
  status=1
else
  echo "asan: no AddressSanitizer reports"
fi
exit "$status"
