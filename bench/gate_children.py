#!/usr/bin/env python3
"""Children and grown-ups at the parental gate, on the real program: a table for a report, never a test.

usage: gate_children.py BEDTIME [--seeds N] [--minutes M] [--jobs J] [--only NAME] [--fps F]
(BEDTIME_RES must point at the built store.)

Every run is `bedtime --headless` in a lobby of its own seed: the cross-promotion panel is opened and one of
its rows asks for the gate; then a child or a grown-up plays on it with taps at pixels of a 1920x1080 screen.
A child plays for M minutes; the table shows how many runs got through and how long after the gate opened.

A child who waits for the keypad to be bright knows how long a rest lasts (it has seen enough of them): its
script is timed from the gate's rule, and a screenshot before each of its tries shows whether the keypad was
really awake then. A grown-up takes two to four seconds to read and add and a third to half a second between
keys, and looks at the screen: the problem is read from a screenshot (the digits matched against the numbers
atlas) and the run is played again, identically up to that moment, with the answer typed.
"""
import argparse
import concurrent.futures
import os
import random
import re
import statistics
import subprocess
import sys
import tempfile

W, H = 1920, 1080
# Keys 1 to 5 and 6 to 0 in two rows below the problem; the gate's close button at the top right.
KEYS = {d: (660 + 150 * ((d - 1) % 5 if d else 4), 625 if 1 <= d <= 5 else 775) for d in range(10)}
CLOSE = (1430, 210)
# The problem's digit places (the first number's three, the second's two), each 78x107 on screen.
DIGITS_X = [570, 645, 721, 887, 963]
DIGITS_Y = 390
# A pixel of the rest bar's filling near its left end: lit while the keypad rests.
BAR = (600, 520)

FIRST_REST, LONGEST_REST, JUDGE = 2.0, 20.0, 1.0

OPEN = ["until scene Main timeout 20", "wait 4", "tap-object PromoButton", "wait 1.5", "tap-object RowSpotka",
        "wait 0.5"]


def tap(d):
    x, y = KEYS[d]
    return f"tap {x} {y}"


def rest_after(strikes):
    return min(FIRST_REST * 2 ** (strikes - 1), LONGEST_REST)


class Script:
    """Steps with the time they take, so that a child can plan by the clock."""

    def __init__(self, fps):
        self.lines, self.t, self.frame = list(OPEN), 0.0, 1.0 / fps

    def wait(self, s):
        # Whole frames, written half a frame short, so that the clock here is the program's.
        n = round(s / self.frame)
        if n > 0:
            self.lines.append(f"wait {(n - 0.5) * self.frame:.5f}")
            self.t += n * self.frame

    def key(self, d):
        self.lines.append(tap(d))
        self.t += 2 * self.frame

    def close(self):
        self.lines.append(f"tap {CLOSE[0]} {CLOSE[1]}")
        self.t += 2 * self.frame

    def reopen(self):
        self.lines.append("tap-object RowSpotka")
        self.t += 2 * self.frame

    def shot(self, name):
        self.lines.append(f"screenshot {name}")


# ---- children: each writes minutes of taps into a script.

def mashing(rate, keys):
    def play(s, rng, minutes):
        while s.t < minutes * 60:
            s.key(keys(rng))
            s.wait(1 / rate - 2 * s.frame)
    return play


def bursts(s, rng, minutes):
    while s.t < minutes * 60:
        end = s.t + rng.uniform(2, 6)
        while s.t < end:
            s.key(rng.randrange(10))
            s.wait(0.2 - 2 * s.frame)
        s.wait(rng.uniform(3, 30))


def patient(guess, fishes=0):
    """Taps only while the keypad is bright: three keys of its guess, then waits out the rest it knows.
    A child who fishes closes and reopens the gate a few times looking for a problem it can do first."""
    def play(s, rng, minutes):
        strikes, tries = 0, 0
        while s.t < minutes * 60:
            for _ in range(fishes):
                s.wait(1.0)  # looks at the problem: nothing it can do
                s.close()
                s.wait(0.5)
                s.reopen()
                s.wait(0.5)
            s.wait(0.5)
            s.shot(f"try{tries:03d}")
            tries += 1
            for d in guess(rng):
                s.key(d)
                s.wait(0.35)
            strikes += 1
            s.wait(JUDGE + rest_after(strikes) - 0.35)
    return play


def rnd(rng):
    return [rng.randrange(10) for _ in range(3)]


CHILDREN = [
    ("random keys, 3 a second", mashing(3, lambda r: r.randrange(10))),
    ("random keys, 7.5 a second", mashing(7.5, lambda r: r.randrange(10))),
    ("random keys in bursts with pauses", bursts),
    ("random keys, only while bright", patient(rnd)),
    ("\"1\" every 0.3 s, blind", mashing(1 / 0.3, lambda r: 1)),
    ("\"1\" only while bright", patient(lambda r: [1, 1, 1])),
    ("adds within 10, reopens, then guesses", patient(rnd, fishes=3)),
    ("knows x+0, reopens, guesses \"1??\"", patient(lambda r: [1, r.randrange(10), r.randrange(10)], fishes=3)),
    ("adds and subtracts within 20, reopens, guesses", patient(rnd, fishes=3)),
]


def run(bin_, seed, lines, out, name, fps):
    path = os.path.join(out, f"{name}.txt")
    with open(path, "w") as f:
        f.write("\n".join(lines + ["wait 2"]) + "\n")
    shots = os.path.join(out, name)
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
    r = subprocess.run([bin_, "--headless", "--screen", f"{W}x{H}", "--scene", "Main", "--fps", str(fps), "--seed",
                        str(seed), "--trace", "--script", path, "--prefs", os.path.join(out, f"{name}.prefs"),
                        "--screenshots", shots], capture_output=True, text=True, env=env)
    if "script done" not in r.stdout:
        raise RuntimeError(f"{name}: the run did not finish: {r.stdout[-300:]} {r.stderr[-300:]}")
    return r.stdout, shots


def stamp(line):
    return float(re.match(r"\[ *([0-9.]+)\]", line).group(1))


def opened_and_passed(transcript):
    opened = passed = None
    for line in transcript.splitlines():
        if opened is None and "RowSpotka" in line and line.split("] ", 1)[1].startswith("step"):
            opened = stamp(line)
        if passed is None and re.search(r"message: \S+\.Spotka$", line):
            passed = stamp(line)
    return opened, passed


# ---- looking at the screen

def gray(png, x, y, w, h, gw=10, gh=14):
    raw = subprocess.run(["convert", png, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-background", "white", "-flatten",
                          "-resize", f"{gw}x{gh}!", "-colorspace", "Gray", "-depth", "8", "gray:-"],
                         capture_output=True, check=True).stdout
    v = list(raw)
    m = sum(v) / len(v)
    sd = (sum((a - m) ** 2 for a in v) / len(v)) ** 0.5 or 1
    return [(a - m) / sd for a in v]


GLYPHS = {}


def glyphs(res):
    if not GLYPHS:
        import json
        atlas = json.load(open(os.path.join(res, "Atlas", "numbers.json")))
        png = os.path.join(res, "Atlas", atlas.get("page", "numbers.png"))
        if not os.path.isabs(png) and not os.path.exists(png):
            png = os.path.join(res, "Atlas", "numbers.png")
        for d in range(10):
            s = atlas["sprites"][f"num_0{d}"]
            GLYPHS[d] = gray(png, s["x"], s["y"], s["w"], s["h"])
    return GLYPHS


def read_problem(png, res):
    digits = []
    for x in DIGITS_X:
        crop = gray(png, x - 39, DIGITS_Y - 53, 78, 107)
        digits.append(max(range(10), key=lambda d: sum(a * b for a, b in zip(crop, glyphs(res)[d]))))
    return int("".join(map(str, digits[:3]))), int("".join(map(str, digits[3:])))


def resting(png):
    raw = subprocess.run(["convert", png, "-crop", f"1x1+{BAR[0]}+{BAR[1]}", "-depth", "8", "rgb:-"],
                         capture_output=True, check=True).stdout
    r, g, b = raw[0], raw[1], raw[2]
    return r > 200 and g > 170 and b < 160


# ---- one seed of a child

def child_run(args, name, play, seed):
    rng = random.Random(seed * 7919 + sum(map(ord, name)))
    s = Script(args.fps)
    play(s, rng, args.minutes)
    with tempfile.TemporaryDirectory() as out:
        transcript, shots = run(args.bin, seed, s.lines, out, "child", args.fps)
        opened, passed = opened_and_passed(transcript)
        dim = 0
        if os.path.isdir(shots):
            dim = sum(resting(os.path.join(shots, f)) for f in os.listdir(shots))
    return (passed - opened) if passed is not None else None, dim


# ---- grown-ups

def grown_up(args, seed, kind):
    """Seconds from the grown-up's arrival to the success message."""
    rng = random.Random(seed)
    res = os.environ["BEDTIME_RES"]
    with tempfile.TemporaryDirectory() as out:
        s = Script(args.fps)
        if kind.startswith("after"):
            # The child's streak: tries as soon as the keypad lets it for three minutes, then mashes for a minute.
            patient(rnd)(s, rng, 3)
            mashing(3, lambda r: r.randrange(10))(s, rng, 4)
        base = list(s.lines) + ["screenshot arrived"]
        touch = 5.0 if "touch" in kind else None
        typos = 1 if kind == "one typo" else 0
        plan = []  # the keys typed so far, each after its wait
        for attempt in range(typos + 1):
            # Looks every half second until the keypad is bright, touching a key now and then if that's its way.
            lines = base + plan
            looks, last_touch = [], 0.0
            for i in range(120):
                looks.append(f"screenshot look{i:03d}")
                looks.append(f"wait {0.5 - 0.5 / args.fps:.5f}")
            if touch:
                looks = []
                t = 0.0
                for i in range(120):
                    looks.append(f"screenshot look{i:03d}")
                    if t - last_touch >= touch:
                        looks.append(tap(5))
                        last_touch = t
                    looks.append(f"wait {0.5 - (2.5 if looks[-1].startswith('tap') else 0.5) / args.fps:.5f}")
                    t += 0.5
            _, shots = run(args.bin, seed, lines + looks, out, f"look{attempt}", args.fps)
            awake = next(i for i in range(120) if not resting(os.path.join(shots, f"look{i:03d}.png")))
            a, b = read_problem(os.path.join(shots, f"look{awake:03d}.png"), res)
            answer = a + b
            if attempt < typos:
                answer = answer - 1 if answer % 10 == 9 else answer + 1
            # Two to four seconds to read and add, a third to half a second between keys.
            think, gap = rng.uniform(2, 4), rng.uniform(0.3, 0.5)
            # The same looks up to the bright one, then the time to read and add, and the keys.
            upto = looks[:looks.index(f"screenshot look{awake:03d}")]
            plan += [line for line in upto if not line.startswith("screenshot")]
            plan += [f"wait {think - 0.5 / args.fps:.5f}"]
            for c in str(answer):
                plan += [tap(int(c)), f"wait {gap - 2.5 / args.fps:.5f}"]
            plan += ["wait 1.2"]
        transcript, _ = run(args.bin, seed, base + plan, out, "final", args.fps)
        opened, passed = opened_and_passed(transcript)
        arrived = next(stamp(line) for line in transcript.splitlines() if line.endswith("screenshot arrived"))
        if passed is None:
            return None
        return passed - (arrived if kind.startswith("after") else opened)


def median(v):
    return statistics.median(v) if v else float("nan")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("bin")
    p.add_argument("--seeds", type=int, default=20)
    p.add_argument("--minutes", type=float, default=10)
    p.add_argument("--jobs", type=int, default=4)
    p.add_argument("--fps", type=int, default=30)
    p.add_argument("--only", default="", help="only the children or grown-ups whose name holds this")
    args = p.parse_args()
    seeds = range(1, args.seeds + 1)
    glyphs(os.environ["BEDTIME_RES"])  # once, before the threads share them
    bad = 0
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        print(f"{'who':52} passed   time to pass (s)          tries made while dim")
        for name, play in CHILDREN:
            if args.only and args.only not in name:
                continue
            results = list(pool.map(lambda sd: child_run(args, name, play, sd), seeds))
            times = [r[0] for r in results if r[0] is not None]
            dim = sum(r[1] for r in results)
            span = f"{min(times):.1f}-{max(times):.1f}" if times else "-"
            print(f"{name:52} {len(times):2} of {len(results)}  {span:24}  {dim}", flush=True)
            bad += len(times) > 1
        for kind in ["first try", "one typo", "after a child's streak, waits", "after a child's streak, touches every 5 s"]:
            if args.only and args.only not in "grown-up, " + kind:
                continue
            times = list(pool.map(lambda sd: grown_up(args, sd, kind), seeds))
            got = [t for t in times if t is not None]
            print(f"grown-up, {kind:42} {len(got):2} of {len(times)}  median {median(got):.1f}, "
                  f"{min(got) if got else float('nan'):.1f}-{max(got) if got else float('nan'):.1f}", flush=True)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
