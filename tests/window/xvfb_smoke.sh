#!/usr/bin/env bash
# Starts bedtime in a real window under Xvfb, takes a screenshot of the X screen and checks that the game
# drew something (the picture is not one flat colour).
# Usage: xvfb_smoke.sh BEDTIME [SCENE]
set -euo pipefail

if [ "${1:-}" = "--inside-x" ]; then
  # Runs inside the X server that xvfb-run started.
  BIN="$2"; SCENE="$3"; OUT="$4"
  SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 \
    "$BIN" --window 640x360 --scene "$SCENE" --prefs "$OUT/prefs.txt" >"$OUT/log.txt" 2>&1 &
  pid=$!
  for _ in $(seq 1 50); do
    sleep 0.2
    xdotool search --name Bedtime >/dev/null 2>&1 && break
  done
  # A loaded machine (or a sanitizer build) may take a while to show the first frame: look again until it
  # shows or 20 s have passed.
  for _ in $(seq 1 20); do
    sleep 1
    import -window root "$OUT/shot.png"
    awk -v s="$(identify -format '%[fx:standard_deviation]' "$OUT/shot.png")" 'BEGIN { exit !(s > 0.01) }' && break
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  exit 0
fi

BIN="$(realpath "$1")"
SCENE="${2:-Splash}"
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
xvfb-run -a -s "-screen 0 640x360x24" bash "$0" --inside-x "$BIN" "$SCENE" "$OUT"
if [ ! -s "$OUT/shot.png" ]; then
  echo "no screenshot taken"; cat "$OUT/log.txt"; exit 1
fi
spread=$(identify -format '%[fx:standard_deviation]' "$OUT/shot.png")
echo "screenshot spread: $spread"
awk -v s="$spread" 'BEGIN { exit !(s > 0.01) }' || { echo "the window is blank"; cat "$OUT/log.txt"; exit 1; }
echo "window drew the scene"
