// Headless Chromium over the DevTools protocol on a pipe (no WebSocket library, no browser download): Debian's
// /usr/bin/chromium, SwiftShader's WebGL with a stencil buffer, a fresh profile, no network but this machine.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

export class Browser {
  static async launch({ width = 1920, height = 1080, chromium = process.env.CHROMIUM || "/usr/bin/chromium", extraArgs = [] } = {}) {
    const profile = mkdtempSync(join(tmpdir(), "bt-chromium-"));
    const args = [
      "--headless=new", "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--remote-debugging-pipe",
      `--user-data-dir=${profile}`, "--no-first-run", "--no-default-browser-check", "--no-sandbox",
      "--disable-background-networking", "--disable-component-update", "--disable-sync", "--mute-audio",
      // Nothing but this machine is reachable, whatever a page asks for.
      "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
      "--disable-renderer-backgrounding", "--disable-background-timer-throttling", "--disable-backgrounding-occluded-windows",
      `--window-size=${width},${height}`, ...extraArgs, "about:blank",
    ];
    const proc = spawn(chromium, args, { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"] });
    const b = new Browser(proc, profile);
    await b.send("Target.setDiscoverTargets", { discover: true });
    return b;
  }

  constructor(proc, profile) {
    this.proc = proc;
    this.profile = profile;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    this.stderr = "";
    let buffer = "";
    proc.stdio[4].on("data", (chunk) => {
      buffer += chunk.toString("utf8");
      let end;
      while ((end = buffer.indexOf("\0")) >= 0) {
        const msg = JSON.parse(buffer.slice(0, end));
        buffer = buffer.slice(end + 1);
        if (msg.id && this.pending.has(msg.id)) {
          const { resolve, reject, method } = this.pending.get(msg.id);
          this.pending.delete(msg.id);
          if (msg.error) reject(new Error(`${method}: ${msg.error.message}`));
          else resolve(msg.result);
        } else if (msg.method) {
          for (const l of this.listeners) l(msg);
        }
      }
    });
    proc.stderr.on("data", (c) => { this.stderr = (this.stderr + c.toString()).slice(-4000); });
    proc.on("exit", () => {
      for (const { reject, method } of this.pending.values()) reject(new Error(`${method}: the browser exited\n${this.stderr}`));
      this.pending.clear();
    });
  }

  send(method, params = {}, sessionId) {
    const id = this.nextId++;
    const msg = { id, method, params };
    if (sessionId) msg.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, method });
      this.proc.stdio[3].write(JSON.stringify(msg) + "\0");
    });
  }

  on(fn) { this.listeners.push(fn); }

  async newPage({ width, height, deviceScaleFactor = 1, mobile = false }) {
    const { targetId } = await this.send("Target.createTarget", { url: "about:blank" });
    const { sessionId } = await this.send("Target.attachToTarget", { targetId, flatten: true });
    const page = new Page(this, sessionId, targetId);
    await page.send("Page.enable");
    await page.send("Runtime.enable");
    await page.send("Emulation.setDeviceMetricsOverride", { width, height, deviceScaleFactor, mobile });
    await page.send("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 5 });
    return page;
  }

  async close() {
    try {
      await Promise.race([this.send("Browser.close"), new Promise((r) => setTimeout(r, 3000))]);
    } catch {}
    if (this.proc.exitCode === null) {
      const gone = new Promise((r) => this.proc.once("exit", r));
      this.proc.kill("SIGKILL");
      await gone;
    }
    try {
      rmSync(this.profile, { recursive: true, force: true, maxRetries: 3 });
    } catch {}
  }
}

export class Page {
  constructor(browser, sessionId, targetId) {
    this.browser = browser;
    this.sessionId = sessionId;
    this.targetId = targetId;
    this.console = [];
    this.consoleWaiters = [];
    browser.on((msg) => {
      if (msg.sessionId !== sessionId) return;
      if (msg.method === "Runtime.consoleAPICalled") {
        const text = msg.params.args.map((a) => (a.value !== undefined ? String(a.value) : a.description || "")).join(" ");
        this.console.push(text);
        for (const w of this.consoleWaiters.slice()) w(text);
      } else if (msg.method === "Runtime.exceptionThrown") {
        this.console.push("page exception: " + (msg.params.exceptionDetails.exception?.description || msg.params.exceptionDetails.text));
      }
    });
  }

  send(method, params = {}) { return this.browser.send(method, params, this.sessionId); }

  async goto(url) {
    await this.send("Page.navigate", { url });
  }

  async eval(expression) {
    const r = await this.send("Runtime.evaluate", { expression, awaitPromise: true, returnByValue: true });
    if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.exception?.description || r.exceptionDetails.text}`);
    return r.result.value;
  }

  // Waits until a console line matches, or throws after `ms`.
  waitForConsole(re, ms = 30000) {
    const hit = this.console.find((l) => re.test(l));
    if (hit) return Promise.resolve(hit);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.consoleWaiters = this.consoleWaiters.filter((w) => w !== waiter);
        reject(new Error(`no console line like ${re} within ${ms} ms; last lines:\n${this.console.slice(-10).join("\n")}`));
      }, ms);
      const waiter = (line) => {
        if (!re.test(line)) return;
        clearTimeout(timer);
        this.consoleWaiters = this.consoleWaiters.filter((w) => w !== waiter);
        resolve(line);
      };
      this.consoleWaiters.push(waiter);
    });
  }

  // Real touch input: the browser's own touch events at page pixels.
  touch(type, x, y, id = 0) {
    const touchPoints = type === "touchEnd" || type === "touchCancel" ? [] : [{ x, y, id, radiusX: 1, radiusY: 1, force: 1 }];
    return this.send("Input.dispatchTouchEvent", { type, touchPoints });
  }

  key(key, code, keyCode) {
    return this.send("Input.dispatchKeyEvent", { type: "keyDown", key, code, windowsVirtualKeyCode: keyCode }).then(() =>
      this.send("Input.dispatchKeyEvent", { type: "keyUp", key, code, windowsVirtualKeyCode: keyCode }));
  }
}
