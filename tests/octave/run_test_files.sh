#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Runs Octave test files at once, each in an Octave process of its own with a temporary folder
# (TMPDIR) of its own and a time limit, and prints one line per file in the order given, then
# "LABEL: P passed, F failed, S skipped". A file that dies, or outlives its time limit, fails by
# name. A test block that calls rgbd_test_skip counts as skipped, with its reason.
# usage: tests/octave/run_test_files.sh [options] FILES...
#   --build DIR     the build folder the tests read (rgbd_test_path)        (required)
#   --path DIR      a folder for Octave's path, in this order (repeatable)
#   --suffix EXT    the plug-ins' file extension that rgbdColor must have     (default oct)
#   --label TEXT    the prefix of the output lines                            (default octave)
#   --jobs N        files run at once                                         (default: cores)
#   --timeout S     seconds one file may take                                 (default 600)
#   --preload LIB   LD_PRELOAD for the Octave processes only (a sanitizer's run-time library)
#   --logs DIR      where each file's output is kept                          (default: a temporary one)
set -uo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="" suffix=oct label=octave jobs="$(nproc)" timeout_s=600 preload="" logs="" paths=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --path) paths+=(--path "$2"); shift 2 ;;
    --suffix) suffix="$2"; shift 2 ;;
    --label) label="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --timeout) timeout_s="$2"; shift 2 ;;
    --preload) preload="$2"; shift 2 ;;
    --logs) logs="$2"; shift 2 ;;
    --) shift; break ;;
    -*) echo "run_test_files: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
[ -n "$build" ] && [ $# -gt 0 ] || { echo "usage: run_test_files.sh --build DIR [options] FILES..." >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
[ -n "$logs" ] || logs="$work/logs"
mkdir -p "$logs"

# One file: its own TMPDIR, removed afterwards; the exit status (124 after the time limit) is
# appended to its log, so that the report can tell a hang from a crash.
run_one() {  # FILE LOG
  local tmp status
  tmp="$(mktemp -d "$work/tmp.XXXXXX")"
  # Tests of what users see on screen run under a virtual display when there is none.
  local display=()
  if [ "$(basename "$1")" = test_preview.m ] && [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    display=(xvfb-run -a -s "-screen 0 1280x1024x24")
  fi
  (cd "$ROOT/tests/octave" && TMPDIR="$tmp" timeout -k 10 "$timeout_s" \
     "${display[@]}" env ${preload:+LD_PRELOAD="$preload"} octave-cli --no-history --no-init-file --quiet \
     "${paths[@]}" --path "$ROOT/tests/octave" --path "$build/test-mex" \
     --eval "crash_dumps_octave_core (false); assert (regexp (which ('rgbdColor'), '\\.$suffix\$')); rgbd_run_test_file('$1', '$build')") \
     >"$2" 2>&1 </dev/null
  status=$?
  echo "rgbd-test-exit $status" >>"$2"
  rm -rf "$tmp"
}

files=() names=()
for file in "$@"; do
  file="$(cd "$(dirname "$file")" && pwd)/$(basename "$file")"
  files+=("$file")
done
# Log names keep files of one name apart (rgbdOpen.m's help file and a test file, say).
for i in "${!files[@]}"; do names+=("$logs/$(printf '%03d' "$i")_$(basename "${files[$i]}" .m).log"); done

running=0
for i in "${!files[@]}"; do
  if [ "$running" -ge "$jobs" ]; then wait -n; running=$((running - 1)); fi
  run_one "${files[$i]}" "${names[$i]}" &
  running=$((running + 1))
done
wait

passed=0 failed=0 skipped=0
for i in "${!files[@]}"; do
  log="${names[$i]}" name="$(basename "${files[$i]}")"
  exit_status="$(sed -nE 's/^rgbd-test-exit ([0-9]+)$/\1/p' "$log" | tail -1)"
  result="$(grep -E '^rgbd-test-result [0-9]+ [0-9]+ [0-9]+$' "$log" | tail -1)"
  grep -vE '^rgbd-test-(result|exit|skip) ' "$log" || true
  if [ "$exit_status" = 124 ] || [ "$exit_status" = 137 ]; then
    echo "$label: $name: FAILED, still running after its time limit of $timeout_s s (a hang?)"
    failed=$((failed + 1)); continue
  fi
  if [ -z "$result" ]; then
    echo "$label: $name: FAILED, the test process died (exit status $exit_status)"
    failed=$((failed + 1)); continue
  fi
  read -r _ n total octave_skips <<<"$result"
  # Blocks that called rgbd_test_skip passed in Octave's count, but checked nothing.
  own_skips="$(grep -c '^rgbd-test-skip ' "$log")"
  n=$((n - own_skips))
  skip_text=""
  [ $((octave_skips + own_skips)) -gt 0 ] && skip_text=", $((octave_skips + own_skips)) skipped"
  echo "$label: $name: $n of $((total - own_skips)) passed$skip_text"
  sed -nE "s/^rgbd-test-skip (.*)$/$label: $name: skipped: \\1/p" "$log"
  passed=$((passed + n)); failed=$((failed + total - own_skips - n)); skipped=$((skipped + octave_skips + own_skips))
done
echo "$label: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
