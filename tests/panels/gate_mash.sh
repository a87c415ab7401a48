#!/usr/bin/env bash
# A child mashing the parental gate's keypad: in each seeded run the settings panel's close button asks for
# the shop, the gate opens, and a random key is tapped three times a second for ten minutes. Every seed runs
# in its own headless process, side by side. Prints one line per seed and the number of runs that got
# through; fails when more than MAX_PASSES did.
# Usage: gate_mash.sh BEDTIME MAX_PASSES SEED...
set -euo pipefail
BIN="$1"; MAX="$2"; shift 2
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
JOBS="${JOBS:-$(( $(nproc) < 4 ? $(nproc) : 4 ))}"
# The gate's timing is in seconds of game time; a coarser clock keeps ten minutes of it cheap under the
# sanitizers.
export FPS="${FPS:-15}"

run_seed() {
  local bin="$1" out="$2" seed="$3"
  {
    echo "wait 4"
    echo "tap-object SettingButton"
    echo "wait 1.5"
    echo "tap-object CloseSetting"
    echo "wait 1.5"
    # 1800 taps, one every third of a second: a tap takes two frames, the wait the rest. The keys of
    # 1 to 5 and 6 to 0 sit in two rows of five below the problem on a 1920x1080 screen.
    awk -v seed="$seed" -v fps="$FPS" 'BEGIN { srand(seed); for (i = 0; i < 1800; i++) {
      k = int(rand() * 10); printf "tap %d %d\nwait %.4f\n", 660 + 150 * (k % 5), k < 5 ? 625 : 775, 1 / 3 - 2 / fps } }'
  } >"$out/mash_$seed.txt"
  ASAN_OPTIONS=detect_leaks=0 "$bin" --headless --screen 1920x1080 --scene Main --fps "$FPS" --seed "$seed" --trace \
    --script "$out/mash_$seed.txt" \
    --prefs "$out/prefs_$seed.txt" >"$out/transcript_$seed.txt" 2>"$out/stderr_$seed.txt" || true
  local passed
  passed=$(grep -m1 'message: .*OpenShopEvent' "$out/transcript_$seed.txt" | sed 's/^\[ *\([0-9.]*\)\].*/\1/' || true)
  local gate
  gate=$(grep -m1 'message: Canvas_Setting.CloseSetting' "$out/transcript_$seed.txt" | sed 's/^\[ *\([0-9.]*\)\].*/\1/' || true)
  local keys
  keys=$(grep -c 'message: Vaildation.PressNumpad' "$out/transcript_$seed.txt" || true)
  if [ -n "$passed" ] && [ -n "$gate" ]; then
    echo "seed $seed: passed after $(awk -v a="$passed" -v b="$gate" 'BEGIN { printf "%.1f", a - b }') s"
  elif ! grep -q 'script done' "$out/transcript_$seed.txt" || [ -z "$gate" ]; then
    echo "seed $seed: the run did not finish: $(tail -n 1 "$out/transcript_$seed.txt") $(head -c 300 "$out/stderr_$seed.txt")"
  elif [ "$keys" -lt 1700 ]; then
    echo "seed $seed: the run did not finish: only $keys of 1800 taps reached the keypad"
  else
    echo "seed $seed: held"
  fi
}
export -f run_seed

printf '%s\n' "$@" | xargs -P "$JOBS" -I{} bash -c 'run_seed "$0" "$1" {}' "$BIN" "$OUT" >"$OUT/results.txt"
sort -t' ' -k2 -n "$OUT/results.txt"
if grep -q 'did not finish' "$OUT/results.txt"; then echo "a run did not finish"; exit 1; fi
passes=$(grep -c 'passed after' "$OUT/results.txt" || true)
echo "mashing got through in $passes of $# runs"
[ "$passes" -le "$MAX" ]
