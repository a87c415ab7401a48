// The game in a real browser: headless Chromium plays the headless evening through its own touch events and
// checks the transcript and the pictures against the desktop's, then the page's own promises (settings kept
// over a reload, the back key, links only after the gate, offline, plain-words messages for bad input).
// node run.mjs --bedtime PATH --res DIR --web DIR [--out DIR] [--only NAME]
import { spawnSync } from "node:child_process";
import { cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { Browser } from "./cdp.mjs";
import { serve } from "./server.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, "../..");
const opt = {};
for (let i = 2; i < process.argv.length; i += 2) opt[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
const webDir = resolve(opt.web || join(root, "build/web"));
const bedtime = resolve(opt.bedtime || join(root, "build/default/bedtime"));
const resDir = resolve(opt.res || join(root, "build/default/res"));
const out = resolve(opt.out || mkdtempSync(join(tmpdir(), "bt-web-test-")));
const scriptFile = join(root, "assets/scripts/evening.txt");
const SEED = 1, W = 1920, H = 1080;
mkdirSync(out, { recursive: true });

// ---- The page in test mode and the evening's script through real touch events.
async function openGame(browser, base, { seed = SEED, w = W, h = H, scene, reload } = {}) {
  const page = reload || (await browser.newPage({ width: w, height: h }));
  const q = `?test&seed=${seed}&screen=${w}x${h}` + (scene ? `&scene=${scene}` : "");
  page.console.length = 0;
  await page.goto(base + q);
  await page.waitForConsole(/^page: (started|problem)/, 60000);
  const problem = page.console.find((l) => l.startsWith("page: problem"));
  if (problem) throw new Error(problem);
  return page;
}

async function tapAt(page, x, y) {
  await page.touch("touchStart", x, y);
  await page.eval("bt.frames(1)");
  await page.touch("touchEnd", x, y);
  await page.eval("bt.frames(1)");
}

async function tapObject(page, name) {
  const p = await page.eval(`bt.locate(${JSON.stringify(name)})`);
  if (!p) {
    const shot = join(out, `missing-${name}.png`);
    writeFileSync(shot, Buffer.from((await page.eval("bt.screenshot()")).split(",")[1], "base64"));
    throw new Error(`no object '${name}' on screen (${shot})`);
  }
  await tapAt(page, p.x, p.y);
}

// Plays the script as the headless runner does, one step at a time; screenshots land in `shots`.
async function playScript(page, text, shots, fps = 60) {
  const dt = Math.fround(1 / fps);
  const lines = text.split("\n");
  for (let i = 0; i < lines.length; ++i) {
    const line = lines[i].replace(/#.*/, "").trim();
    if (!line) continue;
    const w = line.split(/\s+/);
    await page.eval(`bt.say(${JSON.stringify(`step ${i + 1}: ${line}`)})`);
    const n = (k) => Number(w[k]);
    switch (w[0]) {
      case "wait": await page.eval(`bt.wait(${n(1)})`); break;
      case "tap": await tapAt(page, n(1), n(2)); break;
      case "press": await page.touch("touchStart", n(1), n(2)); await page.eval("bt.frames(1)"); break;
      case "move": await page.touch("touchMove", n(1), n(2)); await page.eval("bt.frames(1)"); break;
      case "release": await page.touch("touchEnd", 0, 0); await page.eval("bt.frames(1)"); break;
      case "drag": {
        const [x1, y1, x2, y2, s] = [n(1), n(2), n(3), n(4), n(5)];
        await page.touch("touchStart", x1, y1);
        await page.eval("bt.frames(1)");
        const steps = Math.max(1, Math.floor(s / dt));
        for (let k = 1; k <= steps; ++k) {
          const t = k / steps;
          await page.touch("touchMove", x1 + (x2 - x1) * t, y1 + (y2 - y1) * t);
          await page.eval("bt.frames(1)");
        }
        await page.touch("touchEnd", x2, y2);
        await page.eval("bt.frames(1)");
        break;
      }
      case "back": await page.key("Escape", "Escape", 27); await page.eval("bt.frames(1)"); break;
      case "until": {
        const rc = await page.eval(`bt.untilScene(${JSON.stringify(w[2])}, ${n(4)})`);
        if (rc !== 0) throw new Error(`line ${i + 1}: scene ${w[2]} not loaded within ${w[4]} s`);
        break;
      }
      case "tap-object": await tapObject(page, w[1]); break;
      case "screenshot": {
        const url = await page.eval("bt.screenshot()");
        writeFileSync(join(shots, `${w[1]}.png`), Buffer.from(url.split(",")[1], "base64"));
        break;
      }
      case "quit": return;
      default: throw new Error(`line ${i + 1}: unknown step ${w[0]}`);
    }
  }
  await page.eval(`bt.say("script done")`);
}

// Transcript lines that must agree: scene loads, messages, log lines, ad events, links (with their times).
const comparable = (lines) => lines.filter((l) => /^\[\s*[0-9.]+\] (scene loaded:|message:|log:|ad:|link )/.test(l));

// Mean absolute difference per channel (0..255) of two PNG files, computed by the browser's own decoder.
async function pictureDifference(page, a, b) {
  const da = "data:image/png;base64," + readFileSync(a).toString("base64");
  const db = "data:image/png;base64," + readFileSync(b).toString("base64");
  return page.eval(`(async () => {
    const load = async (src) => { const i = new Image(); i.src = src; await i.decode(); return i; };
    const [ia, ib] = await Promise.all([load(${JSON.stringify(da)}), load(${JSON.stringify(db)})]);
    if (ia.width !== ib.width || ia.height !== ib.height) return { size: [ia.width, ia.height, ib.width, ib.height] };
    const px = (i) => { const c = document.createElement("canvas"); c.width = i.width; c.height = i.height;
      const g = c.getContext("2d"); g.drawImage(i, 0, 0); return g.getImageData(0, 0, i.width, i.height).data; };
    const pa = px(ia), pb = px(ib), sum = [0, 0, 0];
    for (let k = 0; k < pa.length; k += 4) for (let c = 0; c < 3; ++c) sum[c] += Math.abs(pa[k + c] - pb[k + c]);
    const n = pa.length / 4;
    return { mad: sum.map((s) => s / n) };
  })()`);
}

// ---- The tests.
const tests = [];
const test = (name, fn) => tests.push({ name, fn });
const figures = {};

test("evening", async ({ browser, server }) => {
  // The desktop's headless evening for the same seed and screen: its transcript and its pictures.
  const desk = join(out, "desktop");
  mkdirSync(desk, { recursive: true });
  const r = spawnSync(bedtime, ["--headless", "--script", scriptFile, "--screen", `${W}x${H}`, "--seed", String(SEED),
    "--screenshots", desk, "--prefs", join(desk, "prefs.txt"), "--res", resDir], { encoding: "utf8", env: { ...process.env, ASAN_OPTIONS: "detect_leaks=0" }, maxBuffer: 1 << 26 });
  if (r.status !== 0) throw new Error(`desktop evening failed (${r.status}): ${r.stderr.slice(-2000)}`);
  const deskLines = r.stdout.split("\n");
  writeFileSync(join(out, "desktop_transcript.txt"), r.stdout);

  const shots = join(out, "browser");
  mkdirSync(shots, { recursive: true });
  const t0 = Date.now();
  const page = await openGame(browser, server.url);
  await playScript(page, readFileSync(scriptFile, "utf8"), shots);
  const wall = (Date.now() - t0) / 1000;
  const webLines = page.console.filter((l) => l.startsWith("["));
  writeFileSync(join(out, "browser_transcript.txt"), page.console.join("\n") + "\n");
  figures.evening = { wallSeconds: wall, ...(await page.eval("bt.figures()")) };

  const scenes = webLines.filter((l) => l.includes("scene loaded:"));
  if (!scenes.length || !scenes[scenes.length - 1].endsWith("scene loaded: Main")) throw new Error(`did not end in the lobby: ${scenes.slice(-1)}`);
  const a = comparable(deskLines), b = comparable(webLines);
  for (let k = 0; k < Math.max(a.length, b.length); ++k)
    if (a[k] !== b[k]) throw new Error(`transcripts part at line ${k + 1} of ${a.length}/${b.length}:\n  desktop: ${a[k]}\n  browser: ${b[k]}`);

  const names = readFileSync(scriptFile, "utf8").split("\n").map((l) => /^\s*screenshot\s+(\S+)/.exec(l)).filter(Boolean).map((m) => m[1]);
  const diffs = {};
  for (const name of names) {
    const d = await pictureDifference(page, join(desk, `${name}.png`), join(shots, `${name}.png`));
    if (!d.mad) throw new Error(`${name}: sizes differ ${d.size}`);
    diffs[name] = d.mad.map((v) => Number(v.toFixed(2)));
  }
  figures.pictures = diffs;
  const bad = Object.entries(diffs).filter(([, m]) => m.some((v) => v >= 8));
  if (bad.length) throw new Error(`pictures differ from the desktop's (mean abs diff per channel, of 255): ${JSON.stringify(Object.fromEntries(bad))}`);
});


// ---- The page's own promises, on pages of their own.
const lobby = async (browser, server, init) => {
  const page = await browser.newPage({ width: W, height: H });
  if (init) await page.send("Page.addScriptToEvaluateOnNewDocument", { source: init });
  await openGame(browser, server.url, { scene: "Main", reload: page });
  await page.eval("bt.wait(3)");
  return page;
};
const gateOpen = async (page) => (await page.eval(`bt.locate("Key1")`)) !== null;
const openGate = async (page) => {
  await tapObject(page, "PromoButton");
  await page.eval("bt.wait(1.5)");
  await tapObject(page, "RowSpotka");
  await page.eval("bt.wait(0.5)");
  if (!(await gateOpen(page))) throw new Error("the gate did not open");
};
// The gate's problem as its pictures show it (the digits "num_03"... of the two numbers), and its answer.
const answerOf = async (page) => {
  const digit = async (name) => /([0-9])$/.exec((await page.eval(`bt.image(${JSON.stringify(name)})`)).sprite)[1];
  const number = async (names) => Number((await Promise.all(names.map(digit))).join(""));
  return (await number(["Num0", "Num0_1", "Num0_2"])) + (await number(["Num1", "Num1_1"]));
};
const enter = async (page, n) => {
  for (const d of String(n)) {
    await tapObject(page, `Key${d}`);
    await page.eval("bt.wait(0.1)");
  }
};

test("settings are kept over a reload", async ({ browser, server }) => {
  const page = await lobby(browser, server);
  await tapObject(page, "SettingButton");
  await page.eval("bt.wait(1)");
  const on = (await page.eval(`bt.image("MuteIcon")`)).alpha;
  await tapObject(page, "Mute");
  await page.eval("bt.wait(0.5)");
  const off = (await page.eval(`bt.image("MuteIcon")`)).alpha;
  const stored = await page.eval(`localStorage.getItem("BGM")`);
  if (stored !== "0" || off === on) throw new Error(`music off was not kept: BGM=${stored}, icon ${on} -> ${off}`);
  await openGame(browser, server.url, { scene: "Main", reload: page });
  await page.eval("bt.wait(3)");
  await tapObject(page, "SettingButton");
  await page.eval("bt.wait(1)");
  const after = (await page.eval(`bt.image("MuteIcon")`)).alpha;
  if (after !== off || (await page.eval(`localStorage.getItem("BGM")`)) !== "0") throw new Error(`after the reload the music shows ${after}, not ${off}`);
});

test("the back key closes the gate and never leaves the page", async ({ browser, server }) => {
  const page = await lobby(browser, server);
  await openGate(page);
  await page.key("Escape", "Escape", 27);
  await page.eval("bt.wait(0.5)");
  if (await gateOpen(page)) throw new Error("Escape left the gate open");
  // Leaving the panel shows a test interstitial, which closes itself in the test mode.
  await page.eval("bt.wait(4)");
  // The browser's own back button (Android's back key goes back in the history too).
  await openGate(page);
  const before = await page.send("Page.getNavigationHistory");
  await page.send("Page.navigateToHistoryEntry", { entryId: before.entries[before.currentIndex - 1].id });
  await page.eval("bt.wait(0.5)");
  if (await gateOpen(page)) throw new Error("the browser's back button left the gate open");
  const url = await page.eval("location.href");
  if (!url.includes("?test") || (await page.eval("bt.scene()")) !== "Main") throw new Error(`back left the game: ${url}`);
  if (page.console.filter((l) => l === "page: started").length !== 1) throw new Error("back reloaded the page");
});

test("a link opens only after a right answer at the gate", async ({ browser, server }) => {
  // The new tab is recorded, not opened: nothing leaves this machine.
  const page = await lobby(browser, server, "window.btOpened = []; window.open = function (u) { window.btOpened.push(u); return {}; };");
  await openGate(page);
  const answer = await answerOf(page);
  await enter(page, answer % 10 === 9 ? answer - 1 : answer + 1);
  await page.eval("bt.wait(1.5)");
  if ((await page.eval("btOpened.length")) !== 0) throw new Error("a wrong answer opened a link");
  if (!(await gateOpen(page))) throw new Error("the gate closed on a wrong answer");
  // A wrong answer rests the keypad for a while.
  await page.eval("bt.wait(3)");
  await enter(page, await answerOf(page));
  await page.eval("bt.wait(1.5)");
  const opened = await page.eval("btOpened");
  if (opened.length !== 1 || !/^https:\/\/[a-z0-9.-]+\//.test(opened[0])) throw new Error(`links opened: ${JSON.stringify(opened)}`);
  if (!page.console.some((l) => l.includes("link opened: " + opened[0]))) throw new Error("the transcript does not show the link");
  if (await gateOpen(page)) throw new Error("the gate stayed open after the right answer");
});

test("sound starts with the first touch, the page pauses when hidden, and fills a phone's screen", async ({ browser, server }) => {
  // A phone held sideways: 812x375 page pixels at a device pixel ratio of 3.
  const page = await browser.newPage({ width: 812, height: 375, deviceScaleFactor: 3, mobile: true });
  await page.goto(server.url);
  await page.waitForConsole(/^page: first frame/, 60000);
  const size = await page.eval("[canvas.width, canvas.height, window.btAudio === undefined]");
  if (size[0] !== 2436 || size[1] !== 1125) throw new Error(`the canvas is ${size[0]}x${size[1]}, not 2436x1125`);
  if (!size[2]) throw new Error("sound started before a touch");
  await page.touch("touchStart", 400, 200);
  await page.touch("touchEnd", 400, 200);
  // The first sound of the evening is the switch from day to night.
  const tapReal = async (name) => {
    const p = await page.eval(`(() => { const M = Module, q = M._malloc(8);
      const ok = M.ccall("bt_test_locate", "number", ["string", "number"], [${JSON.stringify(name)}, q]);
      const r = canvas.getBoundingClientRect(), x = M.HEAPF32[q >> 2], y = M.HEAPF32[(q >> 2) + 1];
      M._free(q);
      return ok ? [x * r.width / canvas.width, (canvas.height - y) * r.height / canvas.height] : null; })()`);
    if (!p) throw new Error(`no ${name} on screen`);
    await page.touch("touchStart", p[0], p[1]);
    await page.touch("touchEnd", p[0], p[1]);
  };
  await page.waitForConsole(/scene loaded: Home/, 30000);
  await page.eval("new Promise((r) => setTimeout(r, 1500))");
  await tapReal("SkipButton");
  await page.eval("new Promise((r) => setTimeout(r, 1500))");
  await tapReal("SwitchOff");
  await page.eval("new Promise((r) => setTimeout(r, 2500))");
  const sound = await page.eval("[btAudio.state, window.btSoundPeak || 0]");
  if (sound[0] !== "running" || !(sound[1] > 0.01)) throw new Error(`no sound after the first touch: ${sound}`);
  // Hidden: no more frames and the sound suspended; shown: both come back.
  const frames = () => page.eval("JSON.parse(Module.UTF8ToString(Module._bt_figures())).update.frames");
  await page.eval(`Object.defineProperty(document, "visibilityState", { value: "hidden", configurable: true });
    document.dispatchEvent(new Event("visibilitychange"))`);
  await page.eval("new Promise((r) => setTimeout(r, 300))");
  const f0 = await frames();
  await page.eval("new Promise((r) => setTimeout(r, 1000))");
  const f1 = await frames();
  const hidden = await page.eval("btAudio.state");
  if (f1 !== f0 || hidden !== "suspended") throw new Error(`hidden: ${f1 - f0} frames ran, sound ${hidden}`);
  await page.eval(`Object.defineProperty(document, "visibilityState", { value: "visible", configurable: true });
    document.dispatchEvent(new Event("visibilitychange"))`);
  await page.eval("new Promise((r) => setTimeout(r, 1000))");
  const f2 = await frames();
  if (!(f2 > f1 + 10) || (await page.eval("btAudio.state")) !== "running") throw new Error(`shown again: ${f2 - f1} frames`);
  await page.send("Page.close");
});

// The first part of the evening on a phone and a tablet, and the parental gate there: page pixels scaled by the
// device pixel ratio, touches mapped back, and pictures like the desktop's at that screen size.
test("the lobby and its gate on a phone and a tablet look as on the desktop", async ({ browser, server }) => {
  const text = readFileSync(scriptFile, "utf8");
  // Then the parental gate: a problem, and the keypad resting after a wrong answer ("666" never is right).
  const gate = ["tap-object PromoButton", "wait 1.5", "tap-object RowSpotka", "wait 0.5", "screenshot gate_problem",
    "tap-object Key6", "tap-object Key6", "tap-object Key6", "wait 2", "screenshot gate_resting"];
  const part = text.slice(0, text.indexOf("screenshot lobby") + "screenshot lobby".length) + "\n" + gate.join("\n") + "\n";
  const partFile = join(out, "evening_to_lobby.txt");
  writeFileSync(partFile, part);
  for (const d of [{ w: 2436, h: 1125, css: [812, 375], dpr: 3 }, { w: 2048, h: 1536, css: [1024, 768], dpr: 2 }]) {
    const desk = join(out, `desktop-${d.w}x${d.h}`), shots = join(out, `browser-${d.w}x${d.h}`);
    mkdirSync(desk, { recursive: true });
    mkdirSync(shots, { recursive: true });
    const r = spawnSync(bedtime, ["--headless", "--script", partFile, "--screen", `${d.w}x${d.h}`, "--seed", String(SEED),
      "--screenshots", desk, "--prefs", join(desk, "prefs.txt"), "--res", resDir], { encoding: "utf8", env: { ...process.env, ASAN_OPTIONS: "detect_leaks=0" }, maxBuffer: 1 << 26 });
    if (r.status !== 0) throw new Error(`desktop at ${d.w}x${d.h} failed: ${r.stderr.slice(-1000)}`);
    const page = await browser.newPage({ width: d.css[0], height: d.css[1], deviceScaleFactor: d.dpr, mobile: true });
    await openGame(browser, server.url, { w: d.w, h: d.h, reload: page });
    // Script coordinates are screen pixels; touches are page pixels.
    const scaled = part.replace(/^(\s*drag)\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+)/gm, (m, k, a, b, c, e) => `${k} ${a / d.dpr} ${b / d.dpr} ${c / d.dpr} ${e / d.dpr}`);
    await playScript(page, scaled, shots);
    const a = comparable(r.stdout.split("\n")), b = comparable(page.console);
    if (a.join("\n") !== b.join("\n")) throw new Error(`${d.w}x${d.h}: transcripts differ`);
    for (const name of ["splash", "home_day", "lobby", "gate_problem", "gate_resting"]) {
      const diff = await pictureDifference(page, join(desk, `${name}.png`), join(shots, `${name}.png`));
      if (!diff.mad || diff.mad.some((v) => v >= 8)) throw new Error(`${d.w}x${d.h} ${name}: ${JSON.stringify(diff)}`);
      figures[`pictures_${d.w}x${d.h}_${name}`] = diff.mad.map((v) => Number(v.toFixed(2)));
    }
    await page.send("Page.close");
  }
});

test("the page plays offline on its second visit", async ({ browser }) => {
  const own = await serve(webDir);  // an origin of its own, so the offline copy is this test's
  const page = await browser.newPage({ width: 1280, height: 720 });
  try {
    await page.goto(own.url);
    await page.waitForConsole(/^page: started/, 60000);
    await page.eval(`(async () => { await navigator.serviceWorker.ready;
      for (let i = 0; i < 200 && !(await caches.keys()).some((k) => k.startsWith("bedtime-")); ++i) await new Promise((r) => setTimeout(r, 100)); })()`);
    // Installing stores every file before the worker becomes active.
    await page.eval(`new Promise((r) => { const c = () => navigator.serviceWorker.controller ? r() : setTimeout(c, 100); c(); })`).catch(() => {});
  } finally {
    await own.stop();
  }
  page.console.length = 0;
  await page.goto(own.url);
  await page.waitForConsole(/^page: (started|problem)/, 60000);
  const problem = page.console.find((l) => l.startsWith("page: problem"));
  if (problem) throw new Error(`offline: ${problem}`);
});

test("bad input gets a message in plain words and keeps the settings", async ({ browser }) => {
  const rows = [
    { what: "store missing", change: (d) => rmSync(join(d, "store.bin")), want: /could not be loaded.*store\.bin: 404/ },
    { what: "store damaged", change: (d) => { const f = join(d, "store.bin"); const b = readFileSync(f); b[b.length >> 1] ^= 0xff; writeFileSync(f, b); }, want: /could not be loaded.*damaged/ },
    { what: "store cut short", change: (d) => { const f = join(d, "store.bin"); writeFileSync(f, readFileSync(f).subarray(0, 1000)); }, want: /could not be loaded.*1000 bytes/ },
    { what: "table of contents garbage", change: (d) => writeFileSync(join(d, "store.json"), "<html>"), want: /could not be loaded/ },
    { what: "game code missing", change: (d) => rmSync(join(d, "bedtime.wasm")), want: /stopped unexpectedly|could not be loaded/ },
  ];
  const dir = mkdtempSync(join(tmpdir(), "bt-web-bad-"));
  try {
    for (const r of rows) {
      rmSync(dir, { recursive: true, force: true });
      cpSync(webDir, dir, { recursive: true });
      rmSync(join(dir, "sw.js"));  // no offline copy to fall back on
      r.change(dir);
      const own = await serve(dir);
      const page = await browser.newPage({ width: 1280, height: 720 });
      try {
        await page.goto(own.url + "index.html");
        await page.waitForConsole(/^page: (started|problem)/, 60000);
        await page.eval(`localStorage.setItem("BGM", "0")`);
        page.console.length = 0;
        await page.goto(own.url + "index.html");
        const line = await page.waitForConsole(/^page: (started|problem)/, 60000);
        if (!r.want.test(line)) throw new Error(`${r.what}: ${line}`);
        const shown = await page.eval(`document.getElementById("problem").style.display + " " + document.getElementById("problem-text").textContent`);
        if (!shown.startsWith("flex ") || shown.length < 40) throw new Error(`${r.what}: no message on the page (${shown})`);
        if ((await page.eval(`localStorage.getItem("BGM")`)) !== "0") throw new Error(`${r.what}: the stored settings were lost`);
      } finally {
        await page.send("Page.close").catch(() => {});
        await own.stop();
      }
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
  // A browser without WebGL, and one that refuses storage: a message, and a game that runs on its defaults.
  const server = await serve(webDir);
  const noGl = await Browser.launch({ width: 1280, height: 720, extraArgs: ["--disable-3d-apis"] });
  try {
    const page = await noGl.newPage({ width: 1280, height: 720 });
    await page.goto(server.url + "index.html");
    const line = await page.waitForConsole(/^page: (started|problem)/, 60000);
    if (!/WebGL/.test(line)) throw new Error(`no WebGL: ${line}`);
  } finally {
    await noGl.close();
  }
  try {
    const page = await browser.newPage({ width: 1280, height: 720 });
    await page.send("Page.addScriptToEvaluateOnNewDocument", {
      source: `Object.defineProperty(window, "localStorage", { get() { throw new DOMException("denied", "SecurityError"); } });` });
    await page.goto(server.url + "index.html?test&scene=Main");
    const line = await page.waitForConsole(/^page: (started|problem)/, 60000);
    if (line !== "page: started") throw new Error(`no storage: ${line}`);
    const note = await page.eval(`document.getElementById("note").textContent`);
    if (!/settings/.test(note)) throw new Error(`no storage: no note (${note})`);
    await page.eval("bt.wait(1)");
    if (!page.console.some((l) => /log: prefs: localStorage: cannot be read; using defaults/.test(l))) throw new Error("no storage: not reported in the log");
  } finally {
    await server.stop();
  }
});


async function main() {
  const server = await serve(webDir);
  const browser = await Browser.launch({ width: W, height: H });
  let passed = 0, failed = 0;
  try {
    for (const t of tests) {
      if (opt.only && !opt.only.split(",").some((o) => t.name.includes(o))) continue;
      const started = Date.now();
      try {
        await t.fn({ browser, server });
        ++passed;
        console.log(`ok - ${t.name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
      } catch (e) {
        ++failed;
        console.log(`not ok - ${t.name}: ${e.message}`);
      }
    }
  } finally {
    await browser.close();
    await server.stop();
  }
  writeFileSync(join(out, "figures.json"), JSON.stringify(figures, null, 1));
  console.log(`figures: ${JSON.stringify(figures)}`);
  console.log(`web: ${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}
main();
