#!/usr/bin/env bash
# A whole night in the bedtime room with the default sleep timer, headless: a row per 5 minutes of the mean
# luma, the counter's brightest pixel, and the RMS and peak level of the 30 s of mix before the mark.
# A long run (about 40 minutes of game time): a figure for a report, never a test.
# Usage: night_figures.sh BEDTIME [MINUTES]   (BEDTIME_RES must point at the built store)
set -euo pipefail
BIN="$1"; MINUTES="${2:-40}"
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
{
  echo "until scene Home timeout 10"
  echo "tap-object SkipButton"
  echo "wait 1.5"
  echo "tap-object SwitchOff"
  echo "until scene Main timeout 20"
  echo "wait 3"
  echo "tap-object PlayButton"
  echo "until scene Play timeout 10"
  # The opening takes 5 s; a count pops in at 6 s and every 5 s after, so 2 s past a mark it is at its brightest.
  echo "wait 7"
  echo "screenshot m00"
  for ((m = 5; m <= MINUTES; m += 5)); do
    echo "wait 300"
    printf 'screenshot m%02d\n' "$m"
  done
  echo "quit"
} >"$OUT/night.txt"
ASAN_OPTIONS=detect_leaks=0 "$BIN" --fps 30 --script "$OUT/night.txt" --screenshots "$OUT" --prefs "$OUT/prefs.txt" \
  --audio-out "$OUT/night.wav" >"$OUT/transcript.txt"
play=$(grep "scene loaded: Play" "$OUT/transcript.txt" | sed 's/^\[ *\([0-9.]*\)\].*/\1/')
echo "minute  mean_luma  counter_max  rms_dbfs  peak_dbfs"
for ((m = 0; m <= MINUTES; m += 5)); do
  png=$(printf '%s/m%02d.png' "$OUT" "$m")
  mean=$(convert "$png" -colorspace Gray -format "%[fx:mean*255]" info:)
  # The counter sits in the upper middle of a 1920x1080 screen.
  top=$(convert "$png" -crop 440x330+740+110 -colorspace Gray -format "%[fx:maxima*255]" info:)
  at=$(echo "$play + 7 + $m * 60" | bc)
  levels=$(python3 - "$OUT/night.wav" "$at" <<'PY'
import array, math, sys, wave
w = wave.open(sys.argv[1]); rate = w.getframerate(); ch = w.getnchannels()
end = float(sys.argv[2]); start = max(0.0, end - 30)
w.setpos(int(start * rate)); data = array.array('h', w.readframes(int((end - start) * rate)))
if not data: print("-inf -inf"); sys.exit()
rms = math.sqrt(sum(x * x for x in data) / len(data)) / 32768; peak = max(abs(x) for x in data) / 32768
db = lambda v: 20 * math.log10(v) if v > 0 else float('-inf')
print("%.1f %.1f" % (db(rms), db(peak)))
PY
)
  printf '%6d  %9.1f  %11.0f  %8s  %9s\n' "$m" "$mean" "$top" $levels
done
