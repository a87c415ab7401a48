#!/usr/bin/env bash
# Plays the headless evening at one screen size and checks that it ends back in the lobby with every
# screenshot written and no content problem in the log.
# Usage: evening_check.sh BEDTIME SCRIPT WxH
set -euo pipefail
BIN="$1"; SCRIPT="$2"; SIZE="$3"
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
set +e
ASAN_OPTIONS=detect_leaks=0 "$BIN" --script "$SCRIPT" --screen "$SIZE" --screenshots "$OUT/shots" \
  --prefs "$OUT/prefs.txt" >"$OUT/transcript.txt" 2>"$OUT/stderr.txt"
rc=$?
set -e
fail() { echo "evening at $SIZE: $1"; tail -n 40 "$OUT/transcript.txt"; cat "$OUT/stderr.txt"; exit 1; }
[ "$rc" -eq 0 ] || fail "exit status $rc"
grep -q "script done" "$OUT/transcript.txt" || fail "the script did not finish"
last_scene=$(grep "scene loaded:" "$OUT/transcript.txt" | tail -n 1 | sed 's/.*scene loaded: //')
[ "$last_scene" = "Main" ] || fail "ended in '$last_scene', not in the lobby"
grep -q "scene loaded: Play" "$OUT/transcript.txt" || fail "never reached the bedtime room"
# Content problems are logged naming the file and the field or the resource.
if grep -E "log: .*(: object '|resource |not found|bad JSON|cannot be|failed to load)" "$OUT/transcript.txt"; then
  fail "content problems in the log"
fi
wanted=$(grep -c "^ *screenshot " "$SCRIPT" || true)
written=$(find "$OUT/shots" -name '*.png' 2>/dev/null | wc -l)
[ "$written" -eq "$wanted" ] || fail "$written of $wanted screenshots written"
echo "evening at $SIZE: back in the lobby, $written screenshots"
