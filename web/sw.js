// Keeps the game playable offline. A version (filled in when the page is built, with the size and SHA-256 of
// every file and of this worker) is served only once every file has arrived whole; until then the working copy
// stays in use, so a download cut short never replaces a good copy, and a failed install never deletes it.
// A file unchanged since an older copy is taken from there; a first visit stores what the page fetches.
var VERSION = "@VERSION@";
var FILES = @FILES@;
var PREFIX = "bedtime-";
var CACHE = PREFIX + VERSION;
var WHOLE = "whole";  // stored last, once every file of the version is in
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
// The file from `url` (the network or, with "force-cache", what the browser already holds); rejects with the
// reason when it is not the table's.
function download(entry, url, mode) {
  return fetch(url || entry.url, { cache: mode || "reload" }).then(function (r) {
    if (!r.ok) throw new Error(entry.url + ": " + r.status);
    return r.arrayBuffer();
  }).then(function (bytes) {
    return matches(bytes, entry).then(function (ok) {
      if (!ok) throw new Error(entry.url + ": " + bytes.byteLength + " bytes, not the " + entry.size + " expected, or damaged");
      return bytes;
    });
  });
}
function stored(cache, entry) {
  return cache.match(entry.url).then(function (hit) {
    if (!hit) return null;
    return hit.arrayBuffer().then(function (b) { return matches(b, entry).then(function (ok) { return ok ? b : null; }); });
  });
}
// A file already held by any copy (an older version's, or a part of this one from an install cut short).
function fromAnyCopy(entry) {
  return caches.keys().then(function (names) {
    // This version's own part first, then the others.
    names = names.filter(function (n) { return n.indexOf(PREFIX) === 0; })
      .sort(function (a, b) { return (b === CACHE) - (a === CACHE); });
    return names.reduce(function (found, name) {
      return found.then(function (bytes) {
        return bytes || caches.open(name).then(function (c) { return stored(c, entry); });
      });
    }, Promise.resolve(null));
  });
}
// The page of a first visit has fetched its own address and loader.js just now: the browser's copy of them,
// checked, saves downloading them again.
function fromPage(entry, pages) {
  var urls = entry.url === "index.html" ? pages : [entry.url];
  return urls.reduce(function (found, url) {
    return found.then(function (bytes) {
      return bytes || download(entry, url, "force-cache").catch(function () { return null; });
    });
  }, Promise.resolve(null));
}
function isWhole(name) {
  return caches.open(name).then(function (c) { return c.match(WHOLE); }).then(function (hit) { return !!hit; });
}
function markWhole(cache) { return cache.put(WHOLE, new Response(VERSION)); }

// Every file of this version into its cache: from a copy, or (the first visit's big files aside) downloaded.
function fill(cache, lazy) {
  return self.clients.matchAll({ type: "window", includeUncontrolled: true }).then(function (windows) {
    var scope = self.registration.scope;
    var pages = windows.map(function (w) { return w.url.split("#")[0]; }).filter(function (u) { return u.indexOf(scope) === 0; });
    return Promise.all(FILES.map(function (entry) {
      return fromAnyCopy(entry).then(function (bytes) {
        if (bytes) return bytes;
        if (lazy && lazy.indexOf(entry.url) >= 0) return null;
        return fromPage(entry, pages).then(function (b) { return b || download(entry); });
      }).then(function (bytes) {
        if (bytes) return cache.put(entry.url, response(bytes, entry));
      });
    }));
  });
}
// A first visit's worker takes the page and its loader from the browser's copy and is in charge at once; the
// rest it stores as the page fetches it through the worker, and what the page does not fetch once it has started.
var PAGE_FETCHES = FILES.map(function (f) { return f.url; })
  .filter(function (u) { return u !== "index.html" && u !== "loader.js"; });

self.addEventListener("install", function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    var others = names.filter(function (n) { return n.indexOf(PREFIX) === 0 && n !== CACHE; });
    return Promise.all(others.map(isWhole)).then(function (whole) {
      var first = whole.indexOf(true) < 0;
      return caches.open(CACHE).then(function (c) {
        // A first visit takes charge at once and stores the big files as the page fetches them (one
        // download); a new version takes charge only once it is whole.
        return fill(c, first ? PAGE_FETCHES : null).then(function () {
          return first ? null : markWhole(c);
        });
      });
    });
  }).then(function () {
    // Anything that failed above leaves this version's part for the next try and the working copy as it is.
    return self.skipWaiting();
  }));
});

self.addEventListener("activate", function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (n) { return n.indexOf(PREFIX) === 0 && n !== CACHE; })
      .map(function (n) { return caches.delete(n); }));
  }).then(function () { return self.clients.claim(); }));
});

// The first visit's copy becomes whole once the page has fetched its files (the rest, small, come now).
self.addEventListener("message", function (event) {
  if (!event.data || event.data.bedtime !== "started") return;
  event.waitUntil(caches.open(CACHE).then(function (c) {
    return c.match(WHOLE).then(function (hit) {
      if (hit) return;
      return fill(c, null).then(function () { return markWhole(c); });
    });
  }).catch(function (e) { console.log("offline copy not whole yet: " + (e && e.message)); }));
});

// A stored file that is missing or damaged: the network's copy when it is this version's. When the server
// already has another version, a file of that one would not fit the rest of this copy: the page gets an error
// (and says so in plain words) while the worker fetches the new version whole, into which the page reloads.
// A first visit's copy, not whole yet, passes the download on as it arrives (the page shows its progress and
// checks the store itself) and keeps it once checked.
function serve(event, entry, navigation) {
  return caches.open(CACHE).then(function (c) {
    return stored(c, entry).then(function (bytes) {
      if (bytes) return response(bytes, entry);
      return c.match(WHOLE).then(function (whole) {
        if (!whole) return passOn(event, c, entry);
        return download(entry).then(function (fresh) {
          return c.put(entry.url, response(fresh.slice(0), entry)).then(function () { return response(fresh, entry); });
        }, function (e) {
          console.log("offline copy: " + e.message);
          self.registration.update().catch(function () {});
          if (navigation) return fetch(entry.url, { cache: "reload" });
          return new Response(entry.url + " is damaged in the offline copy and the site has no copy of this version",
                              { status: 503, statusText: "Not this version", headers: { "Content-Type": "text/plain" } });
        });
      });
    });
  });
}
function passOn(event, cache, entry) {
  return fetch(entry.url, { cache: "reload" }).then(function (r) {
    if (!r.ok || !r.body) return r;
    var two = r.body.tee();
    event.waitUntil(new Response(two[1]).arrayBuffer().then(function (bytes) {
      return matches(bytes, entry).then(function (ok) { if (ok) return cache.put(entry.url, response(bytes, entry)); });
    }).catch(function () {}));
    return new Response(two[0], { status: r.status, statusText: r.statusText, headers: r.headers });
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
  event.respondWith(serve(event, entry, request.mode === "navigate"));
});
