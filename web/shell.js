// The page around the game, for a child's fingers: taps on the menu's pictures become the keys
// they stand for, the keypad shows on touch screens, the game starts again when it ends, the
// menu's range and girl-or-boy choice are remembered (each child's their own: children.js), the screen stays awake while an exercise
// runs, and the parents' area (parents.js, loaded when first opened) sits behind a press held
// for two seconds and a question in words. The game itself sees nothing of this but key strokes
// and the house (NubboPage.goHome).
var NubboShell = (function () {
  'use strict';

  var SCREEN_WIDTH = 320;
  var SCREEN_HEIGHT = 200;
  var HOLD_MS = 2000;              // the parents' gate
  var HINT_MS = 2500;
  var SWALLOW_MS = 300;            // the click a long press makes comes this soon after its release
  var WAKE_IDLE_MS = 5 * 60000;    // no key or tap for this long: the screen may sleep again
  var CHOICE_GUARD_MS = 600;       // a second tap on an exercise box in this time is the same tap
  var REMEMBER_WAIT_MS = 1000;     // the longest the first menu is held back for the remembered choices
  var CHOICES_KEY = 'nubbo123.choices';
  var KEYPAD_KEY = 'nubbo123.keypad';
  var SCAN_KEY = NubboFacts.scanKey;  // switch access (scan.js), loaded at the start when it is on

  // Key strokes as the keypad gives them: [character code, scan code].
  var KEY_1 = [49, 2];
  var KEY_2 = [50, 3];
  var KEY_3 = [51, 4];
  var KEY_UP = [0, 72];
  var KEY_DOWN = [0, 80];
  var KEY_LEFT = [0, 75];
  var KEY_RIGHT = [0, 77];

  // Where a tap on the menu counts, [x1, y1, x2, y2] on the 320 x 200 screen with both corners
  // inside, around the parts the game draws there (NubboMenuLayout, written from the game's own
  // table). An exercise box takes its digit below it in, a few pixels wider than drawn so that a
  // small finger still hits. The girl, the boy and the range stand in a row 33 pixels apart: the
  // boy in the middle gets a band 37 pixels wide (44 CSS pixels on a phone 390 wide), and his two
  // neighbours the rest of the row on their side. No two regions overlap.
  var EXERCISE_PAD = 4;
  var MIDDLE_PAD = 8;
  var OUTER_PAD = 24;
  var CHOICE_TOP_PAD = 10;

  function union(a, b) {
    return [Math.min(a[0], b[0]), Math.min(a[1], b[1]), Math.max(a[2], b[2]), Math.max(a[3], b[3])];
  }

  function menuRegions(layout) {
    var strokes = [KEY_1, KEY_2, KEY_3];
    var regions = layout.exercises.map(function (box, i) {
      var drawn = union(box.frame, box.digit);
      return { name: 'exercise ' + ['one', 'two', 'three'][i], stroke: strokes[i],
               rect: [drawn[0] - EXERCISE_PAD, drawn[1] - EXERCISE_PAD, drawn[2] + EXERCISE_PAD, drawn[3] + EXERCISE_PAD] };
    });
    var girl = layout.genders[0].frame;
    var boy = layout.genders[1].frame;
    var range = union(layout.range.picture, layout.range.text);
    var top = Math.min(girl[1], boy[1], range[1]) - CHOICE_TOP_PAD;
    var bottom = Math.min.apply(null, regions.map(function (region) { return region.rect[1]; })) - 1;
    var middle = [boy[0] - MIDDLE_PAD, boy[2] + MIDDLE_PAD];
    regions.push({ name: 'girl', stroke: KEY_LEFT, rect: [girl[0] - OUTER_PAD, top, middle[0] - 1, bottom] });
    regions.push({ name: 'boy', stroke: KEY_RIGHT, rect: [middle[0], top, middle[1], bottom] });
    // The range picture gives whichever arrow changes the range.
    regions.push({ name: 'range', stroke: null, rect: [middle[1] + 1, top, range[2] + OUTER_PAD, bottom] });
    return regions;
  }

  var LAYOUT = window.NubboMenuLayout;
  var REGIONS = menuRegions(LAYOUT);

  var page = null;                 // NubboPage, once the program's script has run
  var remembered = readChoices();
  var applied = false;             // this run has been given the remembered choices
  var holdUntil = 0;
  var childrenWaitUntil = 0;
  var lastChoiceAt = -Infinity;
  var lastActivity = -Infinity;
  var wakeLock = null;
  var wakeWanted = false;
  var restartReady = false;
  var installPrompt = null;
  var parentsLoading = null;
  var scanLoading = null;
  var touchDetected = false;

  function element(id) { return document.getElementById(id); }

  // ---- Stored settings: a browser that keeps nothing (a private window) plays on without ------

  function readStored(key) {
    try {
      return window.localStorage.getItem(key);
    } catch (e) {
      return null;
    }
  }

  // False when the browser would not keep it.
  function writeStored(key, value) {
    try {
      if (value === null) window.localStorage.removeItem(key);
      else window.localStorage.setItem(key, value);
      return true;
    } catch (e) {
      return false;
    }
  }

  // The playing child's choices, or the unnamed player's.
  function readChoices() {
    var child = window.NubboChildren ? NubboChildren.choices() : null;
    if (child) return child;
    var text = readStored(CHOICES_KEY);
    var match = text && /^(10|20) (0|1)$/.exec(text);
    return match ? { range: Number(match[1]), gender: Number(match[2]) } : { range: 20, gender: 0 };
  }

  // ---- What the screen shows -------------------------------------------------------------

  function screenByte(x, y) { return page ? page.screenByte(x, y) : -1; }

  // The menu is on the screen: its stepped border and the frames of its three exercise boxes,
  // colours no other screen of the game uses there.
  function menuShown() {
    var border = LAYOUT.border;
    for (var i = 0; i < border.frames; i++) {
      var color = border.color + border.colorStep * i;
      if (screenByte(i, i) !== color || screenByte(SCREEN_WIDTH - 1 - i, SCREEN_HEIGHT - 1 - i) !== color) return false;
    }
    return LAYOUT.exercises.every(function (box) { return screenByte(box.frame[0], box.frame[1]) === box.color; });
  }

  // The range and the gender the menu on the screen shows: the top of the small staircase's
  // twentieth step (each step rises 2 pixels, 2 high), and the frame around the boy.
  function shownChoices() {
    var stairs = LAYOUT.stairs;
    var twentieth = screenByte(stairs.x + 2 * 19, stairs.y - 2 * 19 - 2) === stairs.color + 19;
    var boy = LAYOUT.genders[1].frame;
    return { range: twentieth ? 20 : 10, gender: screenByte(boy[0], boy[1]) === LAYOUT.chosenColor ? 1 : 0 };
  }

  // ---- Remembered choices ---------------------------------------------------------------------

  // Run before every painted frame of the game's screen.
  function beforePaint() {
    var now = performance.now();
    var menu = menuShown();
    setWakeWanted(!menu && now - lastActivity < WAKE_IDLE_MS);
    // Behind "Who is playing?" the menu shows someone else's choices: neither taken nor kept.
    if (!menu || (window.NubboChildren && NubboChildren.pickerOpen())) return true;
    if (!applied) {
      // The children's script is deferred: the first menu waits for it a moment, unseen.
      if (!window.NubboChildren && now < (childrenWaitUntil || (childrenWaitUntil = now + REMEMBER_WAIT_MS))) return false;
      remembered = readChoices();
      applyRemembered(now);
    }
    var shown = shownChoices();
    if (now < holdUntil) {
      if (shown.range !== remembered.range || shown.gender !== remembered.gender) return false;
      holdUntil = 0;
    }
    if (page.queuedStrokes() === 0 && (shown.range !== remembered.range || shown.gender !== remembered.gender)) {
      remembered = shown;
      if (!window.NubboChildren || !NubboChildren.saveChoices(shown.range, shown.gender)) {
        writeStored(CHOICES_KEY, shown.range + ' ' + shown.gender);
      }
    }
    return true;
  }

  // The menu on the screen is given the keys that turn it to the remembered choices, and the
  // frames between are not shown.
  function applyRemembered(now) {
    applied = true;
    var shown = shownChoices();
    if (shown.range !== remembered.range) {
      var arrow = remembered.range === 10 ? KEY_DOWN : KEY_UP;
      page.pushStroke(arrow[0], arrow[1]);
    }
    if (shown.gender !== remembered.gender) {
      var side = remembered.gender === 1 ? KEY_RIGHT : KEY_LEFT;
      page.pushStroke(side[0], side[1]);
    }
    holdUntil = now + REMEMBER_WAIT_MS;
  }

  // A child was chosen on "Who is playing?": the menu turns to their choices.
  function childPicked() {
    scanFollowChild();
    remembered = readChoices();
    applied = false;
    holdUntil = 0;
    if (page && menuShown()) applyRemembered(performance.now());
  }

  // ---- Taps on the menu's pictures -------------------------------------------------------------

  function regionAt(x, y) {
    for (var i = 0; i < REGIONS.length; i++) {
      var r = REGIONS[i].rect;
      if (x >= r[0] && x <= r[2] && y >= r[1] && y <= r[3]) return REGIONS[i];
    }
    return null;
  }

  // The big cat of exercise one (whole, at 71, 0) and of exercise three (its top 120 rows, at
  // 170, 80): a tap on its picture (not the black around it) is R, and the cat says the question
  // again while the game waits for an answer (the platform replays it; elsewhere R does nothing).
  var CATS = [[71, 0, 220, 165], [170, 80, 319, 199]];
  var KEY_AGAIN = [114, 19];

  function catAt(x, y) {
    return CATS.some(function (r) { return x >= r[0] && x <= r[2] && y >= r[1] && y <= r[3]; }) &&
        screenByte(x, y) > 0;
  }

  function onScreenPointer(event) {
    if (!event.isPrimary || event.button > 0) return;
    event.preventDefault();
    noteActivity();
    if (!page) return;
    var rect = event.currentTarget.getBoundingClientRect();
    var x = Math.floor((event.clientX - rect.left) * SCREEN_WIDTH / rect.width);
    var y = Math.floor((event.clientY - rect.top) * SCREEN_HEIGHT / rect.height);
    if (!menuShown()) {
      // Taps on an exercise are no answers; the cat says its question again.
      if (catAt(x, y) && page.queuedStrokes() === 0) page.pushStroke(KEY_AGAIN[0], KEY_AGAIN[1]);
      return;
    }
    var region = regionAt(x, y);
    if (!region || page.queuedStrokes() > 0) return;
    var stroke = region.stroke;
    if (!stroke) stroke = shownChoices().range === 20 ? KEY_DOWN : KEY_UP;
    if (stroke === KEY_1 || stroke === KEY_2 || stroke === KEY_3) {
      // The menu stays on the screen for a moment after the key: a double tap starts one exercise.
      var now = performance.now();
      if (now - lastChoiceAt < CHOICE_GUARD_MS) return;
      lastChoiceAt = now;
    }
    page.pushStroke(stroke[0], stroke[1]);
  }

  // ---- The keypad ------------------------------------------------------------------------------

  // 'shown' or 'hidden' once a parent has chosen; until then it shows on touch screens.
  function keypadSetting() {
    var value = readStored(KEYPAD_KEY);
    return value === 'shown' || value === 'hidden' ? value : null;
  }

  // The keypad's digits and arrows where wanted; on a touch screen its house stays whatever the
  // setting, as it is the child's only way back to the menu.
  function showKeypad(on) {
    document.body.classList.toggle('with-keypad', on);
    document.body.classList.toggle('with-home', !on && touchDetected);
  }

  function touchSeen() {
    touchDetected = true;
    var setting = keypadSetting();
    showKeypad(setting === 'shown' || setting === null);
  }

  // ---- Keeping the screen awake ---------------------------------------------------------------

  function noteActivity() { lastActivity = performance.now(); }

  function setWakeWanted(on) {
    if (on === wakeWanted) return;
    wakeWanted = on;
    updateWakeLock();
  }

  function updateWakeLock() {
    var api = navigator.wakeLock;
    if (wakeWanted && !wakeLock && api && document.visibilityState === 'visible') {
      wakeLock = 'asking';
      api.request('screen').then(function (lock) {
        wakeLock = lock;
        lock.addEventListener('release', function () { if (wakeLock === lock) wakeLock = null; });
        if (!wakeWanted) updateWakeLock();
      }, function () {
        wakeLock = null;  // refused (power saving, say): the screen sleeps as usual
      });
    } else if (!wakeWanted && wakeLock && wakeLock !== 'asking') {
      var lock = wakeLock;
      wakeLock = null;
      lock.release().catch(function () {});
    }
  }

  // ---- The game's end: start again -------------------------------------------------------------

  // The program has ended normally (Esc in the menu). A newer build waiting for its turn may take
  // over now, when no other window plays the old one: the page then reloads into it. Otherwise the
  // game starts again here at once.
  function programEnded(status) {
    applied = false;
    holdUntil = 0;
    setWakeWanted(false);
    restartReady = false;
    var workers = navigator.serviceWorker;
    if (!workers || !workers.controller) {
      restartReady = true;
      return true;
    }
    var settled = false;
    function finish(reload) {
      if (settled) return;
      settled = true;
      workers.removeEventListener('controllerchange', onChange);
      workers.removeEventListener('message', onMessage);
      if (reload) location.reload();
      else restartReady = true;
    }
    function onChange() { finish(true); }
    function onMessage(event) { if (event.data === 'not-now') finish(false); }
    workers.addEventListener('controllerchange', onChange);
    workers.addEventListener('message', onMessage);
    setTimeout(function () { finish(false); }, 3000);  // no answer from the new build: play on
    workers.getRegistration().then(function (registration) {
      if (registration && registration.waiting) registration.waiting.postMessage('take-over');
      else finish(false);
    }, function () { finish(false); });
    return status === 0;
  }

  // ---- The parents' gate ----------------------------------------------------------------------

  function loadScript(src) {
    return new Promise(function (resolve, reject) {
      var script = document.createElement('script');
      script.src = src;
      script.onload = resolve;
      script.onerror = function () { reject(new Error(src + ' did not load')); };
      document.head.appendChild(script);
    });
  }

  function loadParents() {
    if (!document.querySelector('link[href="parents.css"]')) {
      var style = document.createElement('link');
      style.rel = 'stylesheet';
      style.href = 'parents.css';
      document.head.appendChild(style);
    }
    if (!parentsLoading) {
      parentsLoading = loadScript('parents.js');
      parentsLoading.catch(function () { parentsLoading = null; });
    }
    return parentsLoading;
  }

  // Whether kept switch settings turn it on: "mode=two ..." or the first form "two 2 say".
  function scanOn(text) {
    return /^(two|one) |(^|\s)mode=(two|one)(\s|$)/.test(text);
  }

  // Switch access is each child's own: kept with the playing child (children.js), or the device's
  // when no child is named. The words kept, or null for none; while a child has none of their
  // own, the device's are read.
  function scanWords() {
    var child = window.NubboChildren ? NubboChildren.current() : null;
    var words = child ? NubboChildren.switchesOf(child.name) : null;
    return words || readStored(SCAN_KEY);
  }

  // Keeps the words as the playing child's, or the device's; false when the browser keeps nothing.
  function keepScanWords(words) {
    var child = window.NubboChildren ? NubboChildren.current() : null;
    return child ? NubboChildren.setSwitches(child.name, words) : writeStored(SCAN_KEY, words);
  }

  // Calls the program's exported function `name` (web/family.cpp) with the arguments after it, text
  // handed over as UTF-8, and gives its answer as text. Only once the program runs.
  function callProgram(name) {
    var kept = [];
    var args = Array.prototype.slice.call(arguments, 1).map(function (value) {
      if (typeof value !== 'string') return value;
      var bytes = new TextEncoder().encode(value);
      var address = Module._malloc(bytes.length + 1);
      Module.HEAPU8.set(bytes, address);
      Module.HEAPU8[address + bytes.length] = 0;
      kept.push(address);
      return address;
    });
    try {
      var answer = Module[name].apply(null, args);
      var heap = Module.HEAPU8;
      var end = answer;
      while (heap[end] !== 0) end++;
      return new TextDecoder().decode(heap.slice(answer, end));
    } finally {
      kept.forEach(function (address) { Module._free(address); });
    }
  }

  // The playing child is known (at the start, or picked): their switch access from now on.
  function scanFollowChild() {
    if (window.NubboScan) NubboScan.reload();
    else if (scanOn(scanWords() || '')) loadScan().catch(function () {});
  }

  // Switch access (scan.js and its style sheet), when it is on or a parent sets it.
  function loadScan() {
    if (!document.querySelector('link[href="scan.css"]')) {
      var style = document.createElement('link');
      style.rel = 'stylesheet';
      style.href = 'scan.css';
      document.head.appendChild(style);
    }
    if (!scanLoading) {
      scanLoading = loadScript('scan.js').then(function () { return window.NubboScan; });
      scanLoading.catch(function () { scanLoading = null; });
    }
    return scanLoading;
  }

  // After the hold, a question a child who cannot read yet cannot answer; the area opens only
  // after it (parents.js).
  function openParents() {
    var dialog = element('parents');
    loadParents().then(function () {
      window.NubboParents.ask(dialog);
    }, function () {
      // No network and no cached copy: say so where the gate is.
      showHint('Not available offline yet');
    });
  }

  var hintTimer = 0;
  function showHint(text) {
    var label = document.querySelector('#gate .gate-label');
    if (!label) return;
    label.textContent = text;
    clearTimeout(hintTimer);
    hintTimer = setTimeout(function () { label.textContent = 'For parents'; }, HINT_MS);
  }

  function setUpGate() {
    var gate = element('gate');
    if (!gate) return;
    var timer = 0;
    var holding = false;
    // The press that opened the area is still down; its release (and the click it makes, on
    // whatever of the area now lies under the finger or has the focus) belongs to the gate.
    var openedByHold = false;
    var swallowUntil = 0;
    function start() {
      if (holding || openedByHold) return;
      holding = true;
      gate.classList.add('holding');
      loadParents().catch(function () {});  // while the finger is down
      timer = setTimeout(function () {
        holding = false;
        openedByHold = true;
        gate.classList.remove('holding');
        openParents();
      }, HOLD_MS);
    }
    function stop() {
      if (openedByHold) {
        openedByHold = false;
        swallowUntil = performance.now() + SWALLOW_MS;
        return;
      }
      if (!holding) return;
      holding = false;
      clearTimeout(timer);
      gate.classList.remove('holding');
      showHint('Hold for 2 seconds');
    }
    gate.addEventListener('pointerdown', function (event) {
      if (!event.isPrimary || event.button > 0) return;
      event.preventDefault();
      try {
        gate.setPointerCapture(event.pointerId);
      } catch (e) {
        // capture is only a help: the release is heard on the window anyway
      }
      start();
    });
    window.addEventListener('pointerup', stop, true);
    window.addEventListener('pointercancel', stop, true);
    gate.addEventListener('keydown', function (event) {
      if (event.key !== 'Enter' && event.key !== ' ') return;
      event.preventDefault();
      event.stopPropagation();  // not a key for the game
      if (!event.repeat) start();
    });
    window.addEventListener('keyup', function (event) {
      if (event.key === 'Enter' || event.key === ' ') stop();
    }, true);
    window.addEventListener('click', function (event) {
      if (openedByHold || performance.now() < swallowUntil) {
        swallowUntil = 0;
        event.preventDefault();
        event.stopImmediatePropagation();
      }
    }, true);
    // A click (a tap, or a screen reader's press) is no hold: the pointer or key events said so.
    gate.addEventListener('click', function (event) { event.preventDefault(); });
  }

  // ---- Setting up ---------------------------------------------------------------------------

  function setUp() {
    var app = element('app');
    // Long presses and right clicks over the game are the child's, not the browser's menu.
    app.addEventListener('contextmenu', function (event) { event.preventDefault(); });
    var screen = element('screen');
    screen.addEventListener('pointerdown', onScreenPointer);
    window.addEventListener('keydown', noteActivity, true);
    window.addEventListener('pointerdown', noteActivity, true);
    document.addEventListener('visibilitychange', function () {
      if (document.visibilityState === 'visible') updateWakeLock();
    });
    window.addEventListener('touchstart', touchSeen, { passive: true });
    var setting = keypadSetting();
    touchDetected = ('ontouchstart' in window) ||
        !!(window.matchMedia && window.matchMedia('(pointer: coarse)').matches);
    showKeypad(setting === 'shown' || (setting === null && touchDetected));
    var full = element('fullscreen');
    var root = document.documentElement;
    if (full && !root.requestFullscreen && !root.webkitRequestFullscreen) full.hidden = true;
    var again = element('again');
    if (again) again.addEventListener('click', function () { location.reload(); });
    window.addEventListener('beforeinstallprompt', function (event) {
      event.preventDefault();  // offered in the parents' area instead of over the game
      installPrompt = event;
    });
    window.addEventListener('appinstalled', function () { installPrompt = null; });
    setUpGate();
    if (scanOn(readStored(SCAN_KEY) || '')) loadScan().catch(function () {});
  }

  // The program's script (index.js) has set NubboPage up by the time the game first paints.
  function connect() {
    if (page || !window.NubboPage) return;
    page = window.NubboPage;
    page.setBeforePaint(beforePaint);
    page.setMenuTest(menuShown);
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', setUp);
  else setUp();
  // Before the game's main runs, NubboPage (in the program's script) is there.
  if (window.Module && Module.preRun) Module.preRun.push(connect);

  // An element with these attributes (`className` as the class) and text: the parents' area and
  // its screens build theirs so.
  function make(tag, attributes, text) {
    var node = document.createElement(tag);
    for (var key in attributes) {
      if (key === 'className') node.className = attributes[key];
      else node.setAttribute(key, attributes[key]);
    }
    if (text !== undefined) node.textContent = text;
    return node;
  }

  return {
    make: make,
    programEnded: function (status) {
      connect();
      return programEnded(status);
    },
    readyAgain: function () { return restartReady; },
    childPicked: childPicked,
    // The range and girl or boy the menu on the screen shows, null away from it; for the tests.
    menuChoices: function () { return page && menuShown() ? shownChoices() : null; },
    // Where taps on the menu count, for the tests: [{ name, rect }].
    menuRegions: function () { return REGIONS.map(function (region) { return { name: region.name, rect: region.rect.slice() }; }); },
    connect: connect,
    loadScript: loadScript,
    loadScan: loadScan,
    callProgram: callProgram,
    scanWords: scanWords,
    keepScanWords: keepScanWords,
    scanFollowChild: scanFollowChild,
    keypadSetting: keypadSetting,
    // 'shown', 'hidden' or null (shown on touch screens); false when the browser keeps no settings.
    setKeypad: function (value) {
      showKeypad(value === 'shown' || (value === null && touchDetected));
      return writeStored(KEYPAD_KEY, value);
    },
    keypadShown: function () { return document.body.classList.contains('with-keypad'); },
    // Whether this browser keeps the page's settings (a private window may not).
    settingsKept: function () { return writeStored('nubbo123.probe', '1') && writeStored('nubbo123.probe', null); },
    installPrompt: function () { return installPrompt; },
    installed: function () { installPrompt = null; }
  };
})();
