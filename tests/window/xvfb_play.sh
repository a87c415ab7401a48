#!/usr/bin/env bash
# Plays the game in a real window under Xvfb with real pointer events: in the lobby, a drag turns the wheel and
# a click on the play button leads to the bedtime room.
# Usage: xvfb_play.sh BEDTIME
set -euo pipefail

if [ "${1:-}" = "--inside-x" ]; then
  BIN="$2"; OUT="$3"
  SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 \
    "$BIN" --window 1280x720 --scene Main --trace --prefs "$OUT/prefs.txt" >"$OUT/log.txt" 2>&1 &
  pid=$!
  wait_for() {  # text, seconds
    for _ in $(seq 1 $(( $2 * 5 ))); do
      grep -q "$1" "$OUT/log.txt" && return 0
      sleep 0.2
    done
    return 1
  }
  ok=1
  if wait_for "scene loaded: Main" 30; then
    sleep 5  # the lobby's opening locks the wheel for about 2.5 s
    win=$(xdotool search --name Bedtime | head -n 1)
    xdotool mousemove --window "$win" 900 420 mousedown 1
    for x in 820 740 660 580 500 420; do xdotool mousemove --window "$win" "$x" 420; sleep 0.05; done
    xdotool mouseup 1
    wait_for "message: Lobby.RollFinish" 10 || echo "the drag did not turn the wheel" >>"$OUT/log.txt"
    sleep 1
    # The play button sits right of the wheel, two thirds of its place on a 1920x1080 screen.
    xdotool mousemove --window "$win" 1139 398 click 1
    wait_for "scene loaded: Play" 20 && ok=0
  fi
  import -window root "$OUT/shot.png" || true
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$ok" >"$OUT/result"
  exit 0
fi

BIN="$(realpath "$1")"
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
xvfb-run -a -s "-screen 0 1280x720x24" bash "$0" --inside-x "$BIN" "$OUT"
if [ "$(cat "$OUT/result" 2>/dev/null)" != "0" ]; then
  echo "did not reach the bedtime room"; tail -n 30 "$OUT/log.txt"; exit 1
fi
grep -q "message: Lobby.RollFinish" "$OUT/log.txt" || { echo "the drag did not turn the wheel"; exit 1; }
grep -m 1 "window: .*drawn with" "$OUT/log.txt" || true
echo "played from the lobby to the bedtime room with real pointer events"
