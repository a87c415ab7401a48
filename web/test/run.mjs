// The game in a real browser: headless Chromium plays the headless evening through its own touch events and
// checks the transcript and the pictures against the desktop's, then the page's own promises (settings kept
// over a reload, the back key, links only after the gate, offline, plain-words messages for bad input).
// node run.mjs --bedtime PATH --res DIR --web DIR [--out DIR] [--only NAME] [--sw-template FILE (the worker of
// the versions the offline tests deploy, to measure an older page)]
import { spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { get } from "node:http";
import { gunzipSync } from "node:zlib";
import { cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { Browser } from "./cdp.mjs";
import { host, serve } from "./server.mjs";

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

// Mean absolute difference per channel (0..255) of two PNG files, computed by the browser's own decoder; the
// top `skipTop` rows left out.
async function pictureDifference(page, a, b, skipTop = 0) {
  const da = "data:image/png;base64," + readFileSync(a).toString("base64");
  const db = "data:image/png;base64," + readFileSync(b).toString("base64");
  return page.eval(`(async () => {
    const load = async (src) => { const i = new Image(); i.src = src; await i.decode(); return i; };
    const [ia, ib] = await Promise.all([load(${JSON.stringify(da)}), load(${JSON.stringify(db)})]);
    if (ia.width !== ib.width || ia.height !== ib.height) return { size: [ia.width, ia.height, ib.width, ib.height] };
    const px = (i) => { const c = document.createElement("canvas"); c.width = i.width; c.height = i.height;
      const g = c.getContext("2d"); g.drawImage(i, 0, 0); return g.getImageData(0, 0, i.width, i.height).data; };
    const pa = px(ia), pb = px(ib), sum = [0, 0, 0];
    for (let k = 4 * ia.width * ${skipTop}; k < pa.length; k += 4) for (let c = 0; c < 3; ++c) sum[c] += Math.abs(pa[k + c] - pb[k + c]);
    const n = pa.length / 4 - ia.width * ${skipTop};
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
  // Persistent storage is asked for once a setting changes, and only once.
  const page = await lobby(browser, server, `window.btPersistAsked = 0;
    if (navigator.storage) navigator.storage.persist = () => { window.btPersistAsked++; return Promise.resolve(true); };`);
  if ((await page.eval("btPersistAsked")) !== 0) throw new Error("persistent storage asked for before any setting changed");
  await tapObject(page, "SettingButton");
  await page.eval("bt.wait(1)");
  const on = (await page.eval(`bt.image("MuteIcon")`)).alpha;
  await tapObject(page, "Mute");
  await page.eval("bt.wait(0.5)");
  const off = (await page.eval(`bt.image("MuteIcon")`)).alpha;
  const stored = await page.eval(`localStorage.getItem("BGM")`);
  if (stored !== "0" || off === on) throw new Error(`music off was not kept: BGM=${stored}, icon ${on} -> ${off}`);
  // Sound effects off and on again (later pages of this origin keep their sound).
  for (let k = 0; k < 2; ++k) {
    await tapObject(page, "Sfx");
    await page.eval("bt.wait(0.5)");
  }
  if ((await page.eval("btPersistAsked")) !== 1) throw new Error(`persistent storage asked for ${await page.eval("btPersistAsked")} times after three changes`);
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
  // Shown again: frames come back, however slowly a busy machine draws them.
  const f2 = await page.eval(`(async () => { const frames = () => JSON.parse(Module.UTF8ToString(Module._bt_figures())).update.frames;
    for (const end = Date.now() + 30000; Date.now() < end && frames() <= ${f1} + 10;) await new Promise((r) => setTimeout(r, 50));
    return frames(); })()`);
  if (!(f2 > f1 + 10) || (await page.eval("btAudio.state")) !== "running") throw new Error(`shown again: ${f2 - f1} frames within 30 s, sound ${await page.eval("btAudio.state")}`);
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
  // The desktop knows no page pixels: the page's banner is sized in them, and its panels grow to finger size
  // and keep clear of the banner, so the pictures are compared below the taller of the two banners and the gate
  // by its transcript only; the panels are measured by the target-size tests.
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
    const steps = (dp) => (dp <= 400 ? 32 : dp <= 720 ? 50 : 90);
    const deskDensity = Math.max(1, Math.min(d.w, d.h) / 360);
    const band = Math.ceil(Math.max(steps(d.h / deskDensity) * deskDensity, steps(d.h / d.dpr) * d.dpr));
    for (const name of ["splash", "home_day", "lobby"]) {
      const diff = await pictureDifference(page, join(desk, `${name}.png`), join(shots, `${name}.png`), band);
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

// The offline copy heals: a new version whose store arrives cut short is not stored, the old one goes on
// playing, and once the server has the whole file a plain reload plays the new version.
test("a new version cut short leaves the old one playing, and a plain reload heals once the server is right", async ({ browser }) => {
  const dir = mkdtempSync(join(tmpdir(), "bt-web-heal-"));
  cpSync(webDir, dir, { recursive: true });
  const own = await serve(dir);
  const page = await browser.newPage({ width: 1280, height: 720 });
  const sequence = [];
  const visit = async (label, how) => {
    page.console.length = 0;
    if (how === "reload") await page.send("Page.reload", { ignoreCache: false });
    else await page.goto(own.url);
    const line = await page.waitForConsole(/^page: (started|problem)/, 60000);
    const version = await page.eval(`(document.querySelector('meta[name="bedtime-version"]') || { content: "1" }).content`);
    // What is stored once the browser's own look for a new version (on every visit) has come to an end.
    await page.eval(`(async () => { const reg = await navigator.serviceWorker.getRegistration();
      for (const end = Date.now() + 30000; reg && reg.installing && Date.now() < end;) await new Promise((r) => setTimeout(r, 100)); })()`);
    const stored = (await page.eval("caches.keys()")).filter((k) => k.startsWith("bedtime-"));
    sequence.push(`${label}: ${line.slice(6)}, version ${version}, stored ${stored.length === 1 ? stored[0] : JSON.stringify(stored)}`);
    return { line, version, stored };
  };
  try {
    await visit("first visit");
    await page.eval(`new Promise((r) => { const end = Date.now() + 30000; const c = async () =>
      navigator.serviceWorker.controller && (await caches.keys()).some((k) => k.startsWith("bedtime-")) || Date.now() > end ? r() : setTimeout(c, 100); c(); })`);
    const first = await visit("second visit, from the stored copy", "reload");
    // A new version: its page marked, its worker made from its whole files; the server then has its store
    // cut short (as a broken upload or a proxy leaves it).
    // Its store differs by one blank in the configuration (a space become a line break), so it is new too.
    const good = Buffer.from(readFileSync(join(dir, "store.bin")));
    const toc = JSON.parse(readFileSync(join(dir, "store.json"), "utf8"));
    const [, at, length] = toc.files.find((f) => f[0] === "config/game.json");
    const blank = good.subarray(at, at + length).indexOf(0x20);
    if (blank < 0) throw new Error("no blank in the configuration");
    good[at + blank] = 0x0a;
    toc.sha256 = createHash("sha256").update(good).digest("hex");
    writeFileSync(join(dir, "store.json"), JSON.stringify(toc));
    writeFileSync(join(dir, "store.bin"), good);
    writeFileSync(join(dir, "index.html"), readFileSync(join(dir, "index.html"), "utf8").replace("<head>", '<head>\n<meta name="bedtime-version" content="2">'));
    for (const f of ["index.html", "store.bin", "store.json", "sw.js"]) rmSync(join(dir, f + ".gz"), { force: true });
    const files = JSON.parse(/var FILES = (\[.*\]);/.exec(readFileSync(join(dir, "sw.js"), "utf8"))[1]).map((f) => f.url);
    const made = spawnSync(process.execPath, [join(root, "web/tools/make_sw.mjs"), join(root, "web/sw.js"), dir, ...files], { encoding: "utf8" });
    if (made.status !== 0) throw new Error(`make_sw: ${made.stderr}`);
    writeFileSync(join(dir, "store.bin"), good.subarray(0, good.length >> 1));
    const cut = await visit("new version on the server, its store cut short: plain reload", "reload");
    const again = await visit("plain reload again", "reload");
    for (const v of [cut, again]) {
      if (v.line !== "page: started" || v.version !== "1") throw new Error(`with the new store cut short: ${sequence.join("; ")}`);
      // The new version's part may stay for its next try; the working copy stays whole and serves.
      if (!v.stored.includes(first.stored[0]) || (await page.eval(settled)) !== first.stored[0]) throw new Error(`the working copy was not kept: ${sequence.join("; ")}`);
    }
    writeFileSync(join(dir, "store.bin"), good);
    const healed = await visit("server repaired: plain reload", "reload");
    if (healed.line !== "page: started" || healed.version !== "2" || healed.stored.length !== 1 || healed.stored[0] === first.stored[0])
      throw new Error(`after the repair: ${sequence.join("; ")}`);
    // A stored file damaged on the device is fetched again rather than served.
    await page.eval(`(async () => { const c = await caches.open(${JSON.stringify(healed.stored[0])});
      await c.put("store.bin", new Response(new Uint8Array(1000), { headers: { "Content-Type": "application/octet-stream" } })); })()`);
    const repaired = await visit("stored store.bin damaged: plain reload", "reload");
    if (repaired.line !== "page: started") throw new Error(`with a damaged stored file: ${sequence.join("; ")}`);
    const size = await page.eval(`caches.open(${JSON.stringify(healed.stored[0])}).then((c) => c.match("store.bin")).then((r) => r.arrayBuffer()).then((b) => b.byteLength)`);
    if (size !== good.length) throw new Error(`the damaged stored file was kept (${size} bytes)`);
    figures.offlineRepair = sequence;
  } finally {
    await page.send("Page.close").catch(() => {});
    await own.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});

test("bad input gets a message in plain words and keeps the settings", async ({ browser }) => {
  const rows = [
    { what: "store missing", change: (d) => rmSync(join(d, "store.bin")), want: /could not be loaded.*store\.bin: 404/ },
    { what: "store damaged", change: (d) => { const f = join(d, "store.bin"); const b = readFileSync(f); b[b.length >> 1] ^= 0xff; writeFileSync(f, b); }, want: /could not be loaded.*damaged/ },
    { what: "store cut short", change: (d) => { const f = join(d, "store.bin"); writeFileSync(f, readFileSync(f).subarray(0, 1000)); }, want: /could not be loaded.*1000 bytes/ },
    { what: "table of contents garbage", change: (d) => writeFileSync(join(d, "store.json"), "<html>"), want: /could not be loaded/ },
    { what: "game code missing", change: (d) => rmSync(join(d, "bedtime.wasm")), want: /site has a problem.*bedtime\.wasm.*try again later/ },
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


// ---- A night on a phone: the page's own clock, slowed or sped up by the test.
// The page's clock and its animation frames belong to the test: `btClock.run(n, ms)` runs n frames `ms` apart
// as fast as the page draws them, so a night takes seconds and a slow device's frame rate is exact. The wake
// lock is the browser's as far as the page can tell, and drops its lock when the page hides, as browsers do.
const virtualNight = `(() => {
  let now = 1000;
  const queue = [];
  performance.now = () => now;
  window.requestAnimationFrame = (cb) => { queue.push(cb); return queue.length; };
  window.cancelAnimationFrame = () => {};
  window.btClock = {
    now: () => now,
    run: async (n, ms) => {
      for (let i = 0; i < n; ++i) {
        now += ms;
        for (const cb of queue.splice(0)) cb(now);
        if (i % 8 === 7) await new Promise((r) => setTimeout(r, 0));
      }
    },
  };
  const log = [];
  let active = null;
  window.btWakeLog = log;
  // The game time of each entry too, read from the game itself as it asks.
  const game = () => { try { return JSON.parse(Module.UTF8ToString(Module._bt_figures())).time; } catch (e) { return null; } };
  const note = (what) => log.push([what, now, game()]);
  const wakeLock = {
    request(type) {
      note("request");
      if (document.visibilityState !== "visible") return Promise.reject(new DOMException("hidden", "NotAllowedError"));
      const lock = new EventTarget();
      lock.type = type;
      lock.released = false;
      lock.release = () => {
        if (!lock.released) { lock.released = true; if (active === lock) active = null; note("release"); lock.dispatchEvent(new Event("release")); }
        return Promise.resolve();
      };
      active = lock;
      return Promise.resolve(lock);
    },
  };
  Object.defineProperty(navigator, "wakeLock", { value: wakeLock, configurable: true });
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState !== "hidden" || !active) return;
    const lock = active;
    active = null;
    lock.released = true;
    note("dropped");
    lock.dispatchEvent(new Event("release"));
  });
})();`;

// The game's own state in a real visit (no test mode): its scene, its game time, an object's centre.
const gameScene = (page) => page.eval("Module.UTF8ToString(Module._bt_test_scene())");
const gameTime = (page) => page.eval("JSON.parse(Module.UTF8ToString(Module._bt_figures())).time");
async function realCentre(page, name) {
  return page.eval(`(() => { const M = Module, q = M._malloc(8);
    const ok = M.ccall("bt_test_locate", "number", ["string", "number"], [${JSON.stringify(name)}, q]);
    const r = canvas.getBoundingClientRect(), x = M.HEAPF32[q >> 2], y = M.HEAPF32[(q >> 2) + 1];
    M._free(q);
    return ok ? [r.left + x * r.width / canvas.width, r.top + (canvas.height - y) * r.height / canvas.height] : null; })()`);
}
async function nightPage(browser, server, { w = 844, h = 390, dpr = 2, timer } = {}) {
  const page = await browser.newPage({ width: w, height: h, deviceScaleFactor: dpr, mobile: true });
  await page.send("Page.addScriptToEvaluateOnNewDocument", { source: virtualNight });
  await page.goto(server.url + "index.html");
  await page.waitForConsole(/^page: (started|problem)/, 60000);
  const problem = page.console.find((l) => l.startsWith("page: problem"));
  if (problem) throw new Error(problem);
  if (timer !== undefined) await page.eval(`localStorage.setItem("SLEEPTIMER", "${timer}")`);
  return page;
}
// Runs frames `ms` apart until the game shows `scene` (at most `seconds` of the page's clock).
async function runUntilScene(page, scene, ms, seconds) {
  for (let t = 0; t < seconds * 1000; t += 40 * ms) {
    if ((await gameScene(page)) === scene) return;
    await page.eval(`btClock.run(40, ${ms})`);
  }
  throw new Error(`no scene ${scene} within ${seconds} s of the page's clock (in ${await gameScene(page)})`);
}
async function tapReal(page, name, ms) {
  const p = await realCentre(page, name);
  if (!p) throw new Error(`no ${name} on screen`);
  await page.touch("touchStart", p[0], p[1]);
  await page.eval(`btClock.run(2, ${ms})`);
  await page.touch("touchEnd", p[0], p[1]);
  await page.eval(`btClock.run(2, ${ms})`);
}
// From the splash to the bedtime room, as a child gets there.
async function toTheRoom(page, ms) {
  await runUntilScene(page, "Home", ms, 20);
  await page.eval(`btClock.run(${Math.ceil(1500 / ms)}, ${ms})`);
  await tapReal(page, "SkipButton", ms);
  await page.eval(`btClock.run(${Math.ceil(1500 / ms)}, ${ms})`);
  await tapReal(page, "SwitchOff", ms);
  await runUntilScene(page, "Main", ms, 30);
  await page.eval(`btClock.run(${Math.ceil(3000 / ms)}, ${ms})`);
  await tapReal(page, "PlayButton", ms);
  await runUntilScene(page, "Play", ms, 20);
}
const setVisible = (page, visible) => page.eval(`Object.defineProperty(document, "visibilityState", { value: "${visible ? "visible" : "hidden"}", configurable: true });
  document.dispatchEvent(new Event("visibilitychange"))`);

test("the screen stays on through a night at 8 frames a second, and the night keeps the clock's time", async ({ browser, server }) => {
  const ms = 125;
  const page = await nightPage(browser, server, { dpr: 3, timer: 1 });
  const wake = async () => (await page.eval("btWakeLog")).map(([what, at]) => `${what}@${((at - 1000) / 1000).toFixed(2)}`);
  await page.eval(`btClock.run(4, ${ms})`);
  if ((await wake()).length !== 1 || !(await page.eval("btWakeLog"))[0][0].startsWith("request")) throw new Error(`at the start: ${await wake()}`);
  await toTheRoom(page, ms);
  const room = { clock: await page.eval("btClock.now()"), game: await gameTime(page) };
  // The parent switches apps for a moment: the browser drops the lock, and it is asked for again when shown.
  await page.eval(`btClock.run(80, ${ms})`);
  await setVisible(page, false);
  await page.eval(`btClock.run(8, ${ms})`);
  await setVisible(page, true);
  await page.eval(`btClock.run(8, ${ms})`);
  const shown = await wake();
  if (shown.length !== 3 || !shown[1].startsWith("dropped") || !shown[2].startsWith("request")) throw new Error(`hidden and shown: ${shown}`);
  if (!page.console.includes("page: wake lock held")) throw new Error("the lock was never held");
  // The night's end lets the screen go: a one-minute timer, then the room fades out over a minute.
  let end = null;
  for (let t = 0; t < 240000 && !end; t += 80 * ms) {
    await page.eval(`btClock.run(80, ${ms})`);
    const log = await page.eval("btWakeLog");
    if (log.length > 3) end = log[3];
  }
  if (!end || end[0] !== "release") throw new Error(`no release at the night's end: ${await wake()}`);
  // The room's time on the clock and in the game, the second it was hidden left out (the game pauses then).
  const log = await page.eval("btWakeLog");
  const hidden = (log[2][1] - log[1][1]) / 1000;
  const wall = (end[1] - room.clock) / 1000 - hidden, game = end[2] - room.game;
  // The drawing buffer gave up density: 8 frames a second is well under 30.
  const density = await page.eval("canvas.width / canvas.getBoundingClientRect().width");
  figures.night8fps = { wakeLock: await wake(), roomToNightEndSeconds: { clock: Number(wall.toFixed(3)), game: Number(game.toFixed(3)), hidden }, density };
  if (!(game > 120 && game < 135)) throw new Error(`the night lasted ${game} s of game time, not a minute's timer, its opening and a minute's fade`);
  if (Math.abs(game - wall) > 0.01 * wall + ms / 1000) throw new Error(`the night ended after ${wall.toFixed(2)} s of the clock but ${game.toFixed(2)} s of game time`);
  if (!(density < 3)) throw new Error(`still drawing at ${density} device pixels per page pixel at 8 frames a second`);
  // Back in the lobby the game keeps the screen on again. After sleep the home button asks for a tap on its sign across the screen.
  await tapReal(page, "MenuButton", ms);
  await page.eval(`btClock.run(${Math.ceil(1000 / ms)}, ${ms})`);
  await tapReal(page, "MenuConfirm", ms);
  await runUntilScene(page, "Main", ms, 20);
  await page.eval(`btClock.run(4, ${ms})`);
  const after = await wake();
  if (after.length !== 5 || !after[4].startsWith("request")) throw new Error(`back in the lobby: ${after}`);
  figures.night8fps.wakeLock = after;
  await page.send("Page.close");
});

test("game time keeps the clock's at 8, 15 and 30 frames a second", async ({ browser, server }) => {
  figures.drift = {};
  for (const fps of [8, 15, 30]) {
    const ms = 1000 / fps;
    const page = await nightPage(browser, server, { dpr: 1 });
    await page.eval(`btClock.run(${fps * 2}, ${ms})`);
    const a = { clock: await page.eval("btClock.now()"), game: await gameTime(page) };
    await page.eval(`btClock.run(${fps * 30}, ${ms})`);
    const b = { clock: await page.eval("btClock.now()"), game: await gameTime(page) };
    const wall = (b.clock - a.clock) / 1000, game = b.game - a.game;
    figures.drift[`${fps}fps`] = { clock: Number(wall.toFixed(3)), game: Number(game.toFixed(3)), percent: Number((100 * (game - wall) / wall).toFixed(3)) };
    await page.send("Page.close");
    if (Math.abs(game - wall) > 0.01 * wall) throw new Error(`${fps} fps: ${game.toFixed(2)} s of game time in ${wall.toFixed(2)} s`);
  }
});

// ---- Every way of holding a device. The test mode's `screen=page` gives the game the size a real visit gets.
const devices = {
  "phone upright": { w: 390, h: 844, dpr: 3 },
  "tablet upright": { w: 1024, h: 1366, dpr: 2 },
  "small phone": { w: 640, h: 360, dpr: 2 },
  "small phone upright": { w: 360, h: 640, dpr: 2 },
  "phone": { w: 844, h: 390, dpr: 3 },
  "tablet": { w: 1366, h: 1024, dpr: 2 },
};
async function devicePage(browser, server, d, scene) {
  const page = await browser.newPage({ width: d.w, height: d.h, deviceScaleFactor: d.dpr, mobile: true });
  await page.goto(server.url + `?test&seed=${SEED}&screen=page&scene=${scene}`);
  await page.waitForConsole(/^page: (started|problem)/, 60000);
  const problem = page.console.find((l) => l.startsWith("page: problem"));
  if (problem) throw new Error(problem);
  await page.eval("bt.wait(3)");
  return page;
}
// Lobby, settings, shop, cross-promotion and gate, each with the buttons it shows: {panel: [buttons]}.
async function everyPanel(page, shots, look = async () => {}) {
  const panels = {};
  const take = async (name) => { panels[name] = await page.eval("bt.buttons()"); await look(name, panels[name]); };
  const shot = async (name) => {
    if (!shots) return;
    writeFileSync(join(shots, `${name}.png`), Buffer.from((await page.eval("bt.screenshot()")).split(",")[1], "base64"));
    // The whole page as the parent sees it: the game and what lies around it.
    await page.eval("new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))");
    const { data } = await page.send("Page.captureScreenshot", { format: "png" });
    writeFileSync(join(shots, `${name}-page.png`), Buffer.from(data, "base64"));
  };
  await take("lobby");
  await shot("lobby");
  await tapObject(page, "PromoButton");
  await page.eval("bt.wait(1.5)");
  await take("promotion");
  await shot("promotion");
  await tapObject(page, "ClosePromo");
  await page.eval("bt.wait(4)");  // leaving the panel shows an interstitial; it closes by itself
  await tapObject(page, "SettingButton");
  await page.eval("bt.wait(1)");
  await take("settings");
  await shot("settings");
  // The letters lead to the shop through the gate.
  await tapObject(page, "Letters");
  await page.eval("bt.wait(0.8)");
  if (!(await gateOpen(page))) throw new Error("the letters did not open the gate");
  await take("gate");
  await shot("gate");
  for (let problem = 0; problem < 2 && (await gateOpen(page)); ++problem) {
    await enter(page, await answerOf(page));
    await page.eval("bt.wait(1.5)");
  }
  if (!(await page.eval(`bt.locate("CloseShop")`))) throw new Error("the right answer did not open the shop");
  await take("shop");
  await shot("shop");
  return panels;
}
const outside = (b, w, h) => b.left < -0.5 || b.top < -0.5 || b.right > w + 0.5 || b.bottom > h + 0.5;

const overlaps = (b, a) => b.left < a.right - 0.5 && a.left < b.right - 0.5 && b.top < a.bottom - 0.5 && a.top < b.bottom - 0.5;
const size = (b) => Math.min(b.right - b.left, b.bottom - b.top);
// The panels a grown-up uses: every control on them takes a finger (48 page pixels both ways) however the
// device is held; the child's lobby and room may stay letterboxed upright. Every button lies on the screen and
// none under the ad banner. Upright, the game fits the screen with a note to turn it, and a panel shows it
// turned a quarter, filling the screen.
const grownUpPanels = ["promotion", "settings", "gate", "shop"];
async function checkPanels(browser, server, name, d, { shots, table } = {}) {
  const bad = [];
  const page = await devicePage(browser, server, d, "Main");
  const upright = d.h > d.w;
  if (upright) {
    const box = await page.eval(`(() => { const r = canvas.getBoundingClientRect(); return [r.left, r.top, r.width, r.height, getComputedStyle(document.getElementById("turn")).display]; })()`);
    if (!(box[2] > box[3]) || box[0] < 0 || box[1] < 0 || box[0] + box[2] > d.w + 0.5 || box[1] + box[3] > d.h + 0.5) bad.push(`the game lies at ${box}`);
    if (box[4] === "none") bad.push("nothing asks to turn the device");
  }
  const seen = {};
  const look = async (panel, buttons) => {
    const ads = await page.eval("bt.adBoxes()");
    if (!buttons.length) bad.push(`${panel}: no buttons`);
    for (const b of buttons) {
      if (outside(b, d.w, d.h)) bad.push(`${panel} ${b.name} off the screen at ${[b.left, b.top, b.right, b.bottom].map(Math.round)}`);
      for (const a of ads) if (overlaps(b, a)) bad.push(`${panel} ${b.name} under the banner (${[a.top, a.bottom].map(Math.round)})`);
      if (grownUpPanels.includes(panel) && size(b) < 47.95) bad.push(`${panel} ${b.name} ${size(b).toFixed(1)}`);
    }
    seen[panel] = Number(Math.min(...buttons.map(size)).toFixed(1));
    if (panel === "promotion") {
      seen.promotionClose = Number(Math.min(...buttons.filter((b) => !/^Row/.test(b.name)).map(size)).toFixed(1));
      const rows = buttons.filter((b) => /^Row/.test(b.name));
      seen.promotionRows = { count: rows.length, least: Number(Math.min(...rows.map(size)).toFixed(1)) };
      if (rows.length !== 16) bad.push(`promotion: ${rows.length} rows take a finger, not 16`);
    }
  };
  const panels = await everyPanel(page, shots, look);
  // Upright, a phone's strip (lower than 360 page pixels) shows a panel turned; a tablet's as it is.
  const strip = (d.w * d.w) / d.h;
  if (upright && (await page.eval("bt.turned()")) !== strip < 360) bad.push(`the shop is ${strip < 360 ? "not " : ""}shown turned`);
  await page.send("Page.close");
  if (table) table[name] = seen;
  return bad.map((b) => `${name} (${d.w}x${d.h}@${d.dpr}): ${b}`);
}

test("every control of the grown-ups' panels takes a finger on every device, upright and sideways", async ({ browser, server }) => {
  figures.targets = {};
  const bad = [];
  for (const [name, d] of Object.entries(devices)) {
    const shots = join(out, `panels-${d.w}x${d.h}`);
    mkdirSync(shots, { recursive: true });
    bad.push(...(await checkPanels(browser, server, name, d, { shots, table: figures.targets })));
  }
  // Sideways, the film's skip and the room's home button are finger-sized too.
  for (const [name, d] of Object.entries(devices).filter(([, d]) => d.w > d.h)) {
    for (const scene of ["Home", "Play"]) {
      const page = await devicePage(browser, server, d, scene);
      for (const b of await page.eval("bt.buttons()"))
        if (/^(SkipButton|MenuButton)$/.test(b.name) && size(b) < 47.95) bad.push(`${name} ${b.name} ${size(b).toFixed(1)}`);
      await page.send("Page.close");
    }
  }
  if (bad.length) throw new Error(`${bad.length} faults: ${bad.join("; ")}`);
});

// The banner is sized in page pixels: at any density of the drawing buffer it covers no button (densities 3
// and 2 are the devices' own above).
test("at densities 1 and 1.5 the upright phone's banner covers no button and its panels take a finger", async ({ browser, server }) => {
  const bad = [];
  figures.densities = {};
  for (const dpr of [1, 1.5]) bad.push(...(await checkPanels(browser, server, `phone upright @${dpr}`, { w: 390, h: 844, dpr }, { table: figures.densities })));
  if (bad.length) throw new Error(`${bad.length} faults: ${bad.join("; ")}`);
});

// A cancelled touch (the browser took it over for a gesture) over a button must not press it.
test("a touch the browser cancels presses nothing", async ({ browser, server }) => {
  const page = await lobby(browser, server);
  const p = await page.eval(`bt.locate("SettingButton")`);
  await page.touch("touchStart", p.x, p.y);
  await page.eval("bt.frames(2)");
  await page.touch("touchCancel", p.x, p.y);
  await page.eval("bt.wait(1)");
  if (await page.eval(`bt.locate("CloseSetting")`)) throw new Error("the cancelled touch opened the settings");
  await tapObject(page, "SettingButton");
  await page.eval("bt.wait(1)");
  if (!(await page.eval(`bt.locate("CloseSetting")`))) throw new Error("a real tap afterwards did not open the settings");
  await page.send("Page.close");
});

test("a test-mode address with a bad value is refused in plain words", async ({ browser, server }) => {
  const rows = [
    ["screen=abc", /screen=abc should be a size/],
    ["screen=1920x1080%0A", /screen=1920x1080\\n should be a size/],
    ["screen=0x0", /screen=0x0 should be a size/],
    ["seed=-1", /seed=-1 should be a whole number/],
    ["fps=abc", /fps=abc should be frames/],
    ["scene=..%2FMain", /scene=\.\.\/Main should be a scene/],
    ["scene=Nope", /scene the game does not have: scene=Nope/],
  ];
  const page = await browser.newPage({ width: 800, height: 450 });
  for (const [query, want] of rows) {
    page.console.length = 0;
    await page.goto(server.url + `?test&${query}`);
    const line = await page.waitForConsole(/^page: (started|problem)/, 60000);
    const shown = await page.eval(`document.getElementById("problem-text").textContent`);
    if (!want.test(line) || /went wrong/.test(line) || !want.test(shown)) throw new Error(`${query}: ${line}`);
  }
  await page.send("Page.close");
});

// Loading: back stays in the page, and a long press gives no menu of the picture.
test("while it loads the page keeps back and long presses to itself", async ({ browser }) => {
  const own = await serve(webDir);
  const page = await browser.newPage({ width: 800, height: 450, mobile: true });
  try {
    // The store never arrives: the page stays on its loading screen.
    await page.send("Fetch.enable", { patterns: [{ urlPattern: "*store.json*" }] });
    await page.goto(own.url + "index.html");
    await page.eval(`new Promise((r) => { const end = Date.now() + 10000;
      const c = () => (history.state && history.state.bedtime) || Date.now() > end ? r() : setTimeout(c, 50); c(); })`);
    const before = await page.send("Page.getNavigationHistory");
    if (before.currentIndex < 1) throw new Error("the page keeps no history entry of its own while loading");
    await page.send("Page.navigateToHistoryEntry", { entryId: before.entries[before.currentIndex - 1].id });
    await page.eval("new Promise((r) => setTimeout(r, 300))");
    const url = await page.eval("location.href");
    if (!url.startsWith(own.url)) throw new Error(`back left the loading page: ${url}`);
    const blocked = await page.eval(`(() => { const img = document.querySelector("#loading img");
      const menu = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
      const drag = new Event("dragstart", { bubbles: true, cancelable: true });
      return [!img.dispatchEvent(menu), !img.dispatchEvent(drag), img.draggable,
              getComputedStyle(document.body).webkitTouchCallout]; })()`);
    if (!blocked[0] || !blocked[1] || blocked[2] !== false) throw new Error(`long press on the loading picture: ${blocked}`);
    // Installed: landscape, and an icon the home screen may cut to its own shape; the big files come compressed.
    const installed = await page.eval(`(async () => {
      const m = await (await fetch("manifest.webmanifest")).json();
      const mask = m.icons.find((i) => i.purpose === "maskable");
      const img = new Image();
      if (mask) { img.src = mask.src; await img.decode(); }
      return [m.orientation, mask ? img.naturalWidth + "x" + img.naturalHeight : "none"];
    })()`);
    if (installed[0] !== "landscape" || installed[1] !== "512x512") throw new Error(`manifest: ${installed}`);
    // As a browser asks for it (the page's own requests may come from the offline copy by now).
    const sent = await new Promise((resolve, reject) => {
      get(own.url + "bedtime.wasm", { headers: { "Accept-Encoding": "gzip, deflate, br" } }, (res) => {
        const parts = [];
        res.on("data", (c) => parts.push(c));
        res.on("end", () => resolve({ encoding: res.headers["content-encoding"], body: Buffer.concat(parts) }));
      }).on("error", reject);
    });
    const wasm = readFileSync(join(webDir, "bedtime.wasm"));
    if (sent.encoding !== "gzip" || !gunzipSync(sent.body).equals(wasm) || !(sent.body.length < wasm.length / 2))
      throw new Error(`bedtime.wasm came as ${sent.encoding || "plain"}, ${sent.body.length} of ${wasm.length} bytes`);
    figures.compressedWasm = { sent: sent.body.length, size: wasm.length };
    const a11y = await page.eval(`[document.getElementById("canvas").getAttribute("aria-label"), document.getElementById("status").getAttribute("aria-live"), document.getElementById("problem").getAttribute("role")]`);
    if (!a11y[0] || a11y[1] !== "polite" || a11y[2] !== "alert") throw new Error(`not announced: ${a11y}`);
  } finally {
    await page.send("Page.close").catch(() => {});
    await own.stop();
  }
});

// ---- The loop on the page's own clock (a real visit on the virtual clock, a 60 Hz display): the bedtime room
// presents at its calm rate, the sleeping animal at 10 a second, nothing after the night's end, and the sound
// is suspended once the night is silent.
test("the page holds the room's calm frame rates and draws nothing after the night's end", async ({ browser, server }) => {
  const page = await nightPage(browser, server, { w: 640, h: 360, dpr: 2, timer: 1 });
  try {
    const fig = () => page.eval("JSON.parse(Module.UTF8ToString(Module._bt_figures()))");
    const slow = 125, display = 1000 / 60;
    // Frames drawn over `seconds` of the clock at the display's rate.
    const count = async (seconds) => {
      const a = await fig();
      await page.eval(`btClock.run(${Math.round(seconds * 60)}, ${display})`);
      const b = await fig();
      return { drawn: b.presented - a.presented, perSecond: (b.presented - a.presented) / seconds, calm: b.calm };
    };
    // To the room at 50 frames a second (the page lowers its density below 30), then a 60 Hz display.
    await toTheRoom(page, 20);
    await page.eval(`btClock.run(60, ${display})`);
    const awake = await count(3);
    // Frames held back to the calm rate do not make the device look slow: the picture stays sharp.
    const density = await page.eval("canvas.width / canvas.getBoundingClientRect().width");
    if (density !== 2) throw new Error(`the room at its calm rate draws at ${density} device pixels per page pixel, not 2`);
    for (let t = 0; t < 120000 && (await fig()).calm !== 10; t += 40 * slow) await page.eval(`btClock.run(40, ${slow})`);
    const asleep = await count(3);
    const ended = async () => (await page.eval("btWakeLog")).some(([what]) => what === "release");
    for (let t = 0; t < 240000 && !(await ended()); t += 80 * slow) await page.eval(`btClock.run(80, ${slow})`);
    if (!(await ended())) throw new Error("the night did not end");
    await page.eval(`btClock.run(8, ${slow})`);
    const after = await count(5);
    // The sound sleeps after two seconds of silence on the audio's own (real) clock.
    let sound = await page.eval("window.btAudio ? btAudio.state : 'none'");
    for (let i = 0; i < 100 && sound === "running"; ++i) {
      await page.eval(`new Promise((r) => setTimeout(r, 100)).then(() => btClock.run(2, ${display}))`);
      sound = await page.eval("btAudio.state");
    }
    figures.pageCalm = { awake, asleep, after, sound };
    if (awake.calm !== 24 || !(awake.perSecond <= 24 + 1) || !(awake.perSecond >= 12)) throw new Error(`the room awake: ${JSON.stringify(awake)}`);
    if (asleep.calm !== 10 || !(asleep.perSecond <= 10 + 1) || !(asleep.perSecond >= 3)) throw new Error(`the animal asleep: ${JSON.stringify(asleep)}`);
    if (after.drawn !== 0) throw new Error(`after the night's end: ${JSON.stringify(after)}`);
    if (sound === "running") throw new Error("the sound still runs in the silent night");
  } finally {
    await page.send("Page.close").catch(() => {});
  }
});

// ---- WebGL through the frame pipeline: the bedtime room drawn as the game draws it (only frames that
// changed, in places over the kept canvas, from the kept layer) shows what the same frame drawn whole shows,
// pixel for pixel, and what the desktop's software frame shows.
test("webgl frames drawn in places agree with whole and software frames", async ({ browser, server }) => {
  const w = 960, h = 540, frames = 480;
  const desk = join(out, "pipeline");
  mkdirSync(desk, { recursive: true });
  writeFileSync(join(desk, "script.txt"), "wait 8\nscreenshot room\n");
  const r = spawnSync(bedtime, ["--headless", "--scene", "Play", "--script", join(desk, "script.txt"), "--screen", `${w}x${h}`,
    "--seed", String(SEED), "--screenshots", desk, "--prefs", join(desk, "prefs.txt"), "--res", resDir],
    { encoding: "utf8", env: { ...process.env, ASAN_OPTIONS: "detect_leaks=0" } });
  if (r.status !== 0) throw new Error(`desktop room failed (${r.status}): ${r.stderr.slice(-2000)}`);
  const page = await openGame(browser, server.url, { scene: "Play", w, h });
  try {
    const drawn = await page.eval(`(async () => { const n = { still: 0, whole: 0, inPlaces: 0, layerPatched: 0 };
      for (let f = 0; f < ${frames}; ++f) { await bt.frames(1); const k = Module._bt_test_draw_changed();
        if (k < 0) ++n.still; else if (k === 0) ++n.whole; else ++n.inPlaces;
        if (k >= 0 && Module._bt_test_layer_patches() > 0) ++n.layerPatched; }
      return n; })()`);
    const save = (name, url) => writeFileSync(join(desk, name), Buffer.from(url.split(",")[1], "base64"));
    const inPlaces = await page.eval(`document.getElementById("canvas").toDataURL("image/png")`);
    save("webgl_in_places.png", inPlaces);
    save("webgl_whole.png", await page.eval("bt.screenshot()"));
    // The largest difference of any channel of any pixel between the two WebGL pictures.
    const largest = await page.eval(`(async () => {
      const load = async (src) => { const i = new Image(); i.src = src; await i.decode(); return i; };
      const px = (i) => { const c = document.createElement("canvas"); c.width = i.width; c.height = i.height;
        const g = c.getContext("2d"); g.drawImage(i, 0, 0); return g.getImageData(0, 0, i.width, i.height).data; };
      const a = px(await load(${JSON.stringify(inPlaces)})), b = px(await load(document.getElementById("canvas").toDataURL("image/png")));
      let m = 0;
      for (let k = 0; k < a.length; ++k) if ((k & 3) !== 3) m = Math.max(m, Math.abs(a[k] - b[k]));
      return m; })()`);
    const d = await pictureDifference(page, join(desk, "room.png"), join(desk, "webgl_in_places.png"));
    figures.pipeline = { ...drawn, largestAgainstWhole: largest, madAgainstSoftware: d.mad && d.mad.map((v) => Number(v.toFixed(2))) };
    if (drawn.inPlaces < frames / 4) throw new Error(`few frames drawn in places: ${JSON.stringify(drawn)}`);
    // The stars twinkle under the room's overlays: the kept layer is drawn again where they change.
    if (drawn.layerPatched < frames / 8) throw new Error(`few frames patched the kept layer: ${JSON.stringify(drawn)}`);
    if (largest > 1) throw new Error(`drawn in places differs from drawn whole by up to ${largest} of 255`);
    if (!d.mad) throw new Error(`sizes differ ${d.size}`);
    if (d.mad.some((v) => v >= 4)) throw new Error(`the WebGL frame differs from the software one: ${d.mad}`);
  } finally {
    await page.send("Page.close").catch(() => {});
  }
});

// ---- The offline copy and the downloads, against a host of the test's own that breaks on purpose.
const swFiles = () => JSON.parse(/var FILES = (\[.*?\]);/.exec(readFileSync(join(webDir, "sw.js"), "utf8"))[1]).map((f) => f.url);
// Another version of the built page: `change` appends to files (a wasm gets an empty custom section, which
// keeps it valid), `worker` to the worker's code; the table, the version and the compressed copies follow.
function version(tag, { change = [], worker = "" } = {}) {
  const dir = join(out, `site-${tag}`);
  rmSync(dir, { recursive: true, force: true });
  cpSync(webDir, dir, { recursive: true });
  for (const f of change) {
    const more = f.endsWith(".wasm") ? Buffer.from([0, 5, 4, 0x74, 0x65, 0x73, 0x74]) : Buffer.from(`\n// ${tag}\n`);
    writeFileSync(join(dir, f), Buffer.concat([readFileSync(join(dir, f)), more]));
    rmSync(join(dir, f + ".gz"), { force: true });
  }
  const template = join(dir, "sw.template.js");
  writeFileSync(template, readFileSync(opt["sw-template"] || join(root, "web/sw.js"), "utf8") + worker);
  const r = spawnSync(process.execPath, [join(root, "web/tools/make_sw.mjs"), template, dir, ...swFiles()], { encoding: "utf8" });
  if (r.status !== 0) throw new Error(`make_sw: ${r.stderr}`);
  rmSync(join(dir, "sw.js.gz"), { force: true });
  return dir;
}
const gameUrl = (site) => site.url + "?test&seed=1&screen=800x450&scene=Main";
async function visit(page, site) {
  page.console.length = 0;
  await page.goto(gameUrl(site));
  const line = await page.waitForConsole(/^page: (started|problem)/, 60000);
  if (!line.endsWith("started")) throw new Error(line);
}
// Waits for a condition the page evaluates (polled, with a generous bound).
async function until(page, expression, what, ms = 60000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await page.eval(expression).catch(() => null);
    if (v) return v;
    if (Date.now() > end) throw new Error(`not within ${ms / 1000} s: ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}
// The name of the offline copy that is whole, once there is exactly one and no worker is installing.
const settled = `(async () => {
  const reg = await navigator.serviceWorker.getRegistration();
  if (!reg || reg.installing || reg.waiting || !navigator.serviceWorker.controller) return null;
  const whole = [];
  for (const n of await caches.keys()) if (await (await caches.open(n)).match("whole")) whole.push(n);
  return whole.length === 1 ? whole[0] : null;
})()`;
const versionOf = (dir) => "bedtime-" + /var VERSION = "([0-9a-f]+)"/.exec(readFileSync(join(dir, "sw.js"), "utf8"))[1];
const total = (bytes) => Object.values(bytes).reduce((a, b) => a + b, 0);

test("a first visit fetches each file once, and an update only what changed", async ({ browser }) => {
  const site = await host(webDir);
  const page = await browser.newPage({ width: 800, height: 450 });
  try {
    await visit(page, site);
    const first = await until(page, settled, "a whole offline copy after the first visit");
    if (first !== versionOf(webDir)) throw new Error(`the first visit stored ${first}, not ${versionOf(webDir)}`);
    // The browser itself asks for icon.svg for the tab and the manifest, beside the loading screen's picture.
    const twice = Object.entries(site.requests).filter(([f, n]) => n > 1 && f !== "icon.svg");
    const never = swFiles().filter((f) => !site.requests[f] && f !== "index.html");
    figures.firstVisit = { bytes: total(site.bytes), requests: site.requests };
    if (twice.length || never.length) throw new Error(`first visit: fetched more than once ${JSON.stringify(twice)}, never ${never}`);
    // A version that changes loader.js: that file and the worker come, nothing else.
    site.reset();
    site.dir = version("one-file", { change: ["loader.js"] });
    await visit(page, site);
    await page.waitForConsole(/^page: a new version is stored/, 60000);
    await page.waitForConsole(/^page: started/, 60000);
    const now = await until(page, settled, "the new version whole");
    figures.oneFileUpdate = { bytes: total(site.bytes), requests: site.requests };
    const other = Object.keys(site.requests).filter((f) => !["sw.js", "loader.js", "index.html"].includes(f));
    if (now !== versionOf(site.dir) || other.length || site.requests["loader.js"] !== 1) throw new Error(`update: ${now}, fetched ${JSON.stringify(site.requests)}`);
  } finally {
    await page.send("Page.close").catch(() => {});
    await site.stop();
  }
});

// Each row: what the new version changes, how the host breaks during its download, and whether the new
// version is expected to take over (only the worker changed: nothing need be downloaded but the worker).
test("an interrupted update of any kind leaves a working offline copy", async ({ browser }) => {
  const rows = [
    { name: "only the worker changed, the store cut short", worker: "\n// again\n", rules: { "store.bin": "cut" }, takes: true },
    { name: "a file cut short", change: ["bedtime.js"], rules: { "bedtime.js": "cut" } },
    { name: "an HTML page for a file", change: ["store.json"], rules: { "store.json": "html" } },
    { name: "the network gone mid-update", change: ["bedtime.wasm"], rules: { "bedtime.wasm": "drop" } },
  ];
  const bad = [];
  for (const row of rows) {
    const site = await host(webDir);
    const page = await browser.newPage({ width: 800, height: 450 });
    try {
      await visit(page, site);
      await until(page, settled, "a whole first copy");
      await visit(page, site);
      site.dir = version(row.name.replace(/\W+/g, "-"), { change: row.change, worker: row.worker });
      site.rules = row.rules;
      site.reset();
      await visit(page, site);
      const kept = await until(page, settled, "the update settled");
      const want = row.takes ? versionOf(site.dir) : versionOf(webDir);
      if (kept !== want) bad.push(`${row.name}: ${kept} serves, not ${want}`);
      if (row.takes && site.requests["store.bin"]) bad.push(`${row.name}: store.bin downloaded again`);
      // The host gone: a new tab plays from the offline copy.
      await site.stop();
      const again = await browser.newPage({ width: 800, height: 450 });
      try { await visit(again, site); } catch (e) { bad.push(`${row.name}: offline: ${e.message}`); }
      await again.send("Page.close");
    } finally {
      await page.send("Page.close").catch(() => {});
      await site.stop();
    }
  }
  // Two tabs: one updates while the other plays the old version; both reload, then offline a third plays.
  const site = await host(webDir);
  const a = await browser.newPage({ width: 800, height: 450 }), b = await browser.newPage({ width: 800, height: 450 });
  try {
    await visit(a, site);
    await until(a, settled, "a whole first copy");
    await visit(b, site);
    site.dir = version("two-tabs", { change: ["loader.js"] });
    await visit(a, site);
    await until(a, settled + ` .then((n) => n === ${JSON.stringify(versionOf(site.dir))})`, "the new version in charge");
    await visit(b, site);
    await site.stop();
    const c = await browser.newPage({ width: 800, height: 450 });
    try { await visit(c, site); } catch (e) { bad.push(`two tabs: offline: ${e.message}`); }
    await c.send("Page.close");
  } finally {
    for (const p of [a, b]) await p.send("Page.close").catch(() => {});
    await site.stop();
  }
  if (bad.length) throw new Error(bad.join("; "));
});

// A stored file found damaged while the host already has the next version (half deployed: its files are up,
// its worker not yet): that file would not fit the rest of the stored copy, so the page says in plain words
// to try later, and once the deploy is whole the next visit plays the next version.
test("a damaged stored file with a newer version on the host ends in the newer version", async ({ browser }) => {
  const site = await host(webDir);
  const page = await browser.newPage({ width: 800, height: 450 });
  try {
    await visit(page, site);
    const name = await until(page, settled, "a whole first copy");
    await page.eval(`caches.open(${JSON.stringify(name)}).then((c) => c.put("bedtime.wasm", new Response("not a wasm", { headers: { "Content-Type": "application/wasm" } })))`);
    const next = version("next", { change: ["bedtime.wasm"] });
    const half = version("next-half", { change: ["bedtime.wasm"] });
    cpSync(join(webDir, "sw.js"), join(half, "sw.js"));
    site.dir = half;
    page.console.length = 0;
    await page.goto(gameUrl(site));
    const line = await page.waitForConsole(/^page: (started|problem)/, 60000);
    if (!/site has a problem.*try again later/.test(line)) throw new Error(`half deployed: ${line}`);
    site.dir = next;
    await visit(page, site);
    const now = await until(page, settled, "the new version whole");
    const wrong = page.console.filter((l) => /went wrong|stopped unexpectedly/.test(l));
    if (now !== versionOf(next) || wrong.length) throw new Error(`serves ${now}; ${wrong.join(" | ")}`);
  } finally {
    await page.send("Page.close").catch(() => {});
    await site.stop();
  }
});

// A first visitor to a broken host, and a broken stored copy offline: plain words within a few seconds that
// fit the case (the site at fault: try later; offline: connect), never advice to reload that cannot help.
test("a broken host or copy says what to do in plain words within seconds", async ({ browser }) => {
  const bound = 8000;
  const rows = [
    ["loader.js cut short", { "loader.js": "cut" }, /site has a problem.*try again later/],
    ["loader.js an HTML page", { "loader.js": "html" }, /site has a problem.*try again later/],
    ["bedtime.js an HTML page", { "bedtime.js": "html" }, /site has a problem.*try again later/],
    ["bedtime.wasm cut short", { "bedtime.wasm": "cut" }, /site has a problem.*try again later/],
  ];
  const bad = [];
  for (const [name, rules, want] of rows) {
    const site = await host(webDir);
    site.rules = rules;
    const page = await browser.newPage({ width: 800, height: 450 });
    try {
      const t0 = Date.now();
      await page.goto(gameUrl(site));
      const shown = await until(page, `document.getElementById("problem").style.display === "flex" && document.getElementById("problem-text").textContent`, `${name}: words`, bound).catch((e) => (bad.push(e.message), ""));
      const ms = Date.now() - t0;
      if (shown && (!want.test(shown) || /[Rr]eload/.test(shown))) bad.push(`${name} (${ms} ms): ${shown}`);
    } finally {
      await page.send("Page.close").catch(() => {});
      await site.stop();
    }
  }
  // Offline with a damaged stored wasm: connect.
  const site = await host(webDir);
  const page = await browser.newPage({ width: 800, height: 450 });
  try {
    await visit(page, site);
    const name = await until(page, settled, "a whole first copy");
    await page.eval(`caches.open(${JSON.stringify(name)}).then((c) => c.put("bedtime.wasm", new Response("not a wasm")))`);
    await site.stop();
    await page.send("Network.enable");
    await page.send("Network.emulateNetworkConditions", { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
    page.console.length = 0;
    await page.goto(gameUrl(site));
    const line = await page.waitForConsole(/^page: (started|problem)/, 60000);
    if (!/offline: connect/.test(line) || /[Rr]eload/.test(line)) bad.push(`offline, damaged wasm: ${line}`);
  } finally {
    await page.send("Page.close").catch(() => {});
    await site.stop();
  }
  if (bad.length) throw new Error(bad.join("; "));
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
