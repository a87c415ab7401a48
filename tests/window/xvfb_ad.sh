#!/usr/bin/env bash
# The interstitial in a real window under Xvfb with real pointer events: cancelling the shop's gate brings it up,
# a click on the ad's body leads nowhere, a drag across it turns nothing under it, and the ad closes by itself
# five seconds after it opened. BEDTIME_KEEP_SHOT=FILE keeps the screenshot of the ad.
# Usage: xvfb_ad.sh BEDTIME
set -euo pipefail

if [ "${1:-}" = "--inside-x" ]; then
  BIN="$2"; OUT="$3"
  SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 \
    "$BIN" --window 1280x720 --scene Main --trace --prefs "$OUT/prefs.txt" >"$OUT/log.txt" 2>&1 &
  pid=$!
  wait_for() {  # text, seconds
    for _ in $(seq 1 $(( $2 * 10 ))); do
      grep -q "$1" "$OUT/log.txt" && return 0
      sleep 0.1
    done
    return 1
  }
  ok=1
  if wait_for "scene loaded: Main" 30; then
    sleep 4
    win=$(xdotool search --name Bedtime | head -n 1)
    click() { xdotool mousemove --window "$win" "$1" "$2" click 1; }
    # Clicks until the message shows in the log (a slow build may still be animating the panel).
    click_until() {  # message, x, y
      for _ in 1 2 3 4 5 6; do
        click "$2" "$3"
        wait_for "$1" 2 && return 0
      done
      return 1
    }
    # The settings; its close button asks for the shop, through the gate; the gate's close button cancels,
    # so the shop asks for an interstitial.
    if click_until "message: Lobby.OpenSetting" 86 130 && sleep 1.5 &&
       click_until "message: Canvas_Setting.CloseSetting" 1032 138 && sleep 1.5 &&
       click_until "message: Vaildation.CloseValidation" 953 138 &&
       wait_for "HandleAdOpened event received" 5; then
      opened=$(date +%s.%N)
      sleep 0.5
      click 640 360  # the ad's body
      sleep 0.5
      import -window root "$OUT/shot.png" || true
      # A long drag across the ad, as a child swipes: the wheel under it must not turn.
      wc -l <"$OUT/log.txt" >"$OUT/drag_from"
      xdotool mousemove --window "$win" 1000 360 mousedown 1 sleep 0.1 mousemove --window "$win" 800 360 sleep 0.1 \
        mousemove --window "$win" 600 360 sleep 0.1 mousemove --window "$win" 400 360 sleep 0.1 mouseup 1
      if wait_for "HandleAdClosed event received" 8; then
        closed=$(date +%s.%N)
        awk -v a="$opened" -v b="$closed" 'BEGIN { printf "%.1f\n", b - a }' >"$OUT/seconds"
        sleep 2  # a roll the drag started would have finished by now
        ok=0
      fi
    fi
  fi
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
  echo "the interstitial did not open and close by itself"; tail -n 30 "$OUT/log.txt"; exit 1
fi
if grep -q "HandleAdLeavingApplication" "$OUT/log.txt"; then echo "a click on the ad left the game"; exit 1; fi
[ -n "${BEDTIME_KEEP_SHOT:-}" ] && cp "$OUT/shot.png" "$BEDTIME_KEEP_SHOT"
if tail -n +"$(( $(cat "$OUT/drag_from") + 1 ))" "$OUT/log.txt" | grep -q "message: Lobby.RollFinish"; then
  echo "a drag on the ad turned the wheel under it"; exit 1
fi
seconds=$(cat "$OUT/seconds")
awk -v s="$seconds" 'BEGIN { exit !(s >= 4 && s <= 6.5) }' || { echo "closed by itself after $seconds s, not 5"; exit 1; }
echo "the interstitial closed by itself after $seconds s; a click on it led nowhere, a drag across it turned nothing"
