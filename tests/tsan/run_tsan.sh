#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Builds the runtime library, the simulated sensor, the plug-ins and the runtime's GoogleTest
# programs with ThreadSanitizer; runs the acquisition, registry, serialised-call, recording-write and export writer tests under it, then an Octave
# session (tests/tsan/test_tsan_session.m) on the instrumented plug-ins and runtime. Octave itself
# is not instrumented, so libtsan is preloaded.
# Usage: tests/tsan/run_tsan.sh BUILD_DIR   (configured here with RGBD_SANITIZE_THREAD=ON)
# Exits non-zero when a test fails or ThreadSanitizer reports anything outside OpenNI and Octave.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${1:?usage: run_tsan.sh BUILD_DIR}"

mkdir -p "$BUILD"
cmake -S "$ROOT" -B "$BUILD" -DRGBD_SANITIZE_THREAD=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$BUILD/configure.log" 2>&1 ||
  { cat "$BUILD/configure.log" >&2; exit 1; }
grep -qs RgbdSimSensor "$BUILD/rgbd/simulated_sensor/var/lib/ni/modules.xml" || rm -f "$BUILD/rgbd/simulated_sensor/var/lib/ni/modules.xml"
targets=(RgbdSimSensorRegistration RgbdSimSceneRecording heap_in_use test_acquisition test_runtime test_serialised_calls test_recording_writes test_sequence_writer simsensor_tests)
for cpp in "$ROOT"/Source/rgbd*/rgbd*.cpp; do targets+=("$(basename "$cpp" .cpp)_octave"); done
# At a lower priority: in ./rgbd test the paced tests of other stages run meanwhile.
nice -n 10 cmake --build "$BUILD" -j"$(nproc)" --target "${targets[@]}" \
  >"$BUILD/tsan-build.log" 2>&1 || { tail -40 "$BUILD/tsan-build.log" >&2; exit 1; }

LOG_DIR="$BUILD/tsan-logs"
rm -rf "$LOG_DIR" && mkdir -p "$LOG_DIR"
# OpenNI and Octave are not instrumented: the suppressions name only reports whose stacks are inside them.
export TSAN_OPTIONS="suppressions=$ROOT/tests/tsan/suppressions.supp:halt_on_error=0:exitcode=66:log_path=$LOG_DIR/tsan"
status=0 passed=0 failed=0
for program in test_acquisition test_runtime test_serialised_calls test_recording_writes test_sequence_writer; do
  if "$BUILD/tests/unit/$program" >"$LOG_DIR/$program.out" 2>&1; then
    echo "tsan: $program: $(grep -E '^\[  PASSED  \]' "$LOG_DIR/$program.out" || true)"
    passed=$((passed + 1))
  else
    tail -30 "$LOG_DIR/$program.out"
    echo "tsan: $program failed"
    status=1 failed=$((failed + 1))
  fi
done
# The simulated sensor's paced frames: each node's worker thread against the latches.
if OPEN_NI_INSTALL_PATH="$BUILD/rgbd/simulated_sensor" "$BUILD/simsensor/tests/simsensor_tests" \
     --gtest_filter='FramePacing.*' >"$LOG_DIR/simsensor.out" 2>&1; then
  echo "tsan: simsensor_tests (paced frames): $(grep -E '^\[  PASSED  \]' "$LOG_DIR/simsensor.out" || true)"
  passed=$((passed + 1))
else
  tail -30 "$LOG_DIR/simsensor.out"
  echo "tsan: simsensor_tests (paced frames) failed"
  status=1 failed=$((failed + 1))
fi
# The session, paced as users meet it, with every thread of the toolbox running.
LIBTSAN="$(gcc -print-file-name=libtsan.so)"
if OPEN_NI_INSTALL_PATH="$BUILD/rgbd/simulated_sensor" bash "$ROOT/tests/octave/run_test_files.sh" \
     --build "$BUILD" --path "$BUILD/rgbd" --preload "$LIBTSAN" --label "tsan (octave)" \
     --timeout "${RGBD_TEST_TIMEOUT:-600}" "$ROOT/tests/tsan/test_tsan_session.m" >"$LOG_DIR/session.out" 2>&1; then
  grep '^tsan (octave): ' "$LOG_DIR/session.out"
else
  cat "$LOG_DIR/session.out"
  status=1
fi
read -r p f < <(sed -nE 's/^tsan \(octave\): ([0-9]+) passed, ([0-9]+) failed, [0-9]+ skipped$/\1 \2/p' "$LOG_DIR/session.out") || true
passed=$((passed + ${p:-0})) failed=$((failed + ${f:-1}))
# A session that leaves the host while it acquires and records: the thread ends and the file is
# completed at exit; the file then plays.
exit_session() {
  local file="$LOG_DIR/at_exit.oni"
  (cd "$LOG_DIR" && OPEN_NI_INSTALL_PATH="$BUILD/rgbd/simulated_sensor" LD_PRELOAD="$LIBTSAN" \
     octave-cli --no-history --no-init-file --quiet --path "$BUILD/rgbd" --eval "
       rgbd_simulated_sensor (1, 'pacing', 'paced');
       h = rgbdOpen (struct ('depth_node', struct (), 'image_node', struct ()));
       rgbdRecord (h, '$file'); rgbdStart (h);   # every set the thread takes goes to the file
       for k = 1:10, rgbdSync (h); rgbdFrameInfo (h); end
       exit (0);") &&
  (cd "$LOG_DIR" && OPEN_NI_INSTALL_PATH="$BUILD/rgbd/simulated_sensor" LD_PRELOAD="$LIBTSAN" \
     octave-cli --no-history --no-init-file --quiet --path "$BUILD/rgbd" --eval "
       p = rgbdOpen ('$file'); frames = rgbdSensorInfo (p).recording.frames; rgbdClose (p);
       assert (frames.depth >= 10 && frames.image >= 10, 'the recording holds %d and %d frames', frames.depth, frames.image);")
}
if exit_session >"$LOG_DIR/exit.out" 2>&1; then
  echo "tsan: a session that exits while it acquires and records leaves a complete recording"
  passed=$((passed + 1))
else
  cat "$LOG_DIR/exit.out"
  echo "tsan: the session that exits while it acquires failed"
  status=1 failed=$((failed + 1))
fi
reports=("$LOG_DIR"/tsan.[0-9]*)
if [ -e "${reports[0]}" ]; then
  echo "tsan: ThreadSanitizer reported:" >&2
  cat "${reports[@]}" >&2
  status=1
else
  echo "tsan: no ThreadSanitizer reports"
fi
[ "$status" -eq 0 ] || [ "$failed" -gt 0 ] || failed=1   # reports fail the stage
echo "tsan: $passed passed, $failed failed"
exit "$status"
