// Figures of the browser build in headless Chromium (SwiftShader): download size, page open to the splash's
// first frame, WebAssembly CPU per frame in the bedtime room, frame times. Not a test: it prints numbers.
// node bench/web/figures.mjs [WEB_DIR]
import { spawnSync } from "node:child_process";
import { readFileSync, statSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { Browser } from "../../web/test/cdp.mjs";
import { serve } from "../../web/test/server.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const webDir = resolve(process.argv[2] || join(root, "build/web"));
const files = JSON.parse(/var FILES = (\[.*\]);/.exec(readFileSync(join(webDir, "sw.js"), "utf8"))[1]).map((f) => f.url);
const sizes = Object.fromEntries(files.map((f) => [f, statSync(join(webDir, f)).size]));
const total = Object.values(sizes).reduce((a, b) => a + b, 0);
// What a browser that takes gzip downloads: the compressed copy where scripts/web made one.
const sent = files.reduce((sum, f) => { try { return sum + statSync(join(webDir, f + ".gz")).size; } catch { return sum + sizes[f]; } }, 0);
console.log(`download: ${(total / 1e6).toFixed(2)} MB, ${(sent / 1e6).toFixed(2)} MB compressed (${JSON.stringify(sizes)})`);

// A virtual clock and display for the page, a counter of the frames that drew, and a wake lock that says when
// the game lets the screen go (the night's end).
const pagedNight = `(() => {
  const realNow = performance.now.bind(performance);
  window.btRealNow = realNow;
  let now = 1000, drew = false;
  const queue = [];
  performance.now = () => now;
  window.requestAnimationFrame = (cb) => { queue.push(cb); return queue.length; };
  window.cancelAnimationFrame = () => {};
  window.btDrawn = 0;
  for (const C of [window.WebGLRenderingContext, window.WebGL2RenderingContext].filter(Boolean))
    for (const f of ["drawElements", "drawArrays"]) {
      const o = C.prototype[f];
      C.prototype[f] = function (...a) { drew = true; return o.apply(this, a); };
    }
  window.btClock = {
    now: () => now,
    run: async (n, ms) => {
      for (let i = 0; i < n; ++i) {
        now += ms;
        drew = false;
        for (const cb of queue.splice(0)) cb(now);
        if (drew) ++window.btDrawn;
        if (i % 8 === 7) await new Promise((r) => setTimeout(r, 0));
      }
    },
  };
  window.btReleased = false;
  const lock = () => { const l = new EventTarget(); l.released = false; l.release = () => { l.released = true; window.btReleased = true; return Promise.resolve(); }; return l; };
  Object.defineProperty(navigator, "wakeLock", { value: { request: () => Promise.resolve(lock()) }, configurable: true });
})();`;

// A long night (a ten-minute timer) instead measures the room once it is dark, past its darkening, and stops.
async function statesOfANight(browser, server, long = false) {
  const page = await browser.newPage({ width: 844, height: 390, deviceScaleFactor: 2, mobile: true });
  await page.send("Page.addScriptToEvaluateOnNewDocument", { source: pagedNight });
  await page.goto(server.url + "index.html");
  await page.waitForConsole(/^page: (started|problem)/, 60000);
  await page.eval(`localStorage.setItem("SLEEPTIMER", "${long ? 10 : 1}")`);
  const scene = () => page.eval("Module.UTF8ToString(Module._bt_test_scene())");
  const run = (n, ms) => page.eval(`btClock.run(${n}, ${ms})`);
  const untilScene = async (name, ms) => {
    for (let i = 0; i < 100 && (await scene()) !== name; ++i) await run(40, ms);
    if ((await scene()) !== name) throw new Error(`no scene ${name}`);
  };
  const tap = async (name, ms) => {
    const p = await page.eval(`(() => { const M = Module, q = M._malloc(8);
      const ok = M.ccall("bt_test_locate", "number", ["string", "number"], [${JSON.stringify(name)}, q]);
      const r = canvas.getBoundingClientRect(), x = M.HEAPF32[q >> 2], y = M.HEAPF32[(q >> 2) + 1];
      M._free(q);
      return ok ? [r.left + x * r.width / canvas.width, r.top + (canvas.height - y) * r.height / canvas.height] : null; })()`);
    if (!p) throw new Error(`no ${name} on screen`);
    await page.touch("touchStart", p[0], p[1]);
    await run(2, ms);
    await page.touch("touchEnd", p[0], p[1]);
    await run(2, ms);
  };
  const display = 1000 / 60, fast = 125;
  const figures = async () => JSON.parse(await page.eval("Module.UTF8ToString(Module._bt_figures())"));
  const fills = {};
  // Frames drawn a second, and (where the build counts them) the full-screen fills an hour they make.
  const perSecond = async (seconds, state) => {
    const a = await page.eval("btDrawn"), f0 = (await figures()).fills;
    await run(Math.round(seconds * 60), display);
    const f1 = (await figures()).fills;
    if (state && f0 !== undefined) fills[state] = Math.round((f1 - f0) / seconds * 3600);
    return Number((((await page.eval("btDrawn")) - a) / seconds).toFixed(1));
  };
  const out = {};
  await untilScene("Home", fast);
  await run(12, fast);
  await tap("SkipButton", fast);
  await run(12, fast);
  await tap("SwitchOff", fast);
  await untilScene("Main", fast);
  await run(24, fast);
  out.lobby = await perSecond(5, "lobby");
  await tap("PlayButton", fast);
  await untilScene("Play", fast);
  const inRoom = (await figures()).time;
  await run(40, fast);
  out.roomAwake = await perSecond(5, "roomAwake");
  // The animal falls asleep about 46 s into the room (the build's own figures say when, where it has them);
  // the night's end starts at about 65 s.
  for (let i = 0; i < 8 * 50; i += 8) {
    const f = JSON.parse(await page.eval("Module.UTF8ToString(Module._bt_figures())"));
    if (f.calm === 10 || (f.calm === undefined && i >= 8 * 44)) break;
    await run(8, fast);
  }
  await run(8, fast);
  out.asleep = await perSecond(5, "asleep");
  if (long) {
    while ((await figures()).time - inRoom < 240) await run(40, fast);
    out.asleepDark = await perSecond(10, "asleepDark");
    out.fillsPerHour = fills;
    await page.send("Page.close");
    return out;
  }
  for (let i = 0; i < 100 && !(await page.eval("btReleased")); ++i) await run(40, fast);
  out.nightEnded = await page.eval("btReleased");
  await run(8, fast);
  out.afterTheEnd = await perSecond(10, "afterTheEnd");
  out.fillsPerHour = fills;
  // The sound, on the audio's own (real) clock: suspended after a quiet while where the build does.
  let state = await page.eval("window.btAudio ? btAudio.state : 'none'");
  for (let i = 0; i < 50 && state === "running"; ++i) {
    await page.eval(`new Promise((r) => setTimeout(r, 100)).then(() => btClock.run(2, ${display}))`);
    state = await page.eval("btAudio.state");
  }
  out.audioAfterTheEnd = state;
  if (state === "suspended")
    out.resumeMs = Number((await page.eval("(async () => { const t = btRealNow(); await btAudio.resume(); return btRealNow() - t; })()")).toFixed(2));
  await page.send("Page.close");
  return out;
}

const server = await serve(webDir);
const browser = await Browser.launch({ width: 1920, height: 1080 });
try {
  // Page open to the splash's first frame: the first visit (from the server) and a second one (offline copy).
  for (const visit of ["first", "second"]) {
    const page = await browser.newPage({ width: 1920, height: 1080 });
    await page.goto(server.url);
    const line = await page.waitForConsole(/^page: (first frame|problem)/, 60000);
    console.log(`open to first frame (${visit} visit): ${line}`);
    if (visit === "first") await page.eval("navigator.serviceWorker.ready.then(() => new Promise((r) => setTimeout(r, 2000)))");
    await page.send("Page.close");
  }
  // The bedtime room on the fixed clock: the update alone (as the headless runner), then drawing every frame.
  for (const draw of [false, true]) {
    const page = await browser.newPage({ width: 1920, height: 1080 });
    await page.goto(server.url + "?test&seed=1&screen=1920x1080&scene=Play" + (draw ? "&draw" : ""));
    await page.waitForConsole(/^page: started/, 60000);
    await page.eval("bt.wait(10)");
    await page.eval("bt.resetFigures()");
    await page.eval(`bt.wait(${draw ? 10 : 30})`);
    const f = await page.eval("bt.figures()");
    if (!draw) {
      // 3000 frames back to back: the page clock is too coarse for one frame.
      const ms = await page.eval("Module._bt_test_bench(3000)");
      console.log(`bedtime room, update only, 3000 frames back to back: ${(ms / 3000 * 1000).toFixed(2)} us/frame`);
      // The same work natively, in the same run: 40 s into the room, 3000 frames, the ads inside the frame.
      const native = process.env.BEDTIME_NATIVE_BENCH || join(root, "build/bench/BedtimeRoomBench");
      const run = spawnSync(native, ["--benchmark_filter=BM_BedtimeRoomUpdate/1/2400", "--benchmark_format=json"],
        { encoding: "utf8" });
      const bench = run.status === 0 ? JSON.parse(run.stdout).benchmarks[0] : null;
      // Wall time on both sides: the page clock measures that.
      if (bench) console.log(`native, same work: ${bench.real_time.toFixed(2)} us/frame; WebAssembly ${(ms / 3000 * 1000 / bench.real_time).toFixed(2)}x native`);
      else console.log(`native, same work: ${native} did not run`);
    }
    console.log(`bedtime room, ${draw ? "drawn every frame" : "update only"}: update ${f.updatePlay.meanMs.toFixed(4)} ms/frame ` +
      `(max ${f.updatePlay.maxMs.toFixed(2)}), draw submission ${f.drawPlay.meanMs.toFixed(3)} ms/frame, ` +
      `animation frames every ${f.interval.meanMs.toFixed(2)} ms (max ${f.interval.maxMs.toFixed(1)}), ${f.updatePlay.frames} frames`);
    await page.send("Page.close");
  }
  // A mid-range phone: the CPU throttled 4x, the room drawn every frame. The main thread's busy time per frame
  // (the browser's own work with ours; the GPU process's rasterising is not on it).
  {
    const page = await browser.newPage({ width: 1920, height: 1080 });
    await page.send("Emulation.setCPUThrottlingRate", { rate: 4 });
    await page.send("Performance.enable");
    await page.goto(server.url + "?test&seed=1&screen=1920x1080&scene=Play&draw");
    await page.waitForConsole(/^page: started/, 120000);
    await page.eval("bt.wait(1)");
    const busy = async () => Object.fromEntries((await page.send("Performance.getMetrics")).metrics.map((m) => [m.name, m.value])).TaskDuration;
    await page.eval("bt.resetFigures()");
    const t0 = await busy();
    await page.eval("bt.wait(2)");
    const t1 = await busy();
    const f = await page.eval("bt.figures()");
    console.log(`bedtime room, CPU throttled 4x, drawn every frame: main thread ${((t1 - t0) * 1000 / f.updatePlay.frames).toFixed(2)} ms/frame, ` +
      `of which update ${f.updatePlay.meanMs.toFixed(3)} ms and draw submission ${f.drawPlay.meanMs.toFixed(3)} ms, ${f.updatePlay.frames} frames`);
    await page.send("Page.close");
  }
  // Frames drawn per second in each state of a real visit, on the page's own clock (a virtual 60 Hz display;
  // a frame counts as drawn when it made a WebGL draw call): the lobby, the bedtime room awake, the animal
  // asleep and after the night's end (a one-minute sleep timer), then the AudioContext's state and how long
  // resuming it takes. Works on any build of the page (the previous main's too: BEDTIME_WEB_PEER=DIR).
  for (const [who, dir] of [["page", null], ...(process.env.BEDTIME_WEB_PEER ? [["peer", resolve(process.env.BEDTIME_WEB_PEER)]] : [])]) {
    const own = dir ? await serve(dir) : server;
    try {
      console.log(`${who}: ${JSON.stringify(await statesOfANight(browser, own))}`);
      console.log(`${who}, a long night: ${JSON.stringify(await statesOfANight(browser, own, true))}`);
    } finally { if (dir) await own.stop(); }
  }
  // The real clock: the splash and the home film as a player sees them, drawn every frame.
  const page = await browser.newPage({ width: 1920, height: 1080 });
  await page.goto(server.url);
  await page.waitForConsole(/^page: started/, 60000);
  await page.eval("new Promise((r) => setTimeout(r, 1000))");
  await page.eval("bt === undefined").catch(() => {});
  await page.eval("new Promise((r) => setTimeout(r, 5000))");
  const f = await page.eval("JSON.parse(Module.UTF8ToString(Module._bt_figures()))");
  console.log(`real clock (splash, home): frames every ${f.interval.meanMs.toFixed(2)} ms (max ${f.interval.maxMs.toFixed(1)}), ` +
    `update ${f.update.meanMs.toFixed(3)} ms, draw submission ${f.draw.meanMs.toFixed(3)} ms, ${f.update.frames} frames`);
} finally {
  await browser.close();
  await server.stop();
}
