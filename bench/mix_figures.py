#!/usr/bin/env python3
"""Figures of a recorded mix (the headless runner's --audio-out WAV, 16-bit stereo).

usage: mix_figures.py MIX.wav [SECONDS ...]
Prints the peak in dBFS, the largest rise of the 100 ms RMS from one window to the next, the loudest 100 ms
window, and the largest jump between neighbouring samples; for each SECONDS given, the largest jump within
50 ms of that moment (a scene change, say), beside the largest the rest of that second has.
"""
import array
import math
import sys
import wave


def db(x):
    return 20 * math.log10(x) if x > 0 else -120.0


def main():
    with wave.open(sys.argv[1], "rb") as w:
        rate, channels = w.getframerate(), w.getnchannels()
        data = array.array("h", w.readframes(w.getnframes()))
    left = [v / 32768.0 for v in data[0::channels]]
    peak = max(abs(v) / 32768.0 for v in data)
    win = rate // 10
    rms = []
    for s in range(0, len(left) - win + 1, win):
        seg = left[s:s + win]
        rms.append(math.sqrt(sum(v * v for v in seg) / win))
    rises = [db(b) - db(a) for a, b in zip(rms, rms[1:]) if a > 1e-4]
    jumps = [abs(b - a) for a, b in zip(left, left[1:])]
    print(f"length {len(left) / rate:.1f} s, peak {db(peak):.1f} dBFS, loudest 100 ms {db(max(rms)):.1f} dBFS RMS, "
          f"largest 100 ms rise {max(rises):.1f} dB, largest sample jump {max(jumps):.4f}")
    for t in sys.argv[2:]:
        c = int(float(t) * rate)
        near = max(jumps[max(0, c - rate // 20):c + rate // 20])
        around = max(jumps[max(0, c - rate // 2):c - rate // 20] + jumps[c + rate // 20:c + rate // 2])
        print(f"at {float(t):.3f} s: largest jump {near:.4f} within 50 ms, {around:.4f} elsewhere in that second")


if __name__ == "__main__":
    main()
