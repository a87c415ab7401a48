#!/usr/bin/env bash
# Window CPU-seconds per second under Xvfb, side by side in one run: a bare SDL2 window waiting for events,
# one drawing black at 60 Hz, and the game in the bedtime room: awake (10-30 s in), the animal asleep (60-80 s
# in, it falls asleep about 46 s in) and after the night's end (a one-minute sleep timer: the night ends
# about 65 s in and fades for a minute; measured 135-155 s in). A figure for a report, never a test.
# Usage: idle_figures.sh BEDTIME BARE_SDL_WINDOW [SECONDS]   (BEDTIME_RES must point at the built store;
# IDLE_DISPLAY picks the X display number, 97 by default, so that two builds can be measured side by side)
set -euo pipefail
BIN="$(realpath "$1")"; BARE="$(realpath "$2")"; SECONDS_MEASURED="${3:-20}"
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# cpu_after PID START SECONDS: CPU-s/s of the process over SECONDS, from START seconds after its launch.
cpu_after() {
  sleep "$2"; local a; a=$(ticks "$1"); sleep "$3"; local b; b=$(ticks "$1")
  echo "scale=4; ($b - $a) / $(getconf CLK_TCK) / $3" | bc
}
DISP="${IDLE_DISPLAY:-97}"
Xvfb ":$DISP" -screen 0 1280x720x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$OUT"' EXIT
sleep 1
measure() {  # NAME START COMMAND...
  local name="$1" start="$2"; shift 2
  DISPLAY=":$DISP" SDL_AUDIODRIVER=dummy LP_NUM_THREADS=2 "$@" >"$OUT/$name.log" 2>&1 &
  local pid=$!
  echo "$name $(cpu_after "$pid" "$start" "$SECONDS_MEASURED")" >"$OUT/$name.fig"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
jobs=()
measure bare_wait 3 "$BARE" wait 1280x720 & jobs+=($!)
measure bare_black 3 "$BARE" black 1280x720 & jobs+=($!)
python3 - "$OUT/prefs.txt" <<'PY'
import sys, zlib
body = "bedtime-prefs 1\nSLEEPTIMER=1\n"
open(sys.argv[1], "w").write(body + "end %08x\n" % zlib.crc32(body.encode()))
PY
measure room_awake 10 "$BIN" --window 1280x720 --scene Play --prefs "$OUT/awake-prefs.txt" & jobs+=($!)
measure room_asleep 60 "$BIN" --window 1280x720 --scene Play --prefs "$OUT/asleep-prefs.txt" & jobs+=($!)
measure room_after_end 135 "$BIN" --window 1280x720 --scene Play --prefs "$OUT/prefs.txt" & jobs+=($!)
wait "${jobs[@]}"
echo "state CPU-s/s"
cat "$OUT"/*.fig
grep -h "window:" "$OUT"/*.log || true
