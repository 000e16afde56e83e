#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Fuzzes the recording checker and OpenNI's playback behind it for a bounded time (libFuzzer).
# Usage: tests/fuzz/run_fuzz.sh BUILD_DIR [SECONDS] [JOBS]
# With RGBD_FUZZ_RUNS=N the run is repeatable instead: N inputs from the build's seed recordings
# alone, with the fixed random seed RGBD_FUZZ_SEED (default 1), so that a test run gives the same
# verdict on every machine; SECONDS then only bounds it.
# Every mutated recording that the checker passes is played through OpenNI in a child process; a
# child that crashes or hangs fails the run, and the input is kept in BUILD_DIR/fuzz/crashes/ to be
# written into tests/fuzz/regressions.txt once the checker refuses it. The corpus in
# BUILD_DIR/fuzz/corpus/ grows from run to run, starting from the seed recordings of the build.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="$(cd "${1:?usage: run_fuzz.sh BUILD_DIR [SECONDS] [JOBS]}" && pwd)"
SECONDS_TO_RUN="${2:-60}"
JOBS="${3:-1}"
FUZZ="$BUILD/fuzz"
CXX_FUZZ="${CXX_FUZZ:-clang++}"

command -v "$CXX_FUZZ" >/dev/null || { echo "fuzz: $CXX_FUZZ is missing (Debian package clang)" >&2; exit 1; }
[ -x "$FUZZ/playback_probe" ] && [ -f "$FUZZ/seeds/all_streams.oni" ] ||
  { echo "fuzz: build the project first (./rgbd build)" >&2; exit 1; }

# The harness and the checker, instrumented for coverage and with AddressSanitizer.
# The checker's sources are those its CMake list names; any of them, or any header beside them,
# newer than the target rebuilds it.
recording="$ROOT/Source/common/recording"
mapfile -t check_sources < <(sed -nE 's|^ *\$\{CMAKE_CURRENT_LIST_DIR\}/([a-z_]+\.cpp)\)?$|'"$recording"'/\1|p' \
  "$recording/recording_check.cmake")
[ "${#check_sources[@]}" -gt 0 ] || { echo "fuzz: no sources in $recording/recording_check.cmake" >&2; exit 1; }
sources=("$ROOT/tests/fuzz/fuzz_recording.cpp" "${check_sources[@]}")
target="$FUZZ/fuzz_recording"
if [ ! -x "$target" ] || [ -n "$(find "${sources[@]}" "$recording"/*.hpp "$recording/recording_check.cmake" -newer "$target")" ]; then
  "$CXX_FUZZ" -std=c++17 -O1 -g -fsanitize=fuzzer,address -I"$ROOT/Source/common" "${sources[@]}" -o "$target"
fi

corpus="$FUZZ/corpus"
limits=(-max_total_time="$SECONDS_TO_RUN")
if [ -n "${RGBD_FUZZ_RUNS:-}" ]; then
  corpus="$FUZZ/repeatable-corpus"
  rm -rf "$corpus"
  limits+=(-runs="$RGBD_FUZZ_RUNS" -seed="${RGBD_FUZZ_SEED:-1}")
fi
mkdir -p "$corpus" "$FUZZ/crashes" "$FUZZ/work"
cp -n "$FUZZ"/seeds/*.oni "$corpus/"
max_len="$(stat -c %s "$FUZZ"/seeds/*.oni | sort -n | tail -1)"
crashes_before="$(find "$FUZZ/crashes" -type f | wc -l)"

log="$FUZZ/fuzz.log"
fork_args=()
[ "$JOBS" -gt 1 ] && fork_args=(-fork="$JOBS" -ignore_crashes=1)
started=$SECONDS
set +e
(cd "$FUZZ/work" && OPEN_NI_INSTALL_PATH="$BUILD/rgbd/simulated_sensor" RGBD_SIM_SENSORS=0 \
  RGBD_FUZZ_PROBE="$FUZZ/playback_probe" RGBD_FUZZ_DIR="$FUZZ/work" \
  "$target" "${fork_args[@]}" "${limits[@]}" -max_len="$max_len" -timeout=60 \
    -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$FUZZ/crashes/" "$corpus" >"$log" 2>&1)
status=$?
set -e

stats="$(grep -E 'cov: [0-9]+' "$log" | tail -1)"
execs="$(grep -oE '^stat::number_of_executed_units: +[0-9]+' "$log" | grep -oE '[0-9]+$' || true)"
[ -n "$execs" ] || execs="$(printf '%s\n' "$stats" | grep -oE '^#[0-9]+' | tr -d '#')"
cov="$(printf '%s\n' "$stats" | grep -oE 'cov: [0-9]+' | grep -oE '[0-9]+')"
ft="$(printf '%s\n' "$stats" | grep -oE 'ft: [0-9]+' | grep -oE '[0-9]+')"
corpus_count="$(find "$corpus" -type f | wc -l)"
# The fuzzing process reports how many inputs passed the checker and were played through OpenNI
# (in fork mode the jobs' own logs are gone, and so is that figure).
played="$({ grep -oE '^fuzz-played: [0-9]+' "$log" || true; } | awk '{s += $2} END {print s + 0}')"
played_text=""
[ "$played" -gt 0 ] && played_text=" ($played passed the checker and were played through OpenNI)"
rm -f "$FUZZ"/work/fuzz-input-*.oni
crashes=$(( $(find "$FUZZ/crashes" -type f | wc -l) - crashes_before ))
echo "fuzz: ${execs:-0} executions in $((SECONDS - started)) s${played_text}, coverage ${cov:-0} edges and ${ft:-0} features, corpus ${corpus_count} inputs, ${crashes} crashes"
if [ "$crashes" -gt 0 ] || { [ "$status" -ne 0 ] && [ "$JOBS" -le 1 ]; }; then
  grep -E 'OpenNI|ERROR|SUMMARY' "$log" | head -20 >&2
  echo "fuzz: crash inputs are in $FUZZ/crashes/ (full log: $log)" >&2
  exit 1
fi
