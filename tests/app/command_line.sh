#!/usr/bin/env bash
# The program's start as a player or a packager meets it: bad options and a missing store or scene stop at once
# with one line on stderr; without a display the window is refused with a hint instead of running unseen.
# Usage: command_line.sh BEDTIME RES
set -uo pipefail
BIN="$1"; RES="$2"
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
mkdir -p "$OUT/empty" "$OUT/home"
# A run that wrongly goes ahead must not touch the real player's preferences.
export ASAN_OPTIONS=detect_leaks=0 BEDTIME_RES="$RES" HOME="$OUT/home" XDG_DATA_HOME="$OUT/home/data"
failures=0
# Outside input of hostile size: a 600 MB script (sparse, never read) and a script line of 1 MB.
truncate -s 600M "$OUT/big.txt"
head -c 1048576 /dev/zero | tr '\0' x >"$OUT/long.txt"

# Each row: expected status | text the stderr line must hold | arguments (word-split; EMPTY stands for "")
rows=(
  "2|--scene NoSuchRoom: no such scene|--headless --frames 1 --scene NoSuchRoom"
  "2|--scene NoSuchRoom: no such scene|--scene NoSuchRoom"
  "2|--res $OUT/missing: no such folder|--headless --frames 1 --res $OUT/missing"
  "2|--res $OUT/empty: not a resource store|--headless --frames 1 --res $OUT/empty"
  "2|--prefs: empty file name|--headless --frames 1 --prefs EMPTY"
  "2|--screenshots: empty folder name|--headless --frames 1 --screenshots EMPTY"
  "1|$OUT/nowhere/a.wav: cannot create the file|--frames 1 --audio-out $OUT/nowhere/a.wav"
  "2|$OUT/big.txt: too large (629145600 bytes; the limit is 16777216)|--headless --script $OUT/big.txt"
  "2|$OUT/long.txt:1: unknown command 'xxxx|--headless --script $OUT/long.txt"
  "1|no display|--scene Main"
)
for row in "${rows[@]}"; do
  IFS='|' read -r want text argline <<<"$row"
  args=()
  for a in $argline; do [ "$a" = EMPTY ] && args+=("") || args+=("$a"); done
  # No display for the window rows: SDL would otherwise find the one this test runs under, if any.
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 30 "$BIN" "${args[@]}" >"$OUT/stdout" 2>"$OUT/stderr"
  rc=$?
  lines=$(grep -c . "$OUT/stderr")
  # One short line, whatever the input quoted in it.
  if [ "$rc" -ne "$want" ] || ! grep -qF -- "$text" "$OUT/stderr" || [ "$lines" -ne 1 ] || grep -qF -- "$text" "$OUT/stdout" ||
    [ "$(wc -c <"$OUT/stderr")" -gt 400 ]; then
    echo "FAIL: bedtime $argline: status $rc (want $want), stderr:"; head -c 1000 "$OUT/stderr"; echo
    failures=$((failures + 1))
  fi
done
grep -q "try --headless" "$OUT/stderr" || { echo "FAIL: no display: no hint of --headless"; failures=$((failures + 1)); }

# --version and --help: one answer on stdout, status 0; the help names what the environment can set.
version=$("$BIN" --version) || { echo "FAIL: --version status"; failures=$((failures + 1)); }
[[ "$version" =~ ^bedtime\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "FAIL: --version said '$version'"; failures=$((failures + 1)); }
help=$("$BIN" --help)
for name in BEDTIME_RES BEDTIME_CONFIG BEDTIME_CFG_ --version; do
  grep -qF -- "$name" <<<"$help" || { echo "FAIL: --help does not name $name"; failures=$((failures + 1)); }
done

# A screenshot that cannot be written is a failed step: the run stops there with status 1, naming the file.
printf 'x' >"$OUT/a-file"
printf 'screenshot first\nwait 0.1\n' >"$OUT/shot.txt"
"$BIN" --script "$OUT/shot.txt" --screenshots "$OUT/a-file/shots" --prefs "$OUT/prefs.txt" >"$OUT/stdout" 2>"$OUT/stderr"
rc=$?
if [ "$rc" -ne 1 ] || ! grep -qF "screenshot $OUT/a-file/shots/first.png could not be written" "$OUT/stdout" \
  || grep -qE "script done|step 2" "$OUT/stdout"; then
  echo "FAIL: a screenshot under a file: status $rc (want 1), stdout:"; cat "$OUT/stdout" "$OUT/stderr"
  failures=$((failures + 1))
fi

# The good path still starts: the store from the environment, a real scene.
"$BIN" --headless --frames 2 --scene Main --prefs "$OUT/prefs.txt" >"$OUT/stdout" 2>"$OUT/stderr" \
  || { echo "FAIL: a good start failed"; cat "$OUT/stderr"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "command line: every bad start refused with one line"
