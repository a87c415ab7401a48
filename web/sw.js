// Keeps the game playable offline: everything the page loads is stored on the first visit and served from
// there afterwards. A new build has a new version (filled in by scripts/web) and replaces the old copy.
var VERSION = "@VERSION@";
var FILES = @FILES@;
var CACHE = "bedtime-" + VERSION;

self.addEventListener("install", function (event) {
  event.waitUntil(caches.open(CACHE).then(function (c) { return c.addAll(FILES); }).then(function () {
    return self.skipWaiting();
  }));
});

self.addEventListener("activate", function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (n) { return n.indexOf("bedtime-") === 0 && n !== CACHE; })
      .map(function (n) { return caches.delete(n); }));
  }).then(function () { return self.clients.claim(); }));
});

self.addEventListener("fetch", function (event) {
  var request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  // The page itself with or without its query (the test mode's seed and size) is the same file.
  event.respondWith(caches.open(CACHE).then(function (c) {
    return c.match(request, { ignoreSearch: true }).then(function (hit) {
      return hit || fetch(request);
    });
  }));
});
