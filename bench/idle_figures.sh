#!/usr/bin/env bash
# The window's cost at a phone's sizes under Xvfb (llvmpipe, 2 threads), side by side in one run with a bare
# SDL2 window (waiting for events, and presenting black at 60 Hz) and, if given, a peer build of the game (the
# previous main): CPU-seconds per second in the bedtime room awake, with the animal asleep and after the
# night's end (a one-minute sleep timer), and after the end the wake-ups per second of all the process's
# threads (voluntary + involuntary context switches). Each state is measured once it is really reached:
# the window's log says when the room's calm rate, the sleeping animal's and the night's end begin; a build
# without those lines is taken to be in the room 8 s after "scene loaded: Play", asleep 50 s after it, and
# at the end once its window is black. Every process has its own X server. Rounds are interleaved; the
# summary gives min/median/max. A figure for a report, never a test.
# Usage: idle_figures.sh BEDTIME BARE_SDL_WINDOW [[NAME=]PEER_BEDTIME ...]
#   Peers are named "peer", "peer2"... unless named; NAME=gl:BEDTIME runs that build with BEDTIME_RENDERER=gl
#   (NAME=software:BEDTIME likewise), so that one build's drawing paths can stand side by side.
#   BEDTIME_RES: the built store (for both builds); ROUNDS (3), SIZES ("1920x1080 2400x1080"), MEASURE_SECONDS (12),
#   IDLE_DISPLAY: the first X display number (120).
set -euo pipefail
BIN="$(realpath "$1")"; BARE="$(realpath "$2")"; shift 2
PEER_NAMES=(); PEER_BINS=(); PEER_DRAWING=()
for arg in "$@"; do
  name="peer${PEER_NAMES[*]:+$((${#PEER_NAMES[@]} + 1))}"; path="$arg"; drawing=""
  [[ "$arg" == *=* ]] && { name="${arg%%=*}"; path="${arg#*=}"; }
  [[ "$path" == gl:* || "$path" == software:* ]] && { drawing="${path%%:*}"; path="${path#*:}"; }
  PEER_NAMES+=("$name"); PEER_BINS+=("$(realpath "$path")"); PEER_DRAWING+=("$drawing")
done
ROUNDS="${ROUNDS:-3}"; SIZES="${SIZES:-1920x1080 2400x1080}"; SECS="${MEASURE_SECONDS:-12}"
OUT="$(mktemp -d)"
PIDS=()
cleanup() { for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$OUT"; }
trap cleanup EXIT
HZ=$(getconf CLK_TCK)
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^(non)?voluntary_ctxt_switches/ { s += $2 } END { print s + 0 }'; }
# measure PID: "CPU-s/s wake-ups/s" over SECS seconds.
measure() {
  local t0 c0 w0 t1 c1 w1
  t0=$(date +%s.%N); c0=$(ticks "$1"); w0=$(switches "$1")
  sleep "$SECS"
  t1=$(date +%s.%N); c1=$(ticks "$1"); w1=$(switches "$1")
  echo "$(echo "scale=4; ($c1 - $c0) / $HZ / ($t1 - $t0)" | bc) $(echo "scale=1; ($w1 - $w0) / ($t1 - $t0)" | bc)"
}
# wait_for LOG PATTERN SECONDS: true once the log has the line.
wait_for() {
  local end=$((SECONDS + $3))
  while ((SECONDS < end)); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.5; done
  return 1
}
# sleep_until T: until the script's SECONDS reaches T.
sleep_until() { (($1 > SECONDS)) && sleep $(($1 - SECONDS)); return 0; }
# black DISPLAY: the screen is dark (the room after the night's end has a mean luma of about 0.13 of 255).
black() {
  local m; m=$(import -display ":$1" -window root -colorspace gray -format '%[fx:mean*255]' info: 2>/dev/null) || return 1
  [ "$(echo "$m < 0.5" | bc)" = 1 ]
}
python3 - "$OUT/prefs.txt" <<'PY'
import sys, zlib
body = "bedtime-prefs 1\nSLEEPTIMER=1\n"
open(sys.argv[1], "w").write(body + "end %08x\n" % zlib.crc32(body.encode()))
PY

DISP="${IDLE_DISPLAY:-120}"
start_x() {  # DISPLAY: an X server of its own
  Xvfb ":$1" -screen 0 2400x1080x24 -nolisten tcp >/dev/null 2>&1 &
  PIDS+=($!)
}

bare() {  # ROUND SIZE MODE DISPLAY
  DISPLAY=":$4" "$BARE" "$3" "$2" >/dev/null 2>&1 &
  local pid=$!
  sleep 3
  local m; m=$(measure "$pid")
  kill "$pid" 2>/dev/null || true
  echo "$1 $2 bare_$3 idle $m" >>"$OUT/figures"
}

game() {  # ROUND SIZE NAME BINARY DISPLAY [BEDTIME_RENDERER]
  local log="$OUT/$1-$2-$3.log" prefs="$OUT/$1-$2-$3.prefs"
  cp "$OUT/prefs.txt" "$prefs"
  DISPLAY=":$5" BEDTIME_RENDERER="${6:-${BEDTIME_RENDERER:-}}" SDL_AUDIODRIVER=dummy LP_NUM_THREADS=2 "$4" --window "$2" --scene Play --seed 1 --prefs "$prefs" >"$log" 2>&1 &
  local pid=$! m
  wait_for "$log" "scene loaded: Play" 60 || { echo "$1 $2 $3 failed no-room" >>"$OUT/figures"; kill "$pid"; return; }
  local room=$SECONDS
  if wait_for "$log" "window: calm frame rate 24" 10; then sleep 8; else sleep_until $((room + 8)); fi
  m=$(measure "$pid"); echo "$1 $2 $3 awake $m" >>"$OUT/figures"
  if grep -q "window: calm frame rate" "$log"; then wait_for "$log" "window: calm frame rate 10" 120 && sleep 2
  else sleep_until $((room + 50)); fi
  m=$(measure "$pid"); echo "$1 $2 $3 asleep $m" >>"$OUT/figures"
  # The night's end: the log line where there is one, and the window black either way.
  if grep -q "window: calm frame rate" "$log"; then wait_for "$log" "screen: may sleep" 400; fi
  local end=$((SECONDS + 400))
  until black "$5" || ((SECONDS > end)); do sleep 2; done
  local ended=$((SECONDS - room))
  # The sound lets go after its quiet while (where the build does).
  if grep -q "screen: may sleep" "$log"; then wait_for "$log" "audio: silent" 15 || true; else sleep 5; fi
  m=$(measure "$pid"); echo "$1 $2 $3 after_end $m ended_${ended}s_into_the_room" >>"$OUT/figures"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

for ((r = 1; r <= ROUNDS; r++)); do
  jobs=()
  d=$DISP
  for size in $SIZES; do
    for ((x = 0; x < 3 + ${#PEER_BINS[@]}; x++)); do start_x $((d + x)); done
    sleep 1
    bare "$r" "$size" wait $d & jobs+=($!)
    bare "$r" "$size" black $((d + 1)) & jobs+=($!)
    game "$r" "$size" game "$BIN" $((d + 2)) & jobs+=($!)
    for ((i = 0; i < ${#PEER_BINS[@]}; i++)); do
      game "$r" "$size" "${PEER_NAMES[$i]}" "${PEER_BINS[$i]}" $((d + 3 + i)) "${PEER_DRAWING[$i]}" & jobs+=($!)
    done
    d=$((d + 3 + ${#PEER_BINS[@]}))
  done
  wait "${jobs[@]}"
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  PIDS=()
  grep -h "window:\|audio:" "$OUT"/$r-*.log | sed "s/^/round $r: /" | grep -v "calm frame rate" || true
done
echo "round size who state CPU-s/s wake-ups/s"
sort -k2,2 -k3,3 -k4,4 -k1,1n "$OUT/figures"
echo "size who state: CPU-s/s min/median/max; wake-ups/s min/median/max"
python3 - "$OUT/figures" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    p = line.split()
    if len(p) < 6 or p[4] == "no-room": continue
    rows.setdefault((p[1], p[2], p[3]), []).append((float(p[4]), float(p[5])))
for key in sorted(rows):
    cpu = sorted(v[0] for v in rows[key]); wake = sorted(v[1] for v in rows[key])
    f = lambda xs, d: "/".join(f"{x:.{d}f}" for x in (xs[0], statistics.median(xs), xs[-1]))
    print(*key, f(cpu, 3), f(wake, 1))
PY
