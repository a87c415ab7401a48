// Starts the game: checks what the browser offers, downloads the store with a progress bar, puts it where the
// engine reads it, starts the WebAssembly and connects the page's events to it.
(function () {
  "use strict";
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

  function problem(text) {
    if (stopped) return;
    stopped = true;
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
  window.addEventListener("error", function (e) {
    problem("Something went wrong while starting the game. Reloading the page usually helps. (" + (e.message || "error") + ")");
  });
  window.addEventListener("unhandledrejection", function (e) {
    problem("Something went wrong while starting the game. Reloading the page usually helps. (" + (e.reason && e.reason.message || e.reason) + ")");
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
    if (!stored) {  // the first visit loads from the network while the worker stores its copy
      registered.catch(function (e) { console.log("page: no offline copy: " + (e && e.message)); });
      return Promise.resolve();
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
  function storeProblem(why) {
    // A damaged file must not be served again from the offline copy: the next load fetches it afresh.
    if (window.caches) caches.keys().then(function (names) {
      names.filter(function (n) { return n.indexOf("bedtime-") === 0; }).forEach(function (n) {
        caches.open(n).then(function (c) { c.delete("store.bin"); c.delete("store.json"); });
      });
    }).catch(function () {});
    var help = navigator.onLine === false
      ? "The device seems to be offline: connect it to the internet, then reload the page."
      : "Reloading the page fetches them again; if that does not help, the game's server is having trouble, so please try again later.";
    problem("The game's pictures and sounds could not be loaded (" + why + "). " + help + " Your settings are kept.");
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
        problem("The game stopped unexpectedly. Reloading the page starts it again. (" + what + ")");
      }
    };
    var s = document.createElement("script");
    s.src = "bedtime.js";
    s.onerror = function () { storeProblem("bedtime.js could not be downloaded"); };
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
  // fits its width (letterboxed, nothing cut off) and a calm picture below asks to turn the device.
  function place(fixed) {
    var turn = document.getElementById("turn");
    var vw = window.innerWidth, vh = window.innerHeight, x = 0, y = 0, w = vw, h = vh;
    var upright = vh > vw;
    if (fixed) {
      // The test mode's screen: as large as fits, in its own proportions.
      var s = Math.min(vw / fixed[0], vh / fixed[1]);
      w = fixed[0] * s; h = fixed[1] * s;
    } else if (upright) {
      // The proportions the device has on its side, so that turning it only changes the picture's size: the
      // game lays a scene out once, for the proportions it starts with.
      h = vw * vw / vh;
    }
    x = (vw - w) / 2;
    // Upright, a little above the middle, with room below for the picture that asks to turn.
    y = upright ? (vh - h) * 0.4 : (vh - h) / 2;
    canvas.style.left = x + "px"; canvas.style.top = y + "px";
    canvas.style.width = w + "px"; canvas.style.height = h + "px";
    turn.style.display = upright && started ? "flex" : "none";
    turn.style.top = (y + h) + "px";
    turn.style.bottom = "0";
    return [w, h];
  }

  // ---- Once the game runs: size, input, back key, sound, pausing.
  window.btStarted = function (test) {
    var M = window.Module;
    started = true;
    document.getElementById("loading").style.display = "none";
    document.getElementById("status").textContent = "";
    canvas.style.visibility = "visible";
    console.log("page: started");
    // The first frame the game draws is on the next animation frame.
    requestAnimationFrame(function () {
      requestAnimationFrame(function () { console.log("page: first frame at " + Math.round(performance.now()) + " ms"); });
    });

    var fixed = test ? testScreen : null;
    // The drawing buffer's density: the device's, until the game finds it cannot keep up at it.
    var densityCap = Infinity;
    function resize() {
      place(fixed);
      var r = canvas.getBoundingClientRect();
      var density = Math.min(window.devicePixelRatio || 1, densityCap);
      var w = fixed ? fixed[0] : Math.max(1, Math.round(r.width * density));
      var h = fixed ? fixed[1] : Math.max(1, Math.round(r.height * density));
      if (canvas.width !== w || canvas.height !== h) { canvas.width = w; canvas.height = h; }
      M._bt_resize(Math.round(r.width), Math.round(r.height), w, h);
    }
    window.btDensityCap = function (d) {
      if (fixed || !(d < densityCap)) return;
      densityCap = d;
      console.log("page: drawing at " + d + " device pixels per page pixel");
      resize();
    };
    window.addEventListener("resize", resize);
    window.addEventListener("orientationchange", resize);
    resize();

    function at(e) {
      var r = canvas.getBoundingClientRect();
      return [e.clientX - r.left, e.clientY - r.top];
    }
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
        var r = canvas.getBoundingClientRect();
        return { x: r.left + x * r.width / canvas.width, y: r.top + (canvas.height - y) * r.height / canvas.height };
      },
      // Every button that can be pressed now, its touch box in page pixels: {name, left, top, right, bottom}.
      buttons: function () {
        var r = canvas.getBoundingClientRect(), sx = r.width / canvas.width, sy = r.height / canvas.height;
        return JSON.parse(M.UTF8ToString(M._bt_test_buttons())).map(function (b) {
          return { name: b.name, left: r.left + b.box[0] * sx, right: r.left + b.box[2] * sx,
                   top: r.top + (canvas.height - b.box[3]) * sy, bottom: r.top + (canvas.height - b.box[1]) * sy };
        });
      },
      screenshot: function () { M._bt_test_draw(); return canvas.toDataURL("image/png"); },
      figures: function () { return JSON.parse(M.UTF8ToString(M._bt_figures())); },
      resetFigures: function () { M._bt_figures_reset(); }
    };
  }
})();
