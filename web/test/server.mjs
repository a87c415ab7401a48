// Starts web/tools/serve.mjs on a free loopback port for a test; stop() ends it.
import { spawn } from "node:child_process";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const serveScript = resolve(dirname(fileURLToPath(import.meta.url)), "../tools/serve.mjs");

export function serve(dir) {
  return new Promise((resolveServer, reject) => {
    const p = spawn(process.execPath, [serveScript, dir, "0"], { stdio: ["ignore", "pipe", "inherit"] });
    p.stdout.on("data", (c) => {
      const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(c.toString());
      if (m) resolveServer({ url: `http://127.0.0.1:${m[1]}/`, stop: () => new Promise((r) => { if (p.exitCode !== null) r(); else { p.once("exit", r); p.kill(); } }) });
    });
    p.on("exit", (code) => reject(new Error(`server exited (${code})`)));
  });
}
