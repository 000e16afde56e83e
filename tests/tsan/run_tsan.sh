#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Builds the runtime library, the simulated sensor and the runtime's GoogleTest programs with
# ThreadSanitizer and runs the acquisition, registry and export writer tests under it.
# Usage: tests/tsan/run_tsan.sh BUILD_DIR   (configured here with RGBD_SANITIZE_THREAD=ON)
# Exits non-zero when a test fails or ThreadSanitizer reports anything outside OpenNI.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${1:?usage: run_tsan.sh BUILD_DIR}"

mkdir -p "$BUILD"
cmake -S "$ROOT" -B "$BUILD" -DRGBD_SANITIZE_THREAD=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$BUILD/configure.log" 2>&1 ||
  { cat "$BUILD/configure.log" >&2; exit 1; }
grep -qs RgbdSimSensor "$BUILD/rgbd/simulated_sensor/var/lib/ni/modules.xml" || rm -f "$BUILD/rgbd/simulated_sensor/var/lib/ni/modules.xml"
cmake --build "$BUILD" -j"$(nproc)" --target RgbdSimSensorRegistration test_acquisition test_runtime test_sequence_writer \
  >"$BUILD/tsan-build.log" 2>&1 || { tail -40 "$BUILD/tsan-build.log" >&2; exit 1; }

LOG_DIR="$BUILD/tsan-logs"
rm -rf "$LOG_DIR" && mkdir -p "$LOG_DIR"
# OpenNI is not instrumented: the suppressions name only reports whose stacks are inside it.
export TSAN_OPTIONS="suppressions=$ROOT/tests/tsan/openni.supp:halt_on_error=0:exitcode=66:log_path=$LOG_DIR/tsan"
status=0
for program in test_acquisition test_runtime test_sequence_writer; do
  if "$BUILD/tests/unit/$program" >"$LOG_DIR/$program.out" 2>&1; then
    echo "tsan: $program: $(grep -E '^\[  PASSED  \]' "$LOG_DIR/$program.out" || true)"
  else
    tail -30 "$LOG_DIR/$program.out"
    echo "tsan: $program failed"
    status=1
  fi
done
reports=("$LOG_DIR"/tsan.*)
if [ -e "${reports[0]}" ]; then
  echo "tsan: ThreadSanitizer reported:" >&2
  cat "${reports[@]}" >&2
  status=1
else
  echo "tsan: no ThreadSanitizer reports"
fi
exit "$status"
