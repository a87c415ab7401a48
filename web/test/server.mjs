// Starts web/tools/serve.mjs on a free loopback port for a test; stop() ends it.
import { spawn } from "node:child_process";
import { existsSync, readFileSync as readFile } from "node:fs";
import { createServer } from "node:http";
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

// A host of the test's own, in this process, that can break on purpose: serves `site.dir` (switch it to deploy
// another version), counts each file's requests and the bytes it sent, and breaks files as `site.rules` says:
// { "store.bin": "cut" } sends half of it and hangs up, "html" an error page with status 200, "drop" hangs up
// ("drop-once" the first time only).
const TYPES = { html: "text/html; charset=utf-8", js: "text/javascript; charset=utf-8", wasm: "application/wasm",
  json: "application/json", webmanifest: "application/manifest+json", svg: "image/svg+xml", png: "image/png",
  bin: "application/octet-stream" };

export function host(dir) {
  const site = { dir, rules: {}, requests: {}, bytes: {}, url: "", log: [] };
  const server = createServer((req, res) => {
    let name = new URL(req.url, "http://localhost").pathname.slice(1) || "index.html";
    site.requests[name] = (site.requests[name] || 0) + 1;
    site.log.push(name);
    const file = join(site.dir, name);
    if (name.includes("..") || !existsSync(file)) { res.writeHead(404).end("not found"); return; }
    const rule = site.rules[name];
    const send = (status, headers, body) => {
      site.bytes[name] = (site.bytes[name] || 0) + body.length;
      res.writeHead(status, { "Cache-Control": "no-cache", "Content-Length": body.length, ...headers });
      res.end(body);
    };
    if (rule === "drop-once") delete site.rules[name];
    if (rule === "drop" || rule === "drop-once") { req.socket.destroy(); return; }
    if (rule === "html") { send(200, { "Content-Type": TYPES.html }, Buffer.from("<!doctype html><h1>502 Bad Gateway</h1>")); return; }
    const gz = /\bgzip\b/.test(req.headers["accept-encoding"] || "") && existsSync(file + ".gz");
    const body = readFile(gz ? file + ".gz" : file);
    const headers = { "Content-Type": TYPES[name.slice(name.lastIndexOf(".") + 1)] || "application/octet-stream", Vary: "Accept-Encoding" };
    if (gz) headers["Content-Encoding"] = "gzip";
    if (rule === "cut") {
      const half = body.subarray(0, body.length >> 1);
      site.bytes[name] = (site.bytes[name] || 0) + half.length;
      res.writeHead(200, { "Cache-Control": "no-cache", "Content-Length": body.length, ...headers });
      res.write(half, () => setTimeout(() => req.socket.destroy(), 50));
      return;
    }
    send(200, headers, body);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => {
    site.url = `http://127.0.0.1:${server.address().port}/`;
    site.reset = () => { site.requests = {}; site.bytes = {}; site.log = []; };
    site.stop = () => new Promise((r) => { server.closeAllConnections(); server.close(r); });
    resolve(site);
  }));
}
