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
