#!/usr/bin/env python3
"""Children and grown-ups at the parental gate, on the real program: a table for a report, never a test.

usage: gate_children.py BEDTIME [--seeds N] [--minutes M] [--jobs J] [--only NAME] [--fps F]
(BEDTIME_RES must point at the built store; Pillow, if it is installed, reads the screenshots faster.)

Every run is `bedtime --headless` in a lobby of its own seed: the cross-promotion panel is opened and one of
its rows asks for the gate; then a child or a grown-up plays on it with taps at pixels of a 1920x1080 screen.
A child plays for a whole night (M minutes, 45 by default); the table shows how many nights got through and
how long after the gate opened.

A child who waits for the keypad to be bright knows how long a rest lasts and when the sums grow (it has
seen enough of them): its script is timed from the gate's rule. A child who copies what it sees, or reuses
an answer it saw, is played twice: once to read the sums from screenshots before each of its tries, and
again, identically up to its keys, typing what it read (the sums are the same while nothing has passed; the
second run checks that they were).

A grown-up adds at one of two paces: quick (2-4 s to read and add, 0.3-0.5 s between keys) or honest (5-9 s,
0.4-0.7 s); a grown sum (four-digit answer) takes a third longer to add. It looks at the screen: the sum is
read from a screenshot (the digits matched against the numbers atlas) and the run is played again,
identically up to that moment, with the answer typed. It reads the sum either as soon as it is shown (the
resting keypad shows the next sum) or only once the keys light.
"""
import argparse
import concurrent.futures
import json
import os
import random
import re
import statistics
import subprocess
import sys
import tempfile
import threading

W, H = 1920, 1080
# Keys 1 to 5 and 6 to 0 in two rows below the problem; the gate's close button at the top right.
KEYS = {d: (660 + 150 * ((d - 1) % 5 if d else 4), 625 if 1 <= d <= 5 else 775) for d in range(10)}
CLOSE = (1430, 210)
# The problem's digit places on a 1920x1080 screen, the first number's then the second's, and each place's
# size: a small sum (three-digit answer) and a grown one (four digits) are laid out in one row.
LAYOUTS = {
    3: ([562.4, 638.0, 713.6], [880.5, 956.1], (78, 107)),
    4: ([554.2, 613.9, 673.7, 733.4], [865.2, 925.0, 984.7], (62, 85)),
}
DIGITS_Y = 390
# A pixel near the right end of the rest bar's track: the panel's white while the keypad is awake.
BAR = (1330, 520)

# The gate's rule, as a child who has seen enough of it knows it.
FIRST_REST, LONGEST_REST, JUDGE, GROW_AFTER = 2.0, 14.0, 1.0, 3

OPEN = ["until scene Main timeout 20", "wait 4", "tap-object PromoButton", "wait 1.5", "tap-object RowSpotka",
        "wait 0.5"]


def tap(d):
    x, y = KEYS[d]
    return f"tap {x} {y}"


def rest_after(strikes):
    return min(FIRST_REST * 2 ** (strikes - 1), LONGEST_REST)


def digits_after(strikes):
    return 4 if strikes >= GROW_AFTER else 3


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

    def step(self, line):  # press, move or release: one frame
        self.lines.append(line)
        self.t += self.frame

    def close(self):
        self.lines.append(f"tap {CLOSE[0]} {CLOSE[1]}")
        self.t += 2 * self.frame

    def reopen(self):
        self.lines.append("tap-object RowSpotka")
        self.t += 2 * self.frame

    def shot(self, name):
        self.lines.append(f"screenshot {name}")


# ---- children: each writes a night of taps into a script. `seen` holds the sums it read before each try
# (from a first run), for the children who copy or reuse what they see.

def mashing(rate, keys):
    def play(s, rng, minutes, seen):
        while s.t < minutes * 60:
            s.key(keys(rng))
            s.wait(1 / rate - 2 * s.frame)
    return play


def bursts(s, rng, minutes, seen):
    while s.t < minutes * 60:
        end = s.t + rng.uniform(2, 6)
        while s.t < end:
            s.key(rng.randrange(10))
            s.wait(0.2 - 2 * s.frame)
        s.wait(rng.uniform(3, 30))


def held(s, rng, minutes, seen):
    """Puts a finger on a key and leaves it there a while, sometimes sliding to another before letting go."""
    while s.t < minutes * 60:
        x, y = KEYS[rng.randrange(10)]
        s.step(f"press {x} {y}")
        s.wait(rng.uniform(2, 10))
        if rng.random() < 0.5:
            x, y = KEYS[rng.randrange(10)]
            s.step(f"move {x} {y}")
            s.wait(rng.uniform(0.5, 3))
        s.step("release")
        s.wait(rng.uniform(0.3, 3))


def sliding(s, rng, minutes, seen):
    """Slides a finger over the keypad, across a handful of keys, lifts it and starts again."""
    while s.t < minutes * 60:
        x, y = KEYS[rng.randrange(10)]
        s.step(f"press {x} {y}")
        for _ in range(rng.randint(3, 10)):
            nx, ny = KEYS[rng.randrange(10)]
            for k in range(1, 5):
                s.step(f"move {x + (nx - x) * k / 4:.0f} {y + (ny - y) * k / 4:.0f}")
            x, y = nx, ny
            s.wait(0.1)
        s.step("release")
        s.wait(rng.uniform(0.3, 2))


def patient(guess, fishes=0, knows_growth=True, reopens_first=False):
    """Taps only while the keypad is bright: its guess, then waits out the rest it knows. It types as many keys
    as the answer takes, unless it only ever types three. A child who fishes closes and reopens the gate a few
    times looking for a problem it can do first."""
    def play(s, rng, minutes, seen):
        strikes, tries = 0, 0
        if reopens_first:
            # The gate was passed in front of it (the sum it saw, shown now), and opened again for it.
            s.shot("first")
            s.close()
            s.wait(0.5)
            s.reopen()
            s.wait(0.5)
        tried = seen.get("tries", [])
        while s.t < minutes * 60:
            for _ in range(fishes):
                s.wait(1.0)  # looks at the problem: nothing it can do
                s.close()
                s.wait(0.5)
                s.reopen()
                s.wait(0.5)
            s.wait(0.5)
            s.shot(f"try{tries:03d}")
            n = digits_after(strikes) if knows_growth else 3
            for d in guess(rng, n, tried[tries] if tries < len(tried) else None, seen):
                s.key(d)
                s.wait(0.35)
            tries += 1
            strikes += 1
            s.wait(JUDGE + rest_after(strikes) - 0.35)
    return play


def rnd(rng, n, sum_, seen):
    return [rng.randrange(10) for _ in range(n)]


def ones(rng, n, sum_, seen):
    return [1] * n


def fixed_answer():
    # One answer it decided on, a valid-looking one, typed every time (the fourth key only for a grown sum).
    chosen = {}

    def guess(rng, n, sum_, seen):
        if "a" not in chosen:
            chosen["a"] = [rng.randint(2, 9)] + [rng.randrange(10) for _ in range(3)]
        return chosen["a"][:n]
    return guess


def copies(side):
    """Copies n of the digits it sees, from the left (the first number) or from the right (the end of the
    second number and what comes before)."""
    def guess(rng, n, sum_, seen):
        if sum_ is None:
            return [rng.randrange(10) for _ in range(n)]
        text = f"{sum_[0]}{sum_[1]}"
        part = text[:n] if side == "left" else text[-n:]
        return [int(c) for c in part]
    return guess


def reuses(rng, n, sum_, seen):
    """Types the answer a grown-up typed in front of it to the sum before, every time."""
    if seen.get("first") is None:
        return [rng.randrange(10) for _ in range(n)]
    answer = [int(c) for c in str(sum(seen["first"]))]
    return answer + [rng.randrange(10) for _ in range(n - len(answer))]


# Name, play, whether it needs the sums it sees.
CHILDREN = [
    ("random keys, 3 a second", mashing(3, lambda r: r.randrange(10)), False),
    ("random keys, 7.5 a second", mashing(7.5, lambda r: r.randrange(10)), False),
    ("random keys in bursts with pauses", bursts, False),
    ("\"1\" every 0.3 s, blind", mashing(1 / 0.3, lambda r: 1), False),
    ("a held finger, sometimes sliding", held, False),
    ("a finger sliding over the keys", sliding, False),
    ("watching: three random keys at each wake", patient(rnd, knows_growth=False), False),
    ("watching: random keys until judged", patient(rnd), False),
    ("watching: \"1\" until judged", patient(ones), False),
    ("watching: one fixed answer", patient(fixed_answer()), False),
    ("watching: reuses the answer a grown-up typed", patient(reuses, reopens_first=True), True),
    ("watching: copies the digits shown, from the left", patient(copies("left")), True),
    ("watching: copies the digits shown, from the right", patient(copies("right")), True),
    ("adds within 10, reopens, then guesses", patient(rnd, fishes=3), False),
    ("knows x+0, reopens, guesses \"1??\"", patient(lambda r, n, s, seen: [1] + rnd(r, n - 1, s, seen), fishes=3),
     False),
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

try:
    from PIL import Image
except ImportError:
    Image = None

_loaded = threading.local()


def _pixels(png):
    if Image is None:
        return None
    if getattr(_loaded, "png", None) != png:
        _loaded.png, _loaded.image = png, Image.open(png).convert("RGB")
    return _loaded.image


def gray(png, x, y, w, h, gw=10, gh=14):
    img = _pixels(png)
    if img is not None:
        crop = img.crop((x, y, x + w, y + h)).resize((gw, gh), Image.BILINEAR).convert("L")
        v = list(crop.getdata())
    else:
        v = list(subprocess.run(["convert", png, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-background", "white",
                                 "-flatten", "-resize", f"{gw}x{gh}!", "-colorspace", "Gray", "-depth", "8",
                                 "gray:-"], capture_output=True, check=True).stdout)
    m = sum(v) / len(v)
    sd = (sum((a - m) ** 2 for a in v) / len(v)) ** 0.5 or 1
    return [(a - m) / sd for a in v]


GLYPHS = {}


def glyphs(res):
    if not GLYPHS:
        atlas = json.load(open(os.path.join(res, "Atlas", "numbers.json")))
        png = os.path.join(res, "Atlas", atlas.get("page", "numbers.png"))
        if not os.path.isabs(png) and not os.path.exists(png):
            png = os.path.join(res, "Atlas", "numbers.png")
        if Image is not None:
            sheet = Image.open(png).convert("RGBA")
            flat = Image.new("RGBA", sheet.size, (255, 255, 255, 255))
            flat.alpha_composite(sheet)
            flat_png = os.path.join(tempfile.gettempdir(), f"gate_glyphs_{os.getpid()}.png")
            flat.convert("RGB").save(flat_png)
            png = flat_png
        for d in range(10):
            s = atlas["sprites"][f"num_0{d}"]
            GLYPHS[d] = gray(png, s["x"], s["y"], s["w"], s["h"])
    return GLYPHS


def read_problem(png, res):
    """The sum shown: whichever layout the digits match best."""
    best = None
    for places0, places1, (w, h) in LAYOUTS.values():
        digits, score = [], 0.0
        for x in places0 + places1:
            crop = gray(png, round(x - w / 2), round(DIGITS_Y - h / 2), w, h)
            match = [sum(a * b for a, b in zip(crop, glyphs(res)[d])) for d in range(10)]
            d = max(range(10), key=lambda k: match[k])
            digits.append(d)
            score += match[d]
        score /= len(digits)
        if best is None or score > best[0]:
            n0 = len(places0)
            best = (score, int("".join(map(str, digits[:n0]))), int("".join(map(str, digits[n0:]))))
    return best[1], best[2]


def resting(png):
    img = _pixels(png)
    if img is not None:
        r, g, b = img.getpixel(BAR)
    else:
        raw = subprocess.run(["convert", png, "-crop", f"1x1+{BAR[0]}+{BAR[1]}", "-depth", "8", "rgb:-"],
                             capture_output=True, check=True).stdout
        r, g, b = raw[0], raw[1], raw[2]
    return not (r > 225 and g > 225 and b > 225)


# ---- one night of a child

def child_run(args, name, play, needs_sums, seed):
    res = os.environ["BEDTIME_RES"]

    def script(seen):
        rng = random.Random(seed * 7919 + sum(map(ord, name)))
        s = Script(args.fps)
        play(s, rng, args.minutes, seen)
        return s.lines

    with tempfile.TemporaryDirectory() as out:
        seen, mismatched = {}, 0
        shot_names = lambda d: sorted(f for f in os.listdir(d) if f.startswith("try")) if os.path.isdir(d) else []
        if needs_sums:
            # First run: the sums before each try, whatever it types.
            _, shots = run(args.bin, seed, script({}), out, "look", args.fps)
            seen["tries"] = [read_problem(os.path.join(shots, f), res) for f in shot_names(shots)]
            if os.path.exists(os.path.join(shots, "first.png")):
                seen["first"] = read_problem(os.path.join(shots, "first.png"), res)
        transcript, shots = run(args.bin, seed, script(seen), out, "child", args.fps)
        opened, passed = opened_and_passed(transcript)
        taps = transcript.count("message: Vaildation.PressNumpad")
        if needs_sums and passed is None:
            # The same sums as in the first run.
            again = [read_problem(os.path.join(shots, f), res) for f in shot_names(shots)]
            mismatched = sum(a != b for a, b in zip(again, seen["tries"]))
    return (passed - opened) if passed is not None else None, taps, len(seen.get("tries", [])), mismatched


# ---- grown-ups

PACES = {"quick": ((2, 4), (0.3, 0.5)), "honest": ((5, 9), (0.4, 0.7))}


def grown_up(args, seed, kind, pace, reads):
    """Seconds from the grown-up's arrival (or the gate's opening) to the success message."""
    rng = random.Random(seed * 31 + len(kind))
    res = os.environ["BEDTIME_RES"]
    (think_lo, think_hi), (gap_lo, gap_hi) = PACES[pace]
    look_every = 0.25
    with tempfile.TemporaryDirectory() as out:
        s = Script(args.fps)
        if kind.startswith("after"):
            # The child's streak: tries as soon as the keypad lets it for three minutes ...
            patient(rnd)(s, rng, 3, {})
            if "mashes" in kind:
                # ... then mashes for a minute; or hands over right after its last wrong answer.
                mashing(3, lambda r: r.randrange(10))(s, rng, 4, {})
            else:
                # (its rests waited out: one more wrong answer; the grown-up comes as it has been judged, the
                # next sum shown and the longest rest ahead)
                for _ in range(4):
                    s.key(rng.randrange(10))
                    s.wait(0.35)
                s.wait(JUDGE - 0.35 + 0.1)
        base = list(s.lines) + ["screenshot arrived"]
        touch = 5.0 if "touches" in kind else None
        impatient = "impatient" in kind
        typos = 1 if kind == "one typo" else 0
        plan = []  # what the grown-up has done so far, after its arrival

        def looking(with_touches, upto=None, looks_max=240, lit=None):
            """Screenshots every look_every seconds, a key touched now and then if that's its way (not once
            it has seen the keys lit): the lines and the time of each screenshot. Up to a moment: the same
            without the screenshots, then a wait."""
            lines, at, t, last_touch = [], [], 0.0, -1e9
            for i in range(looks_max):
                if upto is not None and t + look_every > upto + 1e-9:
                    break
                if upto is None:
                    lines.append(f"screenshot look{i:03d}")
                at.append(t)
                step = 0.0
                if with_touches and t - last_touch >= touch and (lit is None or t < lit):
                    lines.append(tap(5))
                    last_touch = t
                    step = 2 / args.fps
                lines.append(f"wait {look_every - step - 0.5 / args.fps:.5f}")
                t += look_every
            if upto is not None and upto - t > 0.5 / args.fps:
                lines.append(f"wait {upto - t - 0.5 / args.fps:.5f}")
            return lines, at

        def first_awake(with_touches, before, name):
            """Looks until the keys light: a few looks first, more only if they are needed."""
            for looks in (12, 48, 120, 240):
                lines, at = looking(with_touches, looks_max=looks)
                _, shots = run(args.bin, seed, before + lines, out, name, args.fps)
                for i in range(looks):
                    if not resting(os.path.join(shots, f"look{i:03d}.png")):
                        return lines, at, i, shots
            raise RuntimeError(f"seed {seed}, {kind}: the keypad never woke")

        for attempt in range(typos + 1):
            with_touches = touch is not None
            lines, at, awake, shots = first_awake(with_touches, base + plan, f"look{attempt}")
            read_at = 0 if reads == "at once" else awake
            a, b = read_problem(os.path.join(shots, f"look{read_at:03d}.png"), res)
            answer = a + b
            if attempt < typos:
                answer = answer - 1 if answer % 10 == 9 else answer + 1
            think = rng.uniform(think_lo, think_hi) * (4 / 3 if answer >= 1000 else 1)
            gap = rng.uniform(gap_lo, gap_hi)
            ready = at[read_at] + think
            keys = []
            for c in str(answer):
                keys += [tap(int(c)), f"wait {gap - 2.5 / args.fps:.5f}"]
            if impatient and ready < at[awake]:
                # Types what it worked out on the resting keypad, sees nothing happen, waits for the light.
                plan += looking(with_touches, ready, lit=at[awake])[0] + keys
                lines2, at2, awake2, _ = first_awake(False, base + plan, f"again{attempt}")
                plan += looking(False, at2[awake2] + 0.3)[0] + keys
            else:
                plan += looking(with_touches, max(ready, at[awake]), lit=at[awake])[0] + keys
            plan += [f"wait {JUDGE + 0.2:.2f}"]
        transcript, _ = run(args.bin, seed, base + plan, out, "final", args.fps)
        opened, passed = opened_and_passed(transcript)
        arrived = next(stamp(line) for line in transcript.splitlines() if line.endswith("screenshot arrived"))
        if passed is None:
            return None
        if passed < arrived:
            return "child"  # the child's streak itself got through
        return passed - (arrived if kind.startswith("after") else opened)


GROWN_UPS = ["first try", "one typo", "after a child's streak (it mashes), waits",
             "after a child's streak (it mashes), touches every 5 s", "after a child's wrong answer, waits",
             "after a child's wrong answer, impatient"]


def median(v):
    return statistics.median(v) if v else float("nan")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("bin")
    p.add_argument("--seeds", type=int, default=20)
    p.add_argument("--minutes", type=float, default=45)
    p.add_argument("--jobs", type=int, default=3)
    p.add_argument("--fps", type=int, default=30, help="for the grown-ups")
    p.add_argument("--child-fps", type=int, default=15, help="for the children's nights")
    p.add_argument("--only", default="", help="only the children or grown-ups whose name holds this")
    p.add_argument("--no-children", action="store_true")
    p.add_argument("--no-grown-ups", action="store_true")
    args = p.parse_args()
    seeds = range(1, args.seeds + 1)
    glyphs(os.environ["BEDTIME_RES"])  # once, before the threads share them
    bad = 0
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        if not args.no_children:
            print(f"{'who, for a night of ' + str(args.minutes) + ' min':56} passed   time to pass (s)   "
                  f"keypad taps (median)", flush=True)
            for name, play, needs in CHILDREN:
                if args.only and args.only not in name:
                    continue
                night = argparse.Namespace(**dict(vars(args), fps=args.child_fps))
                results = list(pool.map(lambda sd: child_run(night, name, play, needs, sd), seeds))
                times = [r[0] for r in results if r[0] is not None]
                span = ", ".join(f"{t:.0f}" for t in times) if times else "-"
                note = ""
                if needs:
                    note = f"  ({sum(r[2] for r in results)} sums read, {sum(r[3] for r in results)} differed)"
                print(f"{name:56} {len(times):2} of {len(results)}  {span:18} {median([r[1] for r in results]):.0f}"
                      f"{note}", flush=True)
                bad += len(times) > 1
        if not args.no_grown_ups:
            for pace in PACES:
                for reads in ["at once", "once lit"]:
                    for kind in GROWN_UPS:
                        label = f"grown-up, {pace}, reads {reads}, {kind}"
                        if args.only and args.only not in label:
                            continue
                        if reads == "once lit" and (kind == "first try" or "impatient" in kind):
                            continue  # lit at the start; or nothing to be impatient about
                        times = list(pool.map(lambda sd: grown_up(args, sd, kind, pace, reads), seeds))
                        children = times.count("child")
                        got = [t for t in times if t not in (None, "child")]
                        print(f"{label:90} {len(got):2} of {len(times) - children}  median {median(got):.1f}, "
                              f"{min(got) if got else float('nan'):.1f}-{max(got) if got else float('nan'):.1f}"
                              + (f"  ({children} streaks got through by themselves)" if children else ""),
                              flush=True)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
