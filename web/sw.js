// Keeps the game playable offline. A version (filled in when the page is built, with the size and SHA-256 of
// every file) is stored only once every file has arrived whole; until then the working copy stays in use, so
// a download cut short never replaces a good copy. A stored file that no longer matches is fetched again.
var VERSION = "@VERSION@";
var FILES = @FILES@;
var CACHE = "bedtime-" + VERSION;
var TABLE = {};
FILES.forEach(function (f) { TABLE[f.url] = f; });
var TYPES = { html: "text/html; charset=utf-8", js: "text/javascript; charset=utf-8", wasm: "application/wasm",
              json: "application/json", webmanifest: "application/manifest+json", svg: "image/svg+xml",
              png: "image/png", bin: "application/octet-stream" };

function hex(buffer) {
  return Array.prototype.map.call(new Uint8Array(buffer), function (b) { return (b + 256).toString(16).slice(1); }).join("");
}
// Resolves to true when the bytes are the file the table names.
function matches(bytes, entry) {
  if (bytes.byteLength !== entry.size) return Promise.resolve(false);
  return crypto.subtle.digest("SHA-256", bytes).then(function (d) { return hex(d) === entry.sha256; });
}
function response(bytes, entry) {
  var ext = entry.url.slice(entry.url.lastIndexOf(".") + 1);
  return new Response(bytes, { headers: { "Content-Type": TYPES[ext] || "application/octet-stream" } });
}
// The file from the network, past any HTTP cache; rejects with the reason when it is not the table's.
function download(entry) {
  return fetch(entry.url, { cache: "reload" }).then(function (r) {
    if (!r.ok) throw new Error(entry.url + ": " + r.status);
    return r.arrayBuffer();
  }).then(function (bytes) {
    return matches(bytes, entry).then(function (ok) {
      if (!ok) throw new Error(entry.url + ": " + bytes.byteLength + " bytes, not the " + entry.size + " expected, or damaged");
      return bytes;
    });
  });
}
// A file unchanged since an older version is taken from that version's copy rather than downloaded again.
function fromOlderCopy(entry) {
  return caches.keys().then(function (names) {
    var older = names.filter(function (n) { return n.indexOf("bedtime-") === 0 && n !== CACHE; });
    return older.reduce(function (found, name) {
      return found.then(function (bytes) {
        if (bytes) return bytes;
        return caches.open(name).then(function (c) { return c.match(entry.url); }).then(function (hit) {
          if (!hit) return null;
          return hit.arrayBuffer().then(function (b) { return matches(b, entry).then(function (ok) { return ok ? b : null; }); });
        });
      });
    }, Promise.resolve(null));
  });
}

self.addEventListener("install", function (event) {
  event.waitUntil(caches.open(CACHE).then(function (c) {
    return Promise.all(FILES.map(function (entry) {
      return fromOlderCopy(entry).then(function (bytes) { return bytes || download(entry); }).then(function (bytes) {
        return c.put(entry.url, response(bytes, entry));
      });
    }));
  }).then(function () {
    return self.skipWaiting();
  }).catch(function (e) {
    // Not whole: nothing of this version is kept, and the working copy goes on serving.
    return caches.delete(CACHE).then(function () { throw e; });
  }));
});

self.addEventListener("activate", function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (n) { return n.indexOf("bedtime-") === 0 && n !== CACHE; })
      .map(function (n) { return caches.delete(n); }));
  }).then(function () { return self.clients.claim(); }));
});

function serve(entry) {
  return caches.open(CACHE).then(function (c) {
    return c.match(entry.url).then(function (hit) {
      if (!hit) return null;
      return hit.arrayBuffer().then(function (bytes) {
        return matches(bytes, entry).then(function (ok) {
          if (ok) return response(bytes, entry);
          return c.delete(entry.url).then(function () { return null; });
        });
      });
    }).then(function (stored) {
      if (stored) return stored;
      // Missing or damaged here: the network's copy, kept when it is whole.
      return download(entry).then(function (bytes) {
        return c.put(entry.url, response(bytes.slice(0), entry)).then(function () { return response(bytes, entry); });
      }, function () {
        return fetch(entry.url, { cache: "reload" });
      });
    });
  });
}

self.addEventListener("fetch", function (event) {
  var request = event.request;
  if (request.method !== "GET") return;
  var url = new URL(request.url);
  var scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || url.pathname.indexOf(scope.pathname) !== 0) return;
  // The page itself with or without its query (the test mode's seed and size) is index.html.
  var name = url.pathname.slice(scope.pathname.length) || "index.html";
  var entry = TABLE[name];
  if (!entry) return;
  event.respondWith(serve(entry));
});
