// Starts the game: checks what the browser offers, downloads the store with a progress bar, puts it where the
// engine reads it, starts the WebAssembly and connects the page's events to it.
(function () {
  "use strict";
  // The page's own watchdog (index.html) waits for this; a late loader takes its message back.
  if (window.btLoaderRan === "missing") {
    document.getElementById("problem").style.display = "none";
    document.getElementById("loading").style.display = "";
  }
  window.btLoaderRan = true;
  var params = new URLSearchParams(location.search);
  var testMode = params.has("test");
  var canvas = document.getElementById("canvas");
  var fill = document.getElementById("fill");
  var stopped = false;
  var started = false;

  // Back (the browser's button, Android's back key) never leaves the page, not even while it loads: the page
  // keeps one entry of its own in the history; once the game runs, back goes to the game.
  var onBack = null;
  history.pushState({ bedtime: true }, "");
  window.addEventListener("popstate", function () {
    if (onBack) onBack();
    history.pushState({ bedtime: true }, "");
  });
  // No context menu or dragged picture from a long press anywhere on the page.
  document.addEventListener("contextmenu", function (e) { e.preventDefault(); });
  document.addEventListener("dragstart", function (e) { e.preventDefault(); });

  // Words that fit the case: offline, say to connect; the site's files broken, try later (reloading cannot
  // help); reloading only where it does.
  function offline() { return navigator.onLine === false; }
  function siteProblem(what) {
    return offline()
      ? "The device seems to be offline: connect it to the internet, then open the game again. Your settings are kept."
      : "The game's site has a problem right now (" + what + "). Please try again later. Your settings are kept.";
  }
  function problem(text) {
    if (stopped) return;
    stopped = true;
    reloadIntoNewVersion();
    document.getElementById("loading").style.display = "none";
    canvas.style.visibility = "hidden";
    document.getElementById("turn").style.display = "none";
    document.getElementById("problem-text").textContent = text;
    document.getElementById("problem").style.display = "flex";
    console.log("page: problem: " + text);
  }
  function note(text) {
    var n = document.getElementById("note");
    n.textContent = text;
    n.style.display = "block";
    setTimeout(function () { n.style.display = "none"; }, 8000);
  }
  window.btProblem = problem;
  // A script of the game's that does not run (cut short, an error page in its place) is the site's fault.
  window.addEventListener("error", function (e) {
    var what = e.message || "error";
    if (/bedtime\.js$/.test(e.filename || "") && !started) problem(siteProblem("bedtime.js does not run: " + what));
    else problem("Something went wrong while starting the game. Reloading the page usually helps. (" + what + ")");
  });
  window.addEventListener("unhandledrejection", function (e) {
    problem("Something went wrong while starting the game. Reloading the page usually helps. (" + (e.reason && e.reason.message || e.reason) + ")");
  });
  // A stored file found damaged while the site already has a newer version: the worker stores that one whole
  // and takes charge, and the page, stopped by the damaged file, reloads into it (once: anything announcing
  // versions in a loop is ignored).
  var renewed = false;
  function reloadIntoNewVersion() {
    if (!renewed) return;
    var last = Number(sessionStorageGet("bedtime-renewed") || 0);
    if (Date.now() - last < 30000) return;
    sessionStorageSet("bedtime-renewed", String(Date.now()));
    console.log("page: a new version is stored; reloading into it");
    location.reload();
  }
  if ("serviceWorker" in navigator && navigator.serviceWorker.controller)
    navigator.serviceWorker.addEventListener("controllerchange", function () {
      renewed = true;
      if (stopped) reloadIntoNewVersion();
    });

  // ---- What the browser offers.
  var gl = null;
  try { gl = document.createElement("canvas").getContext("webgl", { stencil: true }); } catch (e) { gl = null; }
  if (!gl) {
    problem("This browser cannot show the game, because its 3D drawing (WebGL) is switched off or missing. " +
            "Turning on hardware acceleration in the browser's settings, or another browser, will help.");
    return;
  }
  var storage = true;
  try {
    window.localStorage.setItem("bedtime-probe", "1");
    window.localStorage.removeItem("bedtime-probe");
  } catch (e) {
    storage = false;
  }
  if (!storage) note("This browser does not let the game keep its settings: they go back to the start next time.");

  // ---- The offline copy. A page that runs from a stored copy first asks whether a new version is out: the
  // worker stores it only once every file has arrived whole, and then the page reloads into it. A new version
  // that does not arrive whole (or no network) leaves the stored copy playing.
  function offlineCopy() {
    if (!("serviceWorker" in navigator) || location.protocol === "file:") return Promise.resolve();
    var sw = navigator.serviceWorker;
    var stored = !!sw.controller;
    var registered = sw.register("sw.js");
    if (!stored) {
      // A first visit fetches through the worker, which keeps each file as it passes: one download. A worker
      // that does not take charge soon (refused, no room) leaves the page to fetch by itself.
      var charge = new Promise(function (resolve) {
        sw.addEventListener("controllerchange", function () { resolve(); });
        setTimeout(resolve, 10000);
      });
      return registered.then(function () { return charge; }, function (e) {
        console.log("page: no offline copy: " + (e && e.message));
      });
    }
    return registered.then(function (reg) {
      var newer = new Promise(function (resolve) {
        var w = reg.installing || reg.waiting;
        function follow(worker) {
          function check() {
            if (worker.state === "activated") resolve(true);
            else if (worker.state === "redundant") resolve(false);
          }
          worker.addEventListener("statechange", check);
          check();
        }
        if (w) follow(w);
        reg.addEventListener("updatefound", function () { follow(reg.installing); });
        reg.update().then(function () { if (!reg.installing && !reg.waiting) resolve(false); }, function () { resolve(false); });
      });
      var patience = new Promise(function (resolve) { setTimeout(function () { resolve(false); }, 20000); });
      return Promise.race([newer, patience]).then(function (renewed) {
        if (!renewed) return;
        var last = Number(sessionStorageGet("bedtime-renewed") || 0);
        if (Date.now() - last < 30000) return;  // once, should anything keep announcing versions
        sessionStorageSet("bedtime-renewed", String(Date.now()));
        console.log("page: a new version is stored; reloading into it");
        location.reload();
        return new Promise(function () {});
      });
    }).catch(function (e) { console.log("page: no offline copy: " + (e && e.message)); });
  }
  function sessionStorageGet(k) { try { return window.sessionStorage.getItem(k); } catch (e) { return null; } }
  function sessionStorageSet(k, v) { try { window.sessionStorage.setItem(k, v); } catch (e) {} }

  // ---- The store: one file and its table of contents, checked before use.
  // The worker checks every file it hands over, so a damaged store never comes from the offline copy: what is
  // stored stays for the next visit.
  function storeProblem(why) {
    problem("The game's pictures and sounds could not be loaded. " + siteProblem(why));
  }

  var lastSaid = -1;
  function progress(percent) {
    fill.style.width = percent + "%";
    document.getElementById("bar").setAttribute("aria-valuenow", String(percent));
    // Said aloud in quarters, not at every chunk.
    var quarter = Math.floor(percent / 25);
    if (quarter !== lastSaid) {
      lastSaid = quarter;
      document.getElementById("status").textContent = "Loading the game: " + percent + " percent";
    }
  }

  function download(manifest) {
    return fetch("store.bin").then(function (r) {
      if (!r.ok) throw new Error("store.bin: " + r.status + " " + r.statusText);
      var total = manifest.size, got = 0, parts = [];
      if (!r.body || !r.body.getReader) return r.arrayBuffer().then(function (b) { return new Uint8Array(b); });
      var reader = r.body.getReader();
      function pump() {
        return reader.read().then(function (step) {
          if (step.done) {
            var all = new Uint8Array(got), at = 0;
            parts.forEach(function (p) { all.set(p, at); at += p.length; });
            return all;
          }
          parts.push(step.value);
          got += step.value.length;
          progress(Math.min(100, Math.round(100 * got / total)));
          return pump();
        });
      }
      return pump();
    }).then(function (bytes) {
      if (bytes.length !== manifest.size) throw new Error("store.bin is " + bytes.length + " bytes, not " + manifest.size);
      if (!(window.crypto && crypto.subtle)) return bytes;  // plain http on a network: the size has to do
      return crypto.subtle.digest("SHA-256", bytes).then(function (d) {
        var hex = Array.prototype.map.call(new Uint8Array(d), function (b) { return (b + 256).toString(16).slice(1); }).join("");
        if (hex !== manifest.sha256) throw new Error("store.bin is damaged (its checksum does not match)");
        return bytes;
      });
    });
  }

  // ---- The game's arguments: the test mode takes a seed, a screen size, a first scene and a frame rate. A
  // value that is not of its form is refused with the one that is wrong, before anything starts.
  var testScreen = null;
  function args() {
    var a = ["--res", "/res"];
    if (!testMode) return a;
    a.push("--headless");
    var forms = [
      ["seed", /^[0-9]{1,19}$/, "a whole number", "--seed"],
      ["screen", /^[1-9][0-9]{0,4}x[1-9][0-9]{0,4}$/, "a size like 1920x1080", "--screen"],
      ["scene", /^[A-Za-z0-9_]{1,40}$/, "a scene's name", "--scene"],
      ["fps", /^[1-9][0-9]{0,3}$/, "frames a second, like 60", "--fps"]
    ];
    // screen=page: the size a real visit gets on this page (how the layout tests hold a device).
    if (params.get("screen") === "page") {
      var box = place(null), dpr = window.devicePixelRatio || 1;
      params.set("screen", Math.max(1, Math.round(box[0] * dpr)) + "x" + Math.max(1, Math.round(box[1] * dpr)));
    }
    for (var i = 0; i < forms.length; i++) {
      var f = forms[i], v = params.get(f[0]);
      if (v === null) continue;
      if (!f[1].test(v)) {
        problem("The page's address is not understood: " + f[0] + "=" + JSON.stringify(v).slice(1, -1).slice(0, 40) +
                " should be " + f[2] + ".");
        return null;
      }
      a.push(f[3], v);
    }
    var sz = /^([0-9]+)x([0-9]+)$/.exec(params.get("screen") || "1920x1080");
    testScreen = [parseInt(sz[1], 10), parseInt(sz[2], 10)];
    if (params.has("draw")) a.push("--draw-every-frame");  // for the figures
    return a;
  }
  var gameArgs = args();

  function start(manifest, bytes) {
    window.Module = {
      canvas: canvas,
      arguments: gameArgs,
      print: function (line) { console.log(line); },
      printErr: function (line) { console.warn(line); },
      preRun: [function () {
        var FS = window.Module.FS;
        manifest.files.forEach(function (f) {
          var path = "/res/" + f[0];
          FS.mkdirTree(path.substring(0, path.lastIndexOf("/")));
          FS.writeFile(path, bytes.subarray(f[1], f[1] + f[2]));
        });
      }],
      onAbort: function (what) {
        // Before the game runs, an abort is its files' (a wasm that does not compile or arrive).
        if (!started) problem(siteProblem("bedtime.wasm cannot start: " + what));
        else problem("The game stopped unexpectedly. Reloading the page starts it again. (" + what + ")");
      }
    };
    var s = document.createElement("script");
    s.src = "bedtime.js";
    s.onerror = function () { problem(siteProblem("bedtime.js could not be downloaded")); };
    document.body.appendChild(s);
  }

  if (!gameArgs) return;
  offlineCopy().then(function () { return fetch("store.json"); }).then(function (r) {
    if (!r.ok) throw new Error("store.json: " + r.status + " " + r.statusText);
    return r.json();
  }).then(function (manifest) {
    if (!manifest || !Array.isArray(manifest.files) || typeof manifest.size !== "number") throw new Error("store.json is not a table of contents");
    return download(manifest).then(function (bytes) { start(manifest, bytes); });
  }).catch(function (e) {
    storeProblem(e && e.message ? e.message : String(e));
  });

  // ---- The screen kept on while the game wants it (the night, until its end). Browsers drop the lock
  // whenever the page is hidden, and may refuse it until a touch: it is asked for again on each.
  var wake = { want: false, lock: null, asking: false };
  function askWakeLock() {
    if (!wake.want || wake.lock || wake.asking || !navigator.wakeLock || document.visibilityState !== "visible") return;
    wake.asking = true;
    console.log("page: wake lock asked for");
    navigator.wakeLock.request("screen").then(function (lock) {
      wake.asking = false;
      if (!wake.want) { lock.release().catch(function () {}); return; }
      wake.lock = lock;
      console.log("page: wake lock held");
      lock.addEventListener("release", function () {
        if (wake.lock !== lock) return;
        wake.lock = null;
        console.log("page: wake lock dropped by the browser");
      });
    }, function (e) {
      wake.asking = false;
      console.log("page: wake lock refused (" + (e && e.name) + ")");
    });
  }
  window.btKeepScreenOn = function (on) {
    wake.want = !!on;
    if (on) { askWakeLock(); return; }
    var lock = wake.lock;
    wake.lock = null;
    if (lock) {
      lock.release().catch(function () {});
      console.log("page: wake lock let go");
    }
  };

  // ---- Where the game lies on the page: the whole screen held sideways; held upright, the landscape game
  // fits its width (letterboxed, nothing cut off) and a calm picture below asks to turn the device. A panel for
  // grown-ups (settings, the gate, the shop, the maker's games) on an upright phone, where the strip is lower
  // than the lowest phone held sideways, shows the game turned a quarter and filling the screen, so that its
  // controls are as large as held sideways. A tablet's strip is tall enough as it is.
  var panelOpen = false;
  var layout = { x: 0, y: 0, w: 0, h: 0, turned: false };
  function place(fixed) {
    var turn = document.getElementById("turn");
    var vw = window.innerWidth, vh = window.innerHeight, x = 0, y = 0, w = vw, h = vh;
    var upright = vh > vw;
    var strip = fixed ? vw * fixed[1] / fixed[0] : vw * vw / vh;
    var turned = upright && panelOpen && started && strip < 360;
    var sw = turned ? vh : vw, sh = turned ? vw : vh;  // the screen as the game sees it
    w = sw; h = sh;
    if (fixed) {
      // The test mode's screen: as large as fits, in its own proportions.
      var s = Math.min(sw / fixed[0], sh / fixed[1]);
      w = fixed[0] * s; h = fixed[1] * s;
    } else if (upright && !turned) {
      // The proportions the device has on its side, so that turning it only changes the picture's size: the
      // game lays a scene out once, for the proportions it starts with.
      h = vw * vw / vh;
    }
    x = (vw - w) / 2;
    // Upright, a little above the middle, with room below for the picture that asks to turn.
    y = upright && !turned ? (vh - h) * 0.4 : (vh - h) / 2;
    canvas.style.left = x + "px"; canvas.style.top = y + "px";
    canvas.style.width = w + "px"; canvas.style.height = h + "px";
    canvas.style.transform = turned ? "rotate(90deg)" : "";
    layout = { x: x, y: y, w: w, h: h, turned: turned };
    turn.style.display = upright && started && !turned ? "flex" : "none";
    turn.style.top = (y + h) + "px";
    turn.style.bottom = "0";
    return [w, h];
  }
  // Page pixels from the canvas's own top left (as the game takes them) to the page's, and back.
  function toPage(lx, ly) {
    var L = layout;
    if (!L.turned) return [L.x + lx, L.y + ly];
    return [L.x + L.w / 2 - (ly - L.h / 2), L.y + L.h / 2 + (lx - L.w / 2)];
  }
  function fromPage(px, py) {
    var L = layout;
    if (!L.turned) return [px - L.x, py - L.y];
    return [L.w / 2 + (py - L.y - L.h / 2), L.h / 2 - (px - L.x - L.w / 2)];
  }

  // ---- Once the game runs: size, input, back key, sound, pausing.
  window.btStarted = function (test) {
    var M = window.Module;
    started = true;
    document.getElementById("loading").style.display = "none";
    document.getElementById("status").textContent = "";
    canvas.style.visibility = "visible";
    console.log("page: started");
    // The first visit's offline copy becomes whole now: the worker adds what the page did not fetch.
    if (navigator.serviceWorker && navigator.serviceWorker.controller)
      navigator.serviceWorker.controller.postMessage({ bedtime: "started" });
    // The first frame the game draws is on the next animation frame.
    requestAnimationFrame(function () {
      requestAnimationFrame(function () { console.log("page: first frame at " + Math.round(performance.now()) + " ms"); });
    });

    var fixed = test ? testScreen : null;
    // The drawing buffer's density: the device's, until the game finds it cannot keep up at it.
    var densityCap = Infinity;
    function resize() {
      place(fixed);
      var r = { width: layout.w, height: layout.h };
      var density = Math.min(window.devicePixelRatio || 1, densityCap);
      var w = fixed ? fixed[0] : Math.max(1, Math.round(r.width * density));
      var h = fixed ? fixed[1] : Math.max(1, Math.round(r.height * density));
      if (canvas.width !== w || canvas.height !== h) { canvas.width = w; canvas.height = h; }
      M._bt_resize(r.width, r.height, w, h, window.innerHeight > window.innerWidth && !layout.turned ? 1 : 0);
    }
    window.btPanel = function (open) {
      if (panelOpen === !!open) return;
      panelOpen = !!open;
      resize();
    };
    window.btDensityCap = function (d) {
      if (fixed || !(d < densityCap)) return;
      densityCap = d;
      console.log("page: drawing at " + d + " device pixels per page pixel");
      resize();
    };
    window.addEventListener("resize", resize);
    window.addEventListener("orientationchange", resize);
    resize();

    function at(e) { return fromPage(e.clientX, e.clientY); }
    function touches(kind) {
      return function (e) {
        e.preventDefault();
        if (kind !== 7) startSound();
        for (var i = 0; i < e.changedTouches.length; i++) {
          var t = e.changedTouches[i], p = at(t);
          M._bt_pointer(kind, t.identifier, p[0], p[1]);
        }
      };
    }
    var opts = { passive: false };
    canvas.addEventListener("touchstart", touches(3), opts);
    canvas.addEventListener("touchmove", touches(4), opts);
    canvas.addEventListener("touchend", touches(5), opts);
    canvas.addEventListener("touchcancel", touches(7), opts);
    canvas.addEventListener("mousedown", function (e) { startSound(); var p = at(e); M._bt_pointer(0, e.button, p[0], p[1]); });
    window.addEventListener("mousemove", function (e) { var p = at(e); M._bt_pointer(1, 0, p[0], p[1]); });
    window.addEventListener("mouseup", function (e) { startSound(); var p = at(e); M._bt_pointer(2, e.button, p[0], p[1]); });

    // Back: Escape, the browser's back button and Android's back key (which goes back in the history).
    window.addEventListener("keydown", function (e) {
      startSound();
      if (e.key === "Escape" || e.key === "GoBack" || e.key === "BrowserBack") {
        e.preventDefault();
        if (!e.repeat) M._bt_back();
      }
    });
    onBack = function () { M._bt_back(); };

    // Sound starts with the first touch, as browsers require; the game does not wait for it. Browsers allow it
    // only from a finger lifted, a click or a key (not a finger put down), so every one of them tries.
    var audio = null;
    function startSound() {
      askWakeLock();
      lockLandscape();
      if (test) return;
      if (audio) {
        if (audio.state === "suspended" && document.visibilityState === "visible") audio.resume();
        return;
      }
      var Ctx = window.AudioContext || window.webkitAudioContext;
      if (!Ctx) return;
      var rate = M._bt_audio_start();
      try { audio = new Ctx({ sampleRate: rate }); } catch (e) { audio = new Ctx(); }
      var node = audio.createScriptProcessor(2048, 0, 2);
      node.onaudioprocess = function (e) {
        var n = e.outputBuffer.length, l = e.outputBuffer.getChannelData(0), r = e.outputBuffer.getChannelData(1);
        var p = M._bt_audio_render(n) >> 2, heap = M.HEAPF32, peak = 0;
        for (var i = 0; i < n; i++) {
          l[i] = heap[p + 2 * i];
          r[i] = heap[p + 2 * i + 1];
          peak = Math.max(peak, Math.abs(l[i]), Math.abs(r[i]));
        }
        window.btSoundPeak = Math.max(window.btSoundPeak || 0, peak);  // what a test can hear
      };
      node.connect(audio.destination);
      audio.resume();
      window.btAudio = audio;
    }

    // A hidden page stops: no frames and no sound until it is shown again.
    document.addEventListener("visibilitychange", function () {
      var visible = document.visibilityState === "visible";
      M._bt_visible(visible ? 1 : 0);
      if (audio) { if (visible) audio.resume(); else audio.suspend(); }
      console.log("page: " + (visible ? "shown" : "hidden"));
      if (visible) askWakeLock();
    });
    window.addEventListener("blur", function () { M._bt_pointer(6, 0, 0, 0); });

    // Installed to the home screen (or in full screen) the game holds landscape where the browser lets it.
    var lockTried = false;
    function lockLandscape() {
      if (lockTried || !(screen.orientation && screen.orientation.lock)) return;
      var installed = window.matchMedia && (matchMedia("(display-mode: fullscreen)").matches || matchMedia("(display-mode: standalone)").matches);
      if (!installed && !document.fullscreenElement) return;
      lockTried = true;
      screen.orientation.lock("landscape").catch(function () {});
    }
    lockLandscape();

    // Persistent storage keeps the grown-up's settings when the browser clears space; asked for once a setting
    // is changed, since browsers grant it more readily to a page that is used.
    window.btSettingChanged = function () {
      window.btSettingChanged = function () {};
      if (navigator.storage && navigator.storage.persist)
        navigator.storage.persist().then(function (granted) { console.log("page: storage kept for good: " + granted); }, function () {});
    };

    if (test) installTestHooks(M, canvas);
  };

  // ---- The test mode's hooks for the driver (web/test/driver.mjs).
  function installTestHooks(M, canvas) {
    var pending = null;
    window.btTestDone = function (rc) { var p = pending; pending = null; if (p) p(rc); };
    function job(start) { return new Promise(function (resolve) { pending = resolve; start(); }); }
    var scratch = M._malloc(8);
    window.bt = {
      frames: function (n) { return job(function () { M._bt_test_frames(n); }); },
      wait: function (s) { return job(function () { M._bt_test_wait(s); }); },
      untilScene: function (name, s) { return job(function () { M.ccall("bt_test_until_scene", null, ["string", "number"], [name, s]); }); },
      say: function (line) { M.ccall("bt_test_say", null, ["string"], [line]); },
      scene: function () { return M.UTF8ToString(M._bt_test_scene()); },
      image: function (name) { return JSON.parse(M.ccall("bt_test_image", "string", ["string"], [name])); },
      // The object's centre in page pixels from the canvas's top left, or null.
      locate: function (name) {
        if (!M.ccall("bt_test_locate", "number", ["string", "number"], [name, scratch])) return null;
        var x = M.HEAPF32[scratch >> 2], y = M.HEAPF32[(scratch >> 2) + 1];
        var p = toPage(x * layout.w / canvas.width, (canvas.height - y) * layout.h / canvas.height);
        return { x: p[0], y: p[1] };
      },
      // Every button that can be pressed now, its touch box in page pixels: {name, left, top, right, bottom}.
      buttons: function () {
        var sx = layout.w / canvas.width, sy = layout.h / canvas.height;
        return JSON.parse(M.UTF8ToString(M._bt_test_buttons())).map(function (b) {
          var a = toPage(b.box[0] * sx, (canvas.height - b.box[3]) * sy), c = toPage(b.box[2] * sx, (canvas.height - b.box[1]) * sy);
          return { name: b.name, left: Math.min(a[0], c[0]), right: Math.max(a[0], c[0]),
                   top: Math.min(a[1], c[1]), bottom: Math.max(a[1], c[1]) };
        });
      },
      // Whether the game is shown turned a quarter (a grown-up's panel on an upright screen).
      turned: function () { return layout.turned; },
      // The touch-taking boxes of the ad overlay (the banner), in page pixels.
      adBoxes: function () {
        var sx = layout.w / canvas.width, sy = layout.h / canvas.height;
        return JSON.parse(M.UTF8ToString(M._bt_test_ad_boxes())).map(function (b) {
          var a = toPage(b[0] * sx, (canvas.height - b[3]) * sy), c = toPage(b[2] * sx, (canvas.height - b[1]) * sy);
          return { left: Math.min(a[0], c[0]), right: Math.max(a[0], c[0]), top: Math.min(a[1], c[1]), bottom: Math.max(a[1], c[1]) };
        });
      },
      screenshot: function () { M._bt_test_draw(); return canvas.toDataURL("image/png"); },
      figures: function () { return JSON.parse(M.UTF8ToString(M._bt_figures())); },
      resetFigures: function () { M._bt_figures_reset(); }
    };
  }
})();
