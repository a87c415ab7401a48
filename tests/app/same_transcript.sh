#!/usr/bin/env bash
# One script, many headless runs side by side: every run must write the same transcript, byte for byte,
# whatever the threads of each process do (the ad SDK answers on a thread of its own).
# Usage: same_transcript.sh BEDTIME SCRIPT [RUNS]
set -euo pipefail
BIN="$(realpath "$1")"; SCRIPT="$(realpath "$2")"; RUNS="${3:-8}"
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
pids=()
for i in $(seq 1 "$RUNS"); do
  mkdir -p "$OUT/$i"
  # Each in a folder of its own, named alike from inside, so that the screenshot lines match too.
  (cd "$OUT/$i" && ASAN_OPTIONS=detect_leaks=0 exec "$BIN" --script "$SCRIPT" --screen 1920x1080 --screenshots shots \
    --prefs prefs.txt >transcript.txt 2>stderr.txt) &
  pids+=($!)
done
status=0
for i in $(seq 1 "$RUNS"); do
  wait "${pids[$((i - 1))]}" || { echo "run $i failed:"; cat "$OUT/$i/stderr.txt"; status=1; }
done
[ "$status" -eq 0 ] || exit 1
grep -q "script done" "$OUT/1/transcript.txt" || { echo "run 1 did not finish the script"; exit 1; }
differ=0
for i in $(seq 2 "$RUNS"); do
  if ! cmp -s "$OUT/1/transcript.txt" "$OUT/$i/transcript.txt"; then
    echo "run $i differs from run 1:"
    diff "$OUT/1/transcript.txt" "$OUT/$i/transcript.txt" | head -n 20 || true
    differ=$((differ + 1))
  fi
done
if [ "$differ" -gt 0 ]; then echo "$differ of $RUNS runs differ"; exit 1; fi
echo "$RUNS runs, one transcript ($(wc -l <"$OUT/1/transcript.txt") lines)"
