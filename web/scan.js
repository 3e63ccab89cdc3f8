// Switch access on the page: a highlight steps over the choices the screen offers (the menu's six,
// or the keypad's digits and the house) and a switch chooses one, for children who cannot press a
// small key. The scanner itself is the game program's (scan.cpp, the same one the desktop and the
// replay runner use); this module feeds it the switches (Space, Enter, gamepad buttons, a tap with
// one switch), draws the highlight in the page over the picture and the keypad, and types the
// chosen item's stroke into the game. Loaded by shell.js when switch access is on, and by the
// parents' area.
var NubboScan = (function () {
  'use strict';

  // The settings: "off|two|one SECONDS say|quiet", the playing child's (NubboShell.scanKey), or
  // the device's while that child has none of their own.
  var SETTINGS_KEY = 'nubbo123.scan';
  var MODES = ['off', 'two', 'one'];
  var DEFAULT_SECONDS = 2;
  var LOOK_MS = 50;               // how often the screen and the clock are looked at while scanning
  var MENU_BEEP_MS = 90;

  // The scanner's items in its own order (scanning::Item), and what a change is (Change::Kind).
  var ITEM_MENU = 16;
  var FIRST_DIGIT = 6;
  var CHANGE = { nothing: 0, moved: 1, chosen: 2, paused: 3, woke: 4, ignored: 5 };

  var settings = readSettings();
  var configured = null;          // the settings the program's scanner was last given
  var lookTimer = 0;
  var layer = null;               // the menu's boxes over the game's picture
  var shownItem = -1;
  var shownScreen = 0;
  var padsDown = {};              // gamepad index -> buttons held at the last look
  var audio = null;

  function settingsKey() { return window.NubboShell && NubboShell.scanKey ? NubboShell.scanKey() : SETTINGS_KEY; }

  function readSettings() {
    var text = null;
    try {
      text = window.localStorage.getItem(settingsKey());
      if (text === null) text = window.localStorage.getItem(SETTINGS_KEY);
    } catch (e) {
      text = null;
    }
    var match = text && /^(off|two|one) ([1-5]) (say|quiet)$/.exec(text);
    if (!match) return { mode: 'off', seconds: DEFAULT_SECONDS, say: false };
    return { mode: match[1], seconds: Number(match[2]), say: match[3] === 'say' };
  }

  // False when the browser would not keep them (a private window): they last for this page.
  function writeSettings() {
    try {
      window.localStorage.setItem(settingsKey(), settings.mode + ' ' + settings.seconds + ' ' + (settings.say ? 'say' : 'quiet'));
      return true;
    } catch (e) {
      return false;
    }
  }

  // ---- The program's scanner ---------------------------------------------------------------------

  // The game has started and its scanner can be called.
  function programReady() {
    return !!(window.Module && Module.calledRun && Module._nubbo_scan_configure && window.NubboPage);
  }

  function configure() {
    var key = settings.mode + ' ' + settings.seconds;
    if (configured === key) return;
    configured = key;
    Module._nubbo_scan_configure(MODES.indexOf(settings.mode), settings.seconds * 1000);
    shownScreen = -1;
  }

  function itemName(item) {
    var address = Module._nubbo_scan_name(item);
    var heap = Module.HEAPU8;
    var name = '';
    for (var i = address; heap[i] !== 0 && name.length < 16; i++) name += String.fromCharCode(heap[i]);
    return name;
  }

  // ---- The highlight -----------------------------------------------------------------------------

  function buildLayer() {
    var stage = document.getElementById('stage');
    var screen = document.getElementById('screen');
    if (!stage || !screen || !window.NubboShell) return;
    layer = document.createElement('div');
    layer.id = 'scan-layer';
    // The menu's regions in the scanner's order: the three exercises, the girl, the boy, the range.
    NubboShell.menuRegions().forEach(function (region, i) {
      var box = document.createElement('div');
      box.className = 'scan-box';
      box.setAttribute('data-scan-item', ['exercise-1', 'exercise-2', 'exercise-3', 'girl', 'boy', 'range'][i]);
      var r = region.rect;
      box.style.left = (r[0] / 320 * 100) + '%';
      box.style.top = (r[1] / 200 * 100) + '%';
      box.style.width = ((r[2] - r[0] + 1) / 320 * 100) + '%';
      box.style.height = ((r[3] - r[1] + 1) / 200 * 100) + '%';
      layer.appendChild(box);
    });
    stage.appendChild(layer);
    placeLayer();
    window.addEventListener('resize', placeLayer);
  }

  // The layer lies exactly over the game's picture, wherever the page's layout puts it.
  function placeLayer() {
    if (!layer) return;
    var stage = document.getElementById('stage').getBoundingClientRect();
    var screen = document.getElementById('screen').getBoundingClientRect();
    layer.style.left = (screen.left - stage.left) + 'px';
    layer.style.top = (screen.top - stage.top) + 'px';
    layer.style.width = screen.width + 'px';
    layer.style.height = screen.height + 'px';
  }

  // The keypad's buttons named for the scanner: digit-0 to digit-9 and the house (menu).
  function markKeypad() {
    var buttons = document.querySelectorAll('#keypad button');
    for (var i = 0; i < buttons.length; i++) {
      var button = buttons[i];
      var ascii = Number(button.dataset.ascii);
      if (button.dataset.home !== undefined) button.setAttribute('data-scan-item', 'menu');
      else if (ascii >= 48 && ascii <= 57) button.setAttribute('data-scan-item', 'digit-' + (ascii - 48));
    }
  }

  function showHighlight(item) {
    var old = document.querySelectorAll('[data-scan-current]');
    for (var i = 0; i < old.length; i++) old[i].removeAttribute('data-scan-current');
    var name = item >= 0 ? itemName(item) : null;
    if (layer) layer.classList.toggle('menu-shown', shownScreen === 1);
    if (name) {
      var target = document.querySelector('[data-scan-item="' + name + '"]');
      if (target) target.setAttribute('data-scan-current', '');
    }
    if (item !== shownItem && item >= 0 && settings.say) sayItem(item);
    shownItem = item;
  }

  // ---- Saying each choice ------------------------------------------------------------------------

  // The cat says a highlighted digit with the voice in use (its number clips: clip N says N + 1);
  // a menu choice, and 0, which has no clip, get a short sound. Never over the cat's own speech.
  function sayItem(item) {
    if (catSpeaking()) return;
    var digit = item >= FIRST_DIGIT && item < ITEM_MENU ? (item - FIRST_DIGIT + 1) % 10 : 0;
    if (digit === 0 || !sayClip(digit - 1)) beep();
  }

  // A clip of the game's has started and not yet ended (the trace's last sound line is "play").
  function catSpeaking() {
    var trace = window.nubboTrace || [];
    for (var i = trace.length - 1; i >= 0; i--) {
      if (/ play \d+$/.test(trace[i])) return true;
      if (/ idle$/.test(trace[i])) return false;
    }
    return false;
  }

  function context() {
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!audio && Context) {
      try {
        audio = new Context();
      } catch (e) {
        audio = null;
      }
    }
    if (audio && audio.state === 'suspended') audio.resume().catch(function () {});
    return audio;
  }

  var speech = null;  // the number being said: a new highlight cuts it short

  function sayClip(clip) {
    var sound = context();
    var count = Module._nubbo_clip_decode(clip);
    var rate = Module._nubbo_clip_rate();
    if (!sound || count <= 0) return false;
    var start = Module._nubbo_clip_samples() >> 1;
    var samples = Module.HEAP16.subarray(start, start + count);
    try {
      var floats = new Float32Array(count);
      for (var i = 0; i < count; i++) floats[i] = samples[i] / 32768;
      if (speech) speech.stop();
      speech = NubboOutput.play(sound, floats, rate);  // the page's output stage (output.js)
      return true;
    } catch (e) {
      return false;  // a rate this browser cannot play: the short sound instead
    }
  }

  function beep() {
    var sound = context();
    if (!sound) return;
    try {
      var tone = sound.createOscillator();
      var gain = sound.createGain();
      tone.frequency.value = 660;
      gain.gain.value = 0.15;
      tone.connect(gain).connect(sound.destination);
      tone.start();
      tone.stop(sound.currentTime + MENU_BEEP_MS / 1000);
    } catch (e) {
      // no sound here: the highlight alone shows the choice
    }
  }

  // ---- Switches ----------------------------------------------------------------------------------

  // which: 0 next, 1 choose.
  function press(which) {
    if (!programReady()) return;
    configure();
    look();
    var change = Module._nubbo_scan_press(which);
    var kind = change >> 8;
    var item = change & 255;
    if (kind === CHANGE.chosen) choose(item);
    showHighlight(Module._nubbo_scan_current());
    schedule();
  }

  function choose(item) {
    if (item === ITEM_MENU) {
      NubboPage.goHome();  // the house's own request, as a tap on it
      return;
    }
    var stroke = Module._nubbo_scan_stroke(item);
    if (stroke >= 0) NubboPage.pushStroke(stroke >> 8, stroke & 255);
  }

  function scanning() {
    return settings.mode !== 'off';
  }

  function onKey(event) {
    if (!scanning() || (event.key !== ' ' && event.key !== 'Enter')) return;
    // The parents' area and its gate take keys as any page does.
    if (document.querySelector('dialog[open]')) return;
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    // These keys are the switches' alone: the game sees only the chosen item's stroke.
    event.preventDefault();
    event.stopImmediatePropagation();
    if (event.repeat) return;  // a switch held down is one press
    press(event.key === ' ' ? 0 : 1);
  }

  // One switch: a tap anywhere on the game or the keypad chooses (the tools stay the parents').
  function onPointer(event) {
    if (settings.mode !== 'one' || !event.isPrimary || event.button > 0) return;
    var app = document.getElementById('app');
    var tools = document.getElementById('tools');
    if (!app || !app.contains(event.target) || (tools && tools.contains(event.target))) return;
    if (document.querySelector('dialog[open]')) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    press(1);
  }

  // Gamepads: the first button chooses, any other moves on; with one switch every button chooses.
  function lookAtPads() {
    var pads = [];
    try {
      pads = navigator.getGamepads ? navigator.getGamepads() || [] : [];
    } catch (e) {
      return;  // gamepads refused to this page (a permissions policy): keys and taps remain
    }
    for (var p = 0; p < pads.length; p++) {
      var pad = pads[p];
      if (!pad) continue;
      var was = padsDown[pad.index] || [];
      var now = [];
      for (var b = 0; b < pad.buttons.length; b++) {
        now[b] = pad.buttons[b].pressed;
        if (now[b] && !was[b] && !document.querySelector('dialog[open]')) {
          press(b === 0 || settings.mode === 'one' ? 1 : 0);
        }
      }
      padsDown[pad.index] = now;
    }
  }

  // ---- The scan's clock --------------------------------------------------------------------------

  // The screen the game shows, and the automatic steps due by now (a bounded catch-up after the
  // page's timers were held back, in a hidden tab say).
  function look() {
    shownScreen = Module._nubbo_scan_see(document.body.classList.contains('text-mode') ? 0 : 1);
    for (var steps = 0; steps < 100; steps++) {
      if ((Module._nubbo_scan_tick() >> 8) === CHANGE.nothing) break;
    }
  }

  function schedule() {
    clearTimeout(lookTimer);
    if (!scanning()) return;
    lookTimer = setTimeout(function () {
      if (programReady()) {
        configure();
        look();
        showHighlight(Module._nubbo_scan_current());
        lookAtPads();
        placeLayer();
        document.body.classList.add('with-keypad');
      }
      schedule();
    }, LOOK_MS);
  }

  // ---- Settings ----------------------------------------------------------------------------------

  function apply() {
    document.body.classList.toggle('scanning', scanning());
    if (scanning()) {
      if (!layer) buildLayer();
      markKeypad();
      // The keypad shows while the scan offers its keys.
      document.body.classList.add('with-keypad');
      document.body.classList.remove('with-home');
      if (programReady()) configure();
      schedule();
    } else {
      clearTimeout(lookTimer);
      if (programReady()) configure();
      showHighlight(-1);
      NubboShell.setKeypad(NubboShell.keypadSetting());
    }
  }

  // The parents' area's "Switch access" section.
  function showSettings(section) {
    if (!section.querySelector('#scan-mode')) {
      var make = NubboShell.make;
      var modeLabel = make('label', { className: 'parents-field', for: 'scan-mode' }, 'Switch access ');
      var mode = make('select', { id: 'scan-mode' });
      [['off', 'Off'], ['two', 'Two switches'], ['one', 'One switch']].forEach(function (option) {
        mode.appendChild(make('option', { value: option[0] }, option[1]));
      });
      modeLabel.appendChild(mode);
      section.appendChild(modeLabel);
      var speedLabel = make('label', { className: 'parents-field', for: 'scan-speed' }, 'Scan speed ');
      var speed = make('select', { id: 'scan-speed' });
      [1, 2, 3, 4, 5].forEach(function (seconds) {
        speed.appendChild(make('option', { value: String(seconds) }, seconds + (seconds === 1 ? ' second' : ' seconds')));
      });
      speedLabel.appendChild(speed);
      section.appendChild(speedLabel);
      var sayLabel = make('label', { className: 'parents-check' });
      var say = make('input', { type: 'checkbox', id: 'scan-say' });
      sayLabel.appendChild(say);
      sayLabel.appendChild(document.createTextNode(' Say each choice'));
      section.appendChild(sayLabel);
      section.appendChild(make('p', { className: 'parents-small' }, 'Two switches: Space moves the highlight, Enter ' +
          'chooses (or a gamepad: its first button chooses, another moves). One switch: the highlight moves by ' +
          'itself every scan speed, and Space, Enter, a gamepad button or a tap on the game chooses; after three ' +
          'rounds without a choice it waits for the next press.'));
      var note = make('p', { className: 'parents-small', id: 'scan-note' });
      section.appendChild(note);
      var changed = function () {
        settings = { mode: mode.value, seconds: Number(speed.value), say: say.checked };
        note.textContent = writeSettings() ? '' : 'This browser keeps no settings for this page (a private ' +
            'window?), so switch access lasts only until the page is closed.';
        apply();
      };
      mode.addEventListener('change', changed);
      speed.addEventListener('change', changed);
      say.addEventListener('change', changed);
    }
    section.querySelector('#scan-mode').value = settings.mode;
    section.querySelector('#scan-speed').value = String(settings.seconds);
    section.querySelector('#scan-say').checked = settings.say;
  }

  window.addEventListener('keydown', onKey, true);
  window.addEventListener('pointerdown', onPointer, true);
  if (window.addEventListener) {
    window.addEventListener('gamepadconnected', function () { if (scanning()) schedule(); });
  }
  apply();

  return {
    showSettings: showSettings,
    settingsKey: settingsKey,
    // Another child is playing: their settings from now on.
    reload: function () {
      settings = readSettings();
      apply();
    },
    // For tests and tools: the settings in use.
    settings: function () { return { mode: settings.mode, seconds: settings.seconds, say: settings.say }; }
  };
})();
