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
JOBS="${JOBS:-$(nproc)}"

run_seed() {
  local bin="$1" out="$2" seed="$3"
  {
    echo "wait 4"
    echo "tap-object SettingButton"
    echo "wait 1.5"
    echo "tap-object CloseSetting"
    echo "wait 1.5"
    # 1800 taps, one every third of a second (a tap takes two frames at 60 fps).
    awk -v seed="$seed" 'BEGIN { srand(seed); for (i = 0; i < 1800; i++) printf "tap-object Key%d\nwait 0.3\n", int(rand() * 10) }'
  } >"$out/mash_$seed.txt"
  ASAN_OPTIONS=detect_leaks=0 "$bin" --headless --scene Main --seed "$seed" --trace --script "$out/mash_$seed.txt" \
    --prefs "$out/prefs_$seed.txt" >"$out/transcript_$seed.txt" 2>"$out/stderr_$seed.txt" || true
  local passed
  passed=$(grep -m1 'message: .*OpenShopEvent' "$out/transcript_$seed.txt" | sed 's/^\[ *\([0-9.]*\)\].*/\1/' || true)
  local gate
  gate=$(grep -m1 'message: Canvas_Setting.CloseSetting' "$out/transcript_$seed.txt" | sed 's/^\[ *\([0-9.]*\)\].*/\1/' || true)
  # Once through, the keypad is gone and the script stops at its next tap.
  if [ -n "$passed" ] && [ -n "$gate" ]; then
    echo "seed $seed: passed after $(awk -v a="$passed" -v b="$gate" 'BEGIN { printf "%.1f", a - b }') s"
  elif ! grep -q 'script done' "$out/transcript_$seed.txt" || [ -z "$gate" ]; then
    echo "seed $seed: the run did not finish: $(tail -n 1 "$out/transcript_$seed.txt") $(head -c 300 "$out/stderr_$seed.txt")"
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
