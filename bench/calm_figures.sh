#!/usr/bin/env bash
# The calm of an evening as a parent notices it, headless: the start (splash to film), the day-to-night switch
# and the home's song on the way to the lobby, the banner and the light at sleep, the room after the night's
# end and one stray tap on its home button, interstitials after sleep and over half an hour of trips.
# Figures for a report (a few minutes of runs), never a test.
# Usage: calm_figures.sh BEDTIME   (BEDTIME_RES must point at the built store; needs ImageMagick's convert)
set -euo pipefail
BIN="$1"
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
export ASAN_OPTIONS=detect_leaks=0
HERE="$(cd "$(dirname "$0")" && pwd)"

luma() { convert "$1" -grayscale Rec601Luma -format "%[fx:mean*255]" info:; }
brightest() { convert "$1" -grayscale Rec601Luma -format "%[fx:maxima*255]" info:; }
above200() { convert "$1" -grayscale Rec601Luma -threshold 78.5% -format "%[fx:round(mean*w*h)]" info:; }
band() { convert "$1" -crop "${2}" -grayscale Rec601Luma -format "%[fx:mean*255]" info:; }
at() { grep -m1 "$2" "$1" | sed 's/^\[ *\([0-9.]*\)\].*/\1/'; }
run() { "$BIN" --fps 30 --prefs "$OUT/$1.prefs" --script "$OUT/$1.txt" --screenshots "$OUT/$1" "${@:2}" >"$OUT/$1.log" 2>&1 || true; }

# ---- The start and the switch.
{
  echo "wait 3.9"
  for ((i = 0; i < 24; i++)); do printf 'screenshot f%02d\nwait 0.0333\n' "$i"; done
  echo "until scene Home timeout 10"
  echo "wait 1"
  echo "tap-object SkipButton"
  echo "wait 1.5"
  echo "tap-object SwitchOff"
  echo "until scene Main timeout 20"
  echo "wait 4"
  echo "quit"
} >"$OUT/start.txt"
run start --screen 960x540 --audio-out "$OUT/start.wav"
home=$(at "$OUT/start.log" "scene loaded: Home")
switch=$(at "$OUT/start.log" "message: Home.ClickSwitch")
lobby=$(at "$OUT/start.log" "scene loaded: Main")
echo "start: splash to home at $home s; mean luma of each frame from 3.9 s (30 per second):"
seq=""
for ((i = 0; i < 24; i++)); do seq+="$(printf '%.0f ' "$(luma "$OUT/start/f$(printf %02d $i).png")")"; done
echo "  $seq"
python3 - "$OUT/start.wav" "$switch" "$lobby" <<'PY'
import array, math, sys, wave
w = wave.open(sys.argv[1]); rate = w.getframerate(); ch = w.getnchannels()
data = array.array('h', w.readframes(w.getnframes())); left = [v / 32768 for v in data[0::ch]]
switch, lobby = float(sys.argv[2]), float(sys.argv[3])
def jumps(a, b):
    s = left[int(a * rate):int(b * rate)]
    return max(abs(y - x) for x, y in zip(s, s[1:]))
def rms(a, b):
    s = left[int(a * rate):int(b * rate)]
    v = math.sqrt(sum(x * x for x in s) / max(1, len(s)))
    return 20 * math.log10(v) if v > 0 else -120
print(f"switch at {switch:.3f} s; the song starts 0.8 s later under the switch's sounds: largest step "
      f"{jumps(switch + 0.76, switch + 1.2):.4f} from 0.76 to 1.2 s, against the sounds' own {jumps(switch + 0.7, switch + 0.76):.4f} "
      f"just before and the song's own {jumps(switch + 2.0, switch + 4.4):.4f} (2.0 to 4.4 s, music only)")
print("  the switch's sounds every 25 ms from 0.7 s after the switch, dBFS RMS: " +
      " ".join(f"{rms(switch + 0.7 + k * 0.025, switch + 0.725 + k * 0.025):.0f}" for k in range(16)))
print(f"home to lobby at {lobby:.3f} s: song {rms(lobby - 1.5, lobby - 1.4):.1f} dBFS 1.5 s before, "
      f"{rms(lobby - 0.75, lobby - 0.65):.1f} 0.7 s before, {rms(lobby - 0.11, lobby - 0.01):.1f} in the last 100 ms, "
      f"largest 10 ms fall {max(rms(t, t + 0.01) - rms(t + 0.01, t + 0.02) for t in [lobby - 1.6 + k * 0.01 for k in range(160)]):.1f} dB")
PY

# ---- A night with a one-minute timer: the banner at sleep, the dark after the end, one stray tap.
{
  echo "until scene Home timeout 10"
  echo "wait 1.5"
  echo "tap-object SkipButton"
  echo "wait 1.5"
  echo "tap-object SwitchOff"
  echo "until scene Main timeout 20"
  echo "wait 3"
  echo "tap-object PlayButton"
  echo "until scene Play timeout 10"
  echo "wait 49"
  for ((i = 0; i < 130; i++)); do printf 'screenshot b%03d\nwait 0.1\n' "$i"; done
  echo "wait 68"
  echo "screenshot dark"
  echo "tap 100 186"
  echo "wait 7.5"
  echo "screenshot onetap"
  echo "quit"
} >"$OUT/night.txt"
# The preferences file as the game writes it, with its checksum: a one-minute sleep timer.
python3 - "$OUT/night.prefs" <<'PY'
import sys, zlib
body = "bedtime-prefs 1\nSLEEPTIMER=1\n"
open(sys.argv[1], "w").write(body + "end %08x\n" % zlib.crc32(body.encode()))
PY
run night --audio-out "$OUT/night.wav"
play=$(at "$OUT/night.log" "scene loaded: Play")
tap=$(at "$OUT/night.log" "step .*: tap 100 186")
echo "night (1920x1080, timer 1 min): room from $play s; top band (banner) mean luma every 0.1 s from 49 s in:"
seq=""
for ((i = 0; i < 130; i++)); do seq+="$(printf '%.0f ' "$(band "$OUT/night/b$(printf %03d $i).png" 1920x80+0+0)")"; done
echo "  $seq"
echo "  counter band (740x330 at 590,110) every 0.5 s from 49 s:"
seq=""
for ((i = 0; i < 130; i += 5)); do seq+="$(printf '%.0f ' "$(band "$OUT/night/b$(printf %03d $i).png" 740x330+590+110)")"; done
echo "  $seq"
echo "after the end: brightest pixel $(brightest "$OUT/night/dark.png"), pixels above luma 200: $(above200 "$OUT/night/dark.png"), mean $(luma "$OUT/night/dark.png")"
echo "one tap on the home button at $tap s; 7.5 s later: mean luma $(luma "$OUT/night/onetap.png"), brightest $(brightest "$OUT/night/onetap.png"), scene loaded since: $(awk -v t="$tap" '/scene loaded/ { v = substr($0, 2) + 0; if (v > t) print $NF }' "$OUT/night.log" | tr '\n' ' ')"
echo "  'screen: kept awake' after the tap: $(awk -v t="$tap" '/screen: kept awake/ { v = substr($0, 2) + 0; if (v > t) n++ } END { print n + 0 }' "$OUT/night.log") time(s)"
python3 - "$OUT/night.wav" "$tap" <<'PY'
import array, math, sys, wave
w = wave.open(sys.argv[1]); rate = w.getframerate(); ch = w.getnchannels(); t = float(sys.argv[2])
w.setpos(int((t + 5.5) * rate)); data = array.array('h', w.readframes(int(2 * rate)))
v = math.sqrt(sum(x * x for x in data) / max(1, len(data))) / 32768 if data else 0
print(f"  music 5.5 to 7.5 s after the tap: {20 * math.log10(v) if v > 0 else -120:.1f} dBFS RMS")
PY

# ---- Leaving a sleeping room before the timer's end; then half an hour of trips that each stay 170 s (at 640x360,
# where the home button is at 33,62).
trips() {
  echo "until scene Home timeout 10"
  echo "wait 1.5"
  echo "tap-object SkipButton"
  echo "wait 1.5"
  echo "tap-object SwitchOff"
  echo "until scene Main timeout 20"
  echo "wait 3"
  for ((k = 0; k < $1; k++)); do
    echo "tap-object PlayButton"
    echo "until scene Play timeout 10"
    echo "wait $2"
    echo "tap 33 62"
    echo "wait 1"
    echo "tap 33 62"
    echo "until scene Main timeout 15"
    echo "wait 6"
  done
  echo "quit"
}
trips 1 70 >"$OUT/asleep.txt"
run asleep --screen 640x360
echo "leaving a sleeping room (70 s in): interstitials opened: $(grep -c '] ad: opened' "$OUT/asleep.log" || true) $(grep '] ad: opened' "$OUT/asleep.log" | sed 's/^\[ *\([0-9.]*\)\].*/at \1 s/' | tr '\n' ' ')"
trips 10 170 >"$OUT/trips.txt"
run trips --screen 640x360
echo "10 trips of 170 s in the room (about 31 minutes): interstitials opened: $(grep -c '] ad: opened' "$OUT/trips.log" || true)"
trips 10 20 >"$OUT/awake.txt"
run awake --screen 640x360
echo "10 trips of 20 s in the room, leaving awake (about 6 minutes): interstitials opened: $(grep -c '] ad: opened' "$OUT/awake.log" || true)"
