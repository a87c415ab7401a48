#!/usr/bin/env bash
# The evening without screenshots, once recorded with --audio-out and once heard by nobody (the voices are
# then moved on without being mixed): both runs must tell the same story, line for line.
# Usage: heard_check.sh BEDTIME SCRIPT
set -euo pipefail
BIN="$1"; SCRIPT="$2"
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
grep -v '^ *screenshot ' "$SCRIPT" >"$OUT/script.txt"
run() {
  ASAN_OPTIONS=detect_leaks=0 "$BIN" --headless --script "$OUT/script.txt" --prefs "$OUT/prefs_$1.txt" "${@:2}" \
    >"$OUT/$1.txt" 2>"$OUT/$1.err" || { echo "the $1 run failed"; cat "$OUT/$1.err"; exit 1; }
}
run heard --audio-out "$OUT/mix.wav"
run unheard
grep -q "script done" "$OUT/unheard.txt" || { echo "the script did not finish"; tail -n 20 "$OUT/unheard.txt"; exit 1; }
[ -s "$OUT/mix.wav" ] || { echo "no mix was recorded"; exit 1; }
if ! diff "$OUT/heard.txt" "$OUT/unheard.txt"; then
  echo "the transcripts differ when nobody hears the evening"
  exit 1
fi
echo "heard or not: $(wc -l <"$OUT/heard.txt") identical transcript lines"
