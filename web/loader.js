// Starts the game: checks what the browser offers, downloads the store with a progress bar, puts it where the
// engine reads it, starts the WebAssembly and connects the page's events to it.
(function () {
  "use strict";
  var params = new URLSearchParams(location.search);
  var testMode = params.has("test");
  var canvas = document.getElementById("canvas");
  var fill = document.getElementById("fill");
  var stopped = false;

  function problem(text) {
    if (stopped) return;
    stopped = true;
    document.getElementById("loading").style.display = "none";
    canvas.style.visibility = "hidden";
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

  if ("serviceWorker" in navigator && location.protocol !== "file:") {
    navigator.serviceWorker.register("sw.js").catch(function (e) { console.log("page: no offline copy: " + e.message); });
  }

  // ---- The store: one file and its table of contents, checked before use.
  function storeProblem(why) {
    problem("The game's pictures and sounds could not be loaded (" + why + "). " +
            "Please check the internet connection and reload the page. Your settings are kept.");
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
          fill.style.width = Math.min(100, Math.round(100 * got / total)) + "%";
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

  // ---- The game's arguments: the test mode takes a seed, a screen size, a first scene and a frame rate.
  function args() {
    var a = ["--res", "/res"];
    if (!testMode) return a;
    a.push("--headless");
    var seed = params.get("seed"), screen = params.get("screen"), scene = params.get("scene"), fps = params.get("fps");
    if (seed && /^[0-9]{1,19}$/.test(seed)) a.push("--seed", seed);
    if (screen && /^[0-9]{1,5}x[0-9]{1,5}$/.test(screen)) a.push("--screen", screen);
    if (scene && /^[A-Za-z0-9_]{1,40}$/.test(scene)) a.push("--scene", scene);
    if (fps && /^[0-9]{1,4}$/.test(fps)) a.push("--fps", fps);
    if (params.has("draw")) a.push("--draw-every-frame");  // for the figures
    return a;
  }

  function start(manifest, bytes) {
    window.Module = {
      canvas: canvas,
      arguments: args(),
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

  fetch("store.json").then(function (r) {
    if (!r.ok) throw new Error("store.json: " + r.status + " " + r.statusText);
    return r.json();
  }).then(function (manifest) {
    if (!manifest || !Array.isArray(manifest.files) || typeof manifest.size !== "number") throw new Error("store.json is not a table of contents");
    return download(manifest).then(function (bytes) { start(manifest, bytes); });
  }).catch(function (e) {
    storeProblem(e && e.message ? e.message : String(e));
  });

  // The game asks for the screen to stay lit while a song plays; browsers drop the lock when the page hides.
  window.btRequestWakeLock = function () {
    if (!window.btWantWakeLock || !navigator.wakeLock || document.visibilityState !== "visible") return;
    navigator.wakeLock.request("screen").then(function (l) { window.btWakeLock = l; }).catch(function () {});
  };

  // ---- Once the game runs: size, input, back key, sound, pausing.
  window.btStarted = function (test) {
    var M = window.Module;
    document.getElementById("loading").style.display = "none";
    canvas.style.visibility = "visible";
    console.log("page: started");
    // The first frame the game draws is on the next animation frame.
    requestAnimationFrame(function () {
      requestAnimationFrame(function () { console.log("page: first frame at " + Math.round(performance.now()) + " ms"); });
    });

    var fixed = null;
    if (test) {
      var sz = /^([0-9]+)x([0-9]+)$/.exec(params.get("screen") || "1920x1080");
      fixed = [parseInt(sz[1], 10), parseInt(sz[2], 10)];
    }
    function resize() {
      var r = canvas.getBoundingClientRect();
      var dpr = window.devicePixelRatio || 1;
      var w = fixed ? fixed[0] : Math.max(1, Math.round(r.width * dpr));
      var h = fixed ? fixed[1] : Math.max(1, Math.round(r.height * dpr));
      if (canvas.width !== w || canvas.height !== h) { canvas.width = w; canvas.height = h; }
      M._bt_resize(Math.round(r.width), Math.round(r.height), w, h);
    }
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
        startSound();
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
    canvas.addEventListener("touchcancel", touches(5), opts);
    canvas.addEventListener("mousedown", function (e) { startSound(); var p = at(e); M._bt_pointer(0, e.button, p[0], p[1]); });
    window.addEventListener("mousemove", function (e) { var p = at(e); M._bt_pointer(1, 0, p[0], p[1]); });
    window.addEventListener("mouseup", function (e) { startSound(); var p = at(e); M._bt_pointer(2, e.button, p[0], p[1]); });

    // Back: Escape, the browser's back button and Android's back key (which goes back in the history). The
    // page keeps one entry of its own in the history so that back never leaves the game.
    window.addEventListener("keydown", function (e) {
      startSound();
      if (e.key === "Escape" || e.key === "GoBack" || e.key === "BrowserBack") {
        e.preventDefault();
        if (!e.repeat) M._bt_back();
      }
    });
    history.pushState({ bedtime: true }, "");
    window.addEventListener("popstate", function () {
      M._bt_back();
      history.pushState({ bedtime: true }, "");
    });

    // Sound starts with the first touch, as browsers require; the game does not wait for it. Browsers allow it
    // only from a finger lifted, a click or a key (not a finger put down), so every one of them tries.
    var audio = null;
    function startSound() {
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
      if (visible) window.btRequestWakeLock();
      console.log("page: " + (visible ? "shown" : "hidden"));
    });
    window.addEventListener("blur", function () { M._bt_pointer(6, 0, 0, 0); });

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
      screenshot: function () { M._bt_test_draw(); return canvas.toDataURL("image/png"); },
      figures: function () { return JSON.parse(M.UTF8ToString(M._bt_figures())); },
      resetFigures: function () { M._bt_figures_reset(); }
    };
  }
})();
