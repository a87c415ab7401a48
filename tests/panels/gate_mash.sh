#!/usr/bin/env bash
# Children at the parental gate: in each seeded run the cross-promotion panel's row asks for the gate, and a
# child plays on its keypad for MINUTES minutes (default 10) on a 1920x1080 screen. One headless process per
# strategy and seed, side by side. Prints a line per strategy (runs that got through, and when) and fails
# when more than MAX_PASSES runs of one strategy got through or a run did not finish.
# The children: random keys three and seven and a half a second, random bursts with pauses, "1" every 0.3 s,
# and three who tap only while the keypad is bright (they know how long a rest lasts): random keys, "1" over
# and over, and one who closes and reopens the gate looking for a sum it can do, then guesses.
# Usage: gate_mash.sh BEDTIME MAX_PASSES SEED...
set -euo pipefail
BIN="$1"; MAX="$2"; shift 2
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
JOBS="${JOBS:-$(( $(nproc) < 4 ? $(nproc) : 4 ))}"
# The gate's timing is in seconds of game time; a coarser clock keeps minutes of it cheap under the sanitizers.
export FPS="${FPS:-15}" MINUTES="${MINUTES:-10}"
STRATEGIES="${STRATEGIES:-mash3 mash7 bursts one_blind bright_random bright_one fishing}"

write_script() {
  local strategy="$1" seed="$2"
  echo "until scene Main timeout 20"
  echo "wait 4"
  echo "tap-object PromoButton"
  echo "wait 1.5"
  echo "tap-object RowSpotka"
  echo "wait 0.5"
  # Waits in whole frames, written half a frame short, so that the child's clock is the program's. The rest
  # a bright-only child waits out: 2 s after the first wrong answer's second of judgement, doubling to 14 s;
  # it types as many keys as the answer has digits.
  awk -v s="$strategy" -v seed="$seed" -v fps="$FPS" -v minutes="$MINUTES" '
    function w(sec,  n) { n = int(sec * fps + 0.5); if (n > 0) { printf "wait %.5f\n", (n - 0.5) / fps; t += n / fps } }
    function key(d) { printf "tap %d %d\n", 660 + 150 * (d == 0 ? 4 : (d - 1) % 5), (d >= 1 && d <= 5) ? 625 : 775; t += 2 / fps }
    function rest(k,  r) { r = 2; while (k > 1 && r < 14) { r *= 2; k-- } return r > 14 ? 14 : r }
    BEGIN {
      srand(seed); end = minutes * 60; t = 0; strikes = 0
      while (t < end) {
        if (s == "mash3") { key(int(rand() * 10)); w(1 / 3 - 2 / fps) }
        else if (s == "mash7") { key(int(rand() * 10)); w(1 / 7.5 - 2 / fps) }
        else if (s == "one_blind") { key(1); w(0.3 - 2 / fps) }
        else if (s == "bursts") {
          stop = t + 2 + rand() * 4
          while (t < stop) { key(int(rand() * 10)); w(0.2 - 2 / fps) }
          w(3 + rand() * 27)
        } else {
          if (s == "fishing") for (i = 0; i < 3; i++) {
            w(1); printf "tap 1430 210\n"; t += 2 / fps; w(0.5); print "tap-object RowSpotka"; t += 2 / fps; w(0.5)
          }
          w(0.5)
          # From the third wrong answer in a row the sums have grown to four-digit answers.
          for (i = 0; i < (strikes >= 3 ? 4 : 3); i++) { key(s == "bright_one" ? 1 : int(rand() * 10)); w(0.35) }
          strikes++
          w(1 + rest(strikes) - 0.35)
        }
      }
    }'
}

run_one() {
  local bin="$1" out="$2" strategy="$3" seed="$4"
  local name="${strategy}_$seed"
  write_script "$strategy" "$seed" >"$out/$name.txt"
  ASAN_OPTIONS=detect_leaks=0 "$bin" --headless --screen 1920x1080 --scene Main --fps "$FPS" --seed "$seed" --trace \
    --script "$out/$name.txt" --prefs "$out/$name.prefs" >"$out/$name.log" 2>"$out/$name.err" || true
  local opened passed keys
  opened=$(grep -m1 'step [0-9]*: tap-object RowSpotka' "$out/$name.log" | sed 's/^\[ *\([0-9.]*\)\].*/\1/' || true)
  passed=$(grep -m1 -E 'message: [^ ]+\.Spotka$' "$out/$name.log" | sed 's/^\[ *\([0-9.]*\)\].*/\1/' || true)
  keys=$(grep -c 'message: Vaildation.PressNumpad' "$out/$name.log" || true)
  if [ -n "$passed" ] && [ -n "$opened" ]; then
    echo "$strategy $seed passed $(awk -v a="$passed" -v b="$opened" 'BEGIN { printf "%.1f", a - b }')"
  elif ! grep -q 'script done' "$out/$name.log" || [ -z "$opened" ]; then
    echo "$strategy $seed unfinished: $(tail -n 1 "$out/$name.log") $(head -c 300 "$out/$name.err")"
  elif [ "$keys" -lt $(( 2 * MINUTES )) ]; then
    echo "$strategy $seed unfinished: only $keys taps reached the keypad"
  else
    echo "$strategy $seed held"
  fi
}
export -f write_script run_one

for strategy in $STRATEGIES; do for seed in "$@"; do echo "$strategy $seed"; done; done |
  xargs -P "$JOBS" -L 1 bash -c 'run_one "$0" "$1" "$2" "$3"' "$BIN" "$OUT" >"$OUT/results.txt"
status=0
for strategy in $STRATEGIES; do
  times=$(awk -v s="$strategy" '$1 == s && $3 == "passed" { printf "%s%s s", sep, $4; sep = ", " }' "$OUT/results.txt")
  passes=$(awk -v s="$strategy" '$1 == s && $3 == "passed"' "$OUT/results.txt" | wc -l)
  echo "$strategy: through in $passes of $# runs${times:+ ($times)}"
  [ "$passes" -le "$MAX" ] || status=1
done
if grep -q 'unfinished' "$OUT/results.txt"; then grep 'unfinished' "$OUT/results.txt"; echo "a run did not finish"; exit 1; fi
exit "$status"
