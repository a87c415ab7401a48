#!/usr/bin/env bash
# The parental gate's resting keypad, as the real program draws it at three screen shapes: after a third wrong
# answer in a row (a rest of 8 s) the bar is lit across its whole track, half of it halfway through the rest,
# and gone when the keypad wakes. Screenshots of the headless runner, measured along the bar's row.
# Then the strikes over a trip to the bedtime room: after five wrong answers, the room and back, the next wrong
# answer (to a grown sum, four keys) rests the keypad the longest (14 s), not the first rest's 2 s.
# Usage: gate_rest_bar.sh BEDTIME   (BEDTIME_RES must point at the built store)
set -euo pipefail
BIN="$1"
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
fail() { echo "gate rest bar: $*"; exit 1; }
FPS=30

{
  echo "until scene Main timeout 20"
  echo "wait 4"
  echo "tap-object PromoButton"
  echo "wait 1.5"
  echo "tap-object RowSpotka"
  echo "wait 0.5"
  # "666" is never an answer, and the sums have not grown yet. Each wrong answer is judged for a second; the
  # rests are 2, 4, then 8 s.
  for rest in 2 4 8; do
    for _ in 1 2 3; do echo "tap-object Key6"; done
    if [ "$rest" -lt 8 ]; then echo "wait $((rest + 1)).2"; fi
  done
  echo "wait 1.1"
  echo "screenshot start"
  echo "wait 4"
  echo "screenshot half"
  echo "wait 4.5"
  echo "screenshot awake"
} >"$OUT/bar.txt"

# Lit (the bar's warm yellow) pixels along a row of a screenshot.
lit() {  # png, y
  convert "$1" -crop "$(identify -format %w "$1")x1+0+$2" +repage -depth 8 rgb:- | od -An -tu1 -v |
    awk '{ for (i = 1; i <= NF; i++) v[n++] = $i } END {
      for (p = 0; p + 2 < n; p += 3) if (v[p] > 200 && v[p + 1] > 170 && v[p + 2] < 160) lit++
      print lit + 0 }'
}

for size in 1920x1080 2436x1125 2048x1536; do
  w=${size%x*}; h=${size#*x}
  ASAN_OPTIONS=detect_leaks=0 "$BIN" --headless --screen "$size" --scene Main --fps "$FPS" --seed 3 \
    --script "$OUT/bar.txt" --prefs "$OUT/prefs_$size.txt" --screenshots "$OUT/$size" >"$OUT/$size.log" 2>&1 ||
    fail "$size: the run failed: $(tail -n 2 "$OUT/$size.log")"
  grep -q "script done" "$OUT/$size.log" || fail "$size: the run did not finish"
  # The canvas matches the screen's height (1080 units); the bar sits 20 units above the middle.
  y=$(awk -v h="$h" 'BEGIN { printf "%d", h / 2 - 20 * h / 1080 }')
  full=$(awk -v h="$h" 'BEGIN { printf "%d", 760 * h / 1080 }')
  start=$(lit "$OUT/$size/start.png" "$y")
  half=$(lit "$OUT/$size/half.png" "$y")
  awake=$(lit "$OUT/$size/awake.png" "$y")
  echo "$size: bar lit over $start px at the start of the rest, $half px halfway, $awake px awake (track $full px)"
  awk -v s="$start" -v f="$full" 'BEGIN { exit !(s >= 0.93 * f && s <= 1.02 * f) }' ||
    fail "$size: at the start of the rest the bar is lit over $start px, not its track's $full"
  awk -v a="$half" -v f="$full" 'BEGIN { exit !(a >= 0.42 * f && a <= 0.55 * f) }' ||
    fail "$size: halfway through the rest the bar is lit over $half px of $full"
  [ "$awake" -eq 0 ] || fail "$size: the awake keypad still shows $awake lit px of the bar"
done

# Five wrong answers (rests of 2, 4, 8, 14 and 14 s), the room and back, one more.
{
  echo "until scene Main timeout 20"
  echo "wait 4"
  echo "tap-object PromoButton"
  echo "wait 1.5"
  echo "tap-object RowSpotka"
  echo "wait 0.5"
  # From the fourth try the sums have grown: four keys ("6666" is never an answer either).
  for rest in 2 4 8 14 14; do
    keys="1 2 3"; [ "$rest" -lt 14 ] || keys="1 2 3 4"
    for _ in $keys; do echo "tap-object Key6"; done
    echo "wait $((rest + 1)).3"
  done
  echo "tap-object CloseGate"
  echo "wait 0.5"
  echo "tap-object ClosePromo"
  echo "wait 1.5"
  echo "tap-object PlayButton"
  echo "until scene Play timeout 10"
  echo "wait 8"
  echo "tap-object MenuButton"
  echo "until scene Main timeout 10"
  # The interstitial on the way back closes by itself.
  echo "wait 6"
  echo "tap-object PromoButton"
  echo "wait 1.5"
  echo "tap-object RowSpotka"
  echo "wait 0.5"
  for _ in 1 2 3 4; do echo "tap-object Key6"; done
  echo "wait 4.2"
  echo "screenshot after_trip"
} >"$OUT/trip.txt"
ASAN_OPTIONS=detect_leaks=0 "$BIN" --headless --screen 1920x1080 --scene Main --fps "$FPS" --seed 4 \
  --script "$OUT/trip.txt" --prefs "$OUT/prefs_trip.txt" --screenshots "$OUT/trip" >"$OUT/trip.log" 2>&1 ||
  fail "the trip: the run failed: $(tail -n 2 "$OUT/trip.log")"
grep -q "scene loaded: Play" "$OUT/trip.log" || fail "the trip did not reach the bedtime room"
after=$(lit "$OUT/trip/after_trip.png" 520)
echo "after the bedtime room: 3 s into the next rest the bar is lit over $after of 760 px"
# 3.2 s into a 14 s rest: 77 % of the bar; a forgotten count would have woken the keypad after 2 s.
awk -v a="$after" 'BEGIN { exit !(a >= 0.7 * 760 && a <= 0.85 * 760) }' ||
  fail "after the bedtime room the next rest shows $after px lit, not a rest of 14 s"
