// The page's half of the browser machine, built into the program's script. The game's thread
// only sleeps between its blocking points; while it sleeps this code paints the frame buffer,
// queues key strokes and plays sounds, and the game picks up keys and sound ends when it wakes.
var NubboPage = (function () {
  var WIDTH = 320;
  var HEIGHT = 200;
  var GRAPHICS_MODE = 0x13;
  // Strokes waiting for the game's next blocking point; the game's own queue holds 15.
  var KEY_LIMIT = 64;
  // The browser's own end of a clip normally comes first; the timer waits this much longer.
  var END_MARGIN_MS = 250;

  var keys = [];
  var frameBuffer = 0;
  var palette = 0;
  var mode = 3;
  var started = false;
  var canvas = null;
  var context = null;
  var image = null;
  var pixels = null;
  var lut = new Uint32Array(256);
  var audio = null;
  var audioFailed = false;  // the browser has no sound context, or would not make one
  var resuming = false;  // a key or touch has asked the suspended audio context to run
  var painted = false;   // the first frame of the game's picture is on the screen
  var afterFirst = [];
  var sounds = {};
  var traceLines = [];
  var beforePaint = null;
  // The house was pressed and the game has not yet been told (web.cpp takes it at its next
  // blocking point); the page's test of whether the game's screen is its menu (shell.js).
  var homeWanted = false;
  var menuTest = null;
  var changed = false;      // the game's screen differs from the canvas
  var frameAsked = false;   // an animation frame is asked for
  var wakeGame = null;      // ends the game's wait for a key (waitForWake)
  var wakeTimer = 0;
  var watcher = null;       // told when the game may have begun or ended listening, spoken, drawn
  var watchPending = false;

  // Extended keys: 0 then the PC scan code, as the desktop back end gives them.
  var SCAN = {
    ArrowUp: 72, ArrowDown: 80, ArrowLeft: 75, ArrowRight: 77,
    Home: 71, End: 79, PageUp: 73, PageDown: 81, Insert: 82, Delete: 83,
    F1: 59, F2: 60, F3: 61, F4: 62, F5: 63, F6: 64, F7: 65, F8: 66, F9: 67, F10: 68, F12: 134
  };
  // Keys with a character code of their own, and their scan codes. Tab is the page's: it moves
  // the focus among the page's controls.
  var NAMED = { Escape: [27, 1], Backspace: [8, 14], Enter: [13, 28] };

  function element(id) { return document.getElementById(id); }

  // The start-up's steps on the browser's performance timeline (web/bench/startup-bench.mjs shows them).
  function mark(name) {
    if (window.performance && performance.mark) performance.mark(name);
  }

  // The sound context is made at the first key, touch or clip, or once the menu is on the screen
  // and the browser is idle, but not before the first frame: making the first one starts the
  // browser's audio service, a fifth of a second or more, and until a gesture browsers keep it
  // suspended anyway.
  function ensureAudio() {
    if (audio || audioFailed) return;
    var Context = window.AudioContext || window.webkitAudioContext;
    try {
      audio = Context ? new Context() : null;
    } catch (e) {
      audio = null;
    }
    audioFailed = !audio;
  }

  function resumeAudio() {
    ensureAudio();
    if (audio && audio.state === 'suspended' && !resuming) {
      resuming = true;
      audio.resume().then(function () { resuming = false; }, function () { resuming = false; });
    }
  }

  // Plays `samples` now, through the page's output stage (web/output.js: the ceiling every sound
  // on the page is held under); the source, or null where the browser would not.
  function play(samples, rate, onEnd) {
    try {
      return NubboOutput.play(audio, samples, rate, onEnd);
    } catch (e) {
      return null;
    }
  }

  // The last clip, when it was started while the tab was hidden and so was not heard; and its
  // replay once the page shows again.
  var unheard = null;
  var replay = null;

  function stopReplay() {
    if (!replay) return;
    replay.onended = null;
    try { replay.stop(); } catch (e) {}
    replay.disconnect();
    replay = null;
  }

  // The page shows again: the clip the child missed is heard now. Should the game still wait on it,
  // it waits until this replay ends; otherwise the game goes on as it did, and the next clip cuts in.
  function onVisible() {
    if (document.hidden || !unheard || !audio) return;
    var missed = unheard;
    unheard = null;
    var entry = sounds[missed.id];
    var waiting = entry && !entry.done;
    if (waiting) clearTimeout(entry.timer);
    resumeAudio();
    var source = play(missed.samples, missed.rate, function () {
      if (replay === source) replay = null;
      if (waiting) {
        entry.done = true;
        wake();
      }
    });
    if (!source) {
      if (waiting) {
        entry.done = true;
        wake();
      }
      return;
    }
    if (waiting) {
      entry.source = source;
      entry.timer = setTimeout(function () {
        entry.done = true;
        wake();
      }, missed.samples.length * 1000 / missed.rate + END_MARGIN_MS * 2);
    } else {
      replay = source;
    }
  }

  // The game waits for a key with none waiting for it: a stroke now answers what it asks.
  function listening() {
    return wakeGame !== null && keys.length === 0 && !homeWanted;
  }

  // Tells the watcher once the game's thread has settled (never from inside the game's call).
  function poke() {
    if (!watcher || watchPending) return;
    watchPending = true;
    setTimeout(function () {
      watchPending = false;
      if (watcher) watcher(listening());
    }, 0);
  }

  function wake() {
    poke();
    if (!wakeGame) return;
    var resume = wakeGame;
    wakeGame = null;
    clearTimeout(wakeTimer);
    resume();
  }

  function pushStroke(ascii, scan) {
    resumeAudio();
    if (keys.length < KEY_LIMIT) keys.push(ascii * 256 + scan);
    wake();
  }

  // The house: back to the menu from wherever the game is. It is no key in the game's queue, which
  // the game empties before every question, but a request the back end keeps until the game is
  // at its menu; the keys typed before it were meant for the screen being left.
  function goHome() {
    resumeAudio();
    if (!started || mode !== GRAPHICS_MODE) return;
    keys.length = 0;
    homeWanted = true;
    wake();  // a game asleep in its wait for a key takes the request now
  }

  // A key event as (character code, scan code), or null when it is not the game's key.
  function strokeOf(event) {
    if (event.ctrlKey || event.metaKey || event.altKey) return null;  // the browser's shortcuts
    // The digit keys give their digits by position on every layout (an unshifted French "1" types
    // "&"); with Shift they keep the layout's character, and the keypad without Num Lock its arrows.
    var digit = /^(Digit|Numpad)([0-9])$/.exec(event.code || '');
    if (digit && !event.shiftKey && (digit[1] === 'Digit' || /^[0-9]$/.test(event.key))) {
      return [48 + Number(digit[2]), 0];
    }
    if (NAMED.hasOwnProperty(event.key)) return NAMED[event.key];
    if (SCAN.hasOwnProperty(event.key)) return [0, SCAN[event.key]];
    if (event.key.length === 1) {
      var code = event.key.charCodeAt(0);
      // Only the PC's character range has codes; 0 would read as an extended key.
      if (code >= 32 && code <= 255 && code !== 127) return [code, 0];
    }
    return null;
  }

  function toggleFullscreen() {
    var doc = document;
    if (doc.fullscreenElement || doc.webkitFullscreenElement) {
      (doc.exitFullscreen || doc.webkitExitFullscreen).call(doc);
      return;
    }
    var root = doc.documentElement;
    var request = root.requestFullscreen || root.webkitRequestFullscreen;
    if (request) {
      var result = request.call(root);
      if (result && result.catch) result.catch(function () {});
    }
  }

  function isControl(target) {
    return !!target && target.nodeType === 1 && /^(BUTTON|A|INPUT|SELECT|TEXTAREA|SUMMARY)$/.test(target.tagName);
  }

  function onKeyDown(event) {
    if (event.key === 'F11' || (event.altKey && event.key === 'Enter')) {
      event.preventDefault();
      if (!event.repeat) toggleFullscreen();
      return;
    }
    // While a window of the page is open over the game (the parents' area, its gate), keys are
    // typed there, not to the game behind it.
    if (document.querySelector('dialog[open]')) return;
    // Enter and Space press a focused control of the page, as in any page.
    if ((event.key === 'Enter' || event.key === ' ') && isControl(event.target)) return;
    var stroke = strokeOf(event);
    if (stroke === null) return;
    // Handled keys are the game's alone: no scrolling, no focus moves, no button presses.
    event.preventDefault();
    pushStroke(stroke[0], stroke[1]);
  }

  // Painting waits for a change: a game that waits for a key leaves the browser at rest.
  function askFrame() {
    if (frameAsked) return;
    frameAsked = true;
    requestAnimationFrame(paint);
  }

  function paint() {
    frameAsked = false;
    if (!changed || !started || mode !== GRAPHICS_MODE) return;
    // The page around the game may hold back a frame it is about to change (shell.js).
    if (beforePaint && beforePaint() === false) {
      askFrame();
      return;
    }
    changed = false;
    var heap = HEAPU8;
    for (var i = 0; i < 256; i++) {
      var r = ((heap[palette + 3 * i] & 63) * 255 / 63) | 0;
      var g = ((heap[palette + 3 * i + 1] & 63) * 255 / 63) | 0;
      var b = ((heap[palette + 3 * i + 2] & 63) * 255 / 63) | 0;
      lut[i] = (0xFF000000 | (b << 16) | (g << 8) | r) >>> 0;  // RGBA bytes, little-endian
    }
    var source = heap.subarray(frameBuffer, frameBuffer + WIDTH * HEIGHT);
    for (var p = 0; p < WIDTH * HEIGHT; p++) pixels[p] = lut[source[p]];
    context.putImageData(image, 0, 0);
    if (!painted) firstFrameShown();
  }

  function firstFrameShown() {
    painted = true;
    mark('nubbo-first-frame');
    var callbacks = afterFirst;
    afterFirst = [];
    for (var i = 0; i < callbacks.length; i++) setTimeout(callbacks[i], 0);
    var idle = window.requestIdleCallback || function (callback) { setTimeout(callback, 50); };
    idle(ensureAudio, { timeout: 1000 });
  }

  // A key of the keypad: its stroke, or the house.
  function press(button) {
    if (button.dataset.home !== undefined) goHome();
    else pushStroke(Number(button.dataset.ascii), Number(button.dataset.scan));
  }

  function setUp() {
    canvas = element('screen');
    context = canvas.getContext('2d');
    image = context.createImageData(WIDTH, HEIGHT);
    pixels = new Uint32Array(image.data.buffer);
    window.addEventListener('keydown', onKeyDown);
    window.addEventListener('pointerdown', resumeAudio);
    // Safari counts a touch as a gesture that may start sound only at its end, or at the click.
    window.addEventListener('touchstart', resumeAudio, { passive: true });
    window.addEventListener('touchend', resumeAudio, { passive: true });
    window.addEventListener('click', resumeAudio);
    document.addEventListener('visibilitychange', onVisible);
    var full = element('fullscreen');
    if (full) full.addEventListener('click', function (event) {
      event.currentTarget.blur();
      toggleFullscreen();
    });
    var buttons = document.querySelectorAll('#keypad button');
    for (var i = 0; i < buttons.length; i++) {
      buttons[i].addEventListener('pointerdown', function (event) {
        // No focus, no double-tap zoom, no synthetic mouse events: just the key.
        event.preventDefault();
        press(this);
      });
      // Enter or Space on a key the keyboard has focused (a touch gives no focus, nor this click).
      buttons[i].addEventListener('click', function (event) {
        if (event.detail === 0) press(this);
      });
    }
    // The page around the game also follows time passing in its hook (the screen's wake lock),
    // so it still runs now and then while the picture stays the same.
    setInterval(function () {
      if (started && !changed && mode === GRAPHICS_MODE && beforePaint) beforePaint();
    }, 1000);
  }

  window.nubboTrace = traceLines;

  return {
    setUp: setUp,
    mark: mark,

    // For the page around the game: a key stroke as the keypad gives it, the strokes still
    // waiting for the game, one byte of the frame buffer (-1 before the game has started), the
    // full screen switch, and a hook run before each frame is painted.
    pushStroke: pushStroke,
    goHome: goHome,
    queuedStrokes: function () { return keys.length; },
    screenByte: function (x, y) {
      return started && mode === GRAPHICS_MODE ? HEAPU8[frameBuffer + y * WIDTH + x] : -1;
    },
    toggleFullscreen: toggleFullscreen,
    setBeforePaint: function (hook) { beforePaint = hook; },
    setMenuTest: function (test) { menuTest = test; },

    start: function (frameBufferAddress, paletteAddress) {
      frameBuffer = frameBufferAddress;
      palette = paletteAddress;
      started = true;
      // Each run of the game opens its voice afresh: one changed in the meantime (in this page or
      // another of the site) is put in place now (voicestore.js).
      if (window.NubboVoiceStore) NubboVoiceStore.beforeGameStart(FS);
    },

    setMode: function (newMode) {
      mode = newMode;
      document.body.classList.toggle('text-mode', mode !== GRAPHICS_MODE);
      changed = true;
      askFrame();
    },

    // The game's frame buffer or palette has changed since the last call.
    changed: function () {
      changed = true;
      askFrame();
      poke();
    },

    // The game waits for a key: `wakeUp` is called at the next stroke or sound's end, or after `ms`.
    waitForWake: function (ms, wakeUp) {
      var was = wakeGame !== null;
      wakeGame = wakeUp;
      wakeTimer = setTimeout(wake, ms);
      if (!was) poke();
    },

    // Whether the game waits for a key now, and a watcher told (soon after) whenever that, its
    // sounds or its screen may have changed: switch access (scan.js) follows the game by it.
    listening: listening,
    setWatcher: function (callback) { watcher = callback; },

    takeKey: function () {
      return keys.length > 0 ? keys.shift() : -1;
    },

    // Whether the house was pressed since the last call.
    takeHome: function () {
      var wanted = homeWanted;
      homeWanted = false;
      return wanted;
    },

    // Whether the game's screen is its menu, where the house has nothing left to do. Without a
    // test the answer is yes: an Esc there would end the game.
    atMenu: function () {
      return menuTest ? !!menuTest() : true;
    },

    // Whether the browser has sound; the context itself comes later (ensureAudio). Should making
    // it fail, clips end on their time, as where they cannot be heard.
    soundOpen: function () {
      return !!(window.AudioContext || window.webkitAudioContext);
    },

    soundStart: function (id, samples, rate) {
      ensureAudio();
      stopReplay();
      unheard = null;
      var entry = { done: false, source: null, timer: 0 };
      sounds[id] = entry;
      // A context still waking from the key that started this clip plays it a moment late;
      // one that is not going to run would play it long after its time, so it gets none.
      var heard = audio !== null && !document.hidden && (audio.state === 'running' || resuming);
      if (heard && samples.length > 0) entry.source = play(samples, rate, function () {
        entry.done = true;
        wake();
      });
      // Started in a hidden tab: kept, to be heard when the page shows again (onVisible).
      if (document.hidden && samples.length > 0) unheard = { id: id, samples: samples.slice(), rate: rate };
      // The game waits on the clip's end without a time-out: where it is not heard (context
      // suspended, tab hidden, no device) or its end never comes, the clip's time ends it.
      var ms = samples.length * 1000 / rate + (entry.source ? END_MARGIN_MS * (resuming ? 2 : 1) : 0);
      entry.timer = setTimeout(function () {
        entry.done = true;
        wake();
      }, ms);
    },

    soundDone: function (id) {
      var entry = sounds[id];
      return !entry || entry.done;
    },

    soundStop: function (id) {
      stopReplay();
      var entry = sounds[id];
      if (!entry) return;
      clearTimeout(entry.timer);
      if (entry.source) {
        entry.source.onended = null;
        try { entry.source.stop(); } catch (e) {}
        entry.source.disconnect();
      }
      delete sounds[id];
    },

    calendar: function () {
      var value = new URLSearchParams(location.search).get('time');
      return value !== null && /^[0-9]{1,9}$/.test(value) ? Number(value) : -1;
    },

    trace: function (line) {
      traceLines.push(line);
      poke();
    },

    // `callback` runs once the game's first frame is on the screen (or the game has ended first).
    afterFirstFrame: function (callback) {
      if (painted) setTimeout(callback, 0);
      else afterFirst.push(callback);
    },

    ended: function (status) {
      if (!painted) firstFrameShown();
      document.body.classList.add('text-mode', 'ended');
      var again = element('again');
      if (again) again.focus();
      window.nubboExitStatus = status;
    },

    print: function (text) {
      var panel = element('text');
      if (panel) panel.textContent += text + '\n';
    }
  };
})();

NubboPage.setUp();

// The files the shell began to fetch at once (NubboLoad in shell.html): the program's WebAssembly,
// compiled there as it arrives and instantiated here, and the data files, written into the game's
// folder before it starts.
(function () {
  var load = window.NubboLoad;
  if (!load) return;
  var GAME_FOLDER = '/nubbo/';

  function failed(error) {
    var panel = document.getElementById('text');
    if (panel) {
      panel.textContent = 'The game could not be loaded (' + (error && error.message ? error.message : error) +
          ').\nCheck the connection, then try again.';
    }
    document.body.classList.add('text-mode', 'ended');
  }

  Module['instantiateWasm'] = function (imports, receive) {
    var compiled = null;
    load.program.then(function (module) {
      compiled = module;
      return WebAssembly.instantiate(module, imports);
    }).then(function (instance) {
      NubboPage.mark('nubbo-program-ready');
      receive(instance, compiled);
    }, failed);
    return {};  // the exports come with receive()
  };

  if (!Module['preRun']) Module['preRun'] = [];
  if (typeof Module['preRun'] === 'function') Module['preRun'] = [Module['preRun']];
  Module['preRun'].push(function () {
    addOnPreMain(function () { NubboPage.mark('nubbo-game-start'); });
    addRunDependency('game-files');
    load.data.then(function (files) {
      files.forEach(function (file) {
        var path = GAME_FOLDER + file.name;
        FS.mkdirTree(path.slice(0, path.lastIndexOf('/')));
        FS.writeFile(path, new Uint8Array(file.bytes));
      });
      NubboPage.mark('nubbo-files-ready');
      removeRunDependency('game-files');
    }).catch(failed);
    // The family's own voice, if one is kept (voicestore.js, loaded ahead of this script).
    if (window.NubboVoiceStore) {
      NubboVoiceStore.installAtStart({ addRunDependency: addRunDependency, removeRunDependency: removeRunDependency,
                                       addOnPreMain: addOnPreMain, FS: FS });
    }
  });
})();
