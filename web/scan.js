// Switch access on the page: a frame shows the choices the screen offers one at a time (the menu's
// six, or the keypad's digits, the house, take back and say again), and a switch chooses one, for
// children who cannot press a small key. What is framed, chosen and said is the game program's own
// scanning driver (scan.cpp, the one the desktop and the replay runner use); this module hands it
// the switches (Space, Enter, gamepad buttons, a tap on the game with one switch) with their
// times, draws what it frames over the picture and the keypad, says it, and types the chosen
// item's stroke into the game. It runs on events only: the switches, the game's own changes
// (NubboPage's watcher) and one timer set for the driver's next step. Loaded by shell.js when
// switch access is on, and by the parents' area.
var NubboScan = (function () {
  'use strict';

  // The settings: the playing child's (kept with them: NubboShell.scanWords), or the device's while that child has
  // none of their own. Words "name=value" as the program reads them (access/scanner.h); the first
  // form "two 2 say" is read too.
  var SETTINGS_KEY = NubboFacts.scanKey;  // family-facts.js
  var DEFAULTS = 'mode=off speed=2 first=1 hold=0 guard=0.3 pause=0.5 rounds=3 pattern=groups ' +
      'start=question step=no say=no colour=yellow width=2';
  var PAD_LOOK_MS = 50;           // how often gamepads are looked at, only while one is connected
  var TONE_MS = 90;
  var PREVIEW_GAIN = 0.5;         // the preview voice: quieter and higher than the questions
  var PREVIEW_PITCH = 1.15;
  // The scanner's items as the program numbers them (switch_access::Item, in family-facts.js).
  var WAITING_BIT = NubboFacts.scan.waitingBit;
  var ITEM_COUNT = NubboFacts.scan.itemCount;
  var ITEM_MENU = NubboFacts.scan.menu;
  var COLOURS = { yellow: '#ffd400', white: '#ffffff', cyan: '#00e5ff', magenta: '#ff40ff', green: '#40ff40' };

  // What assistive technology hears for each item (the program's order), and for each group.
  var LABELS = ['Exercise one', 'Exercise two', 'Exercise three', 'Girl', 'Boy', 'Numbers to 10 or 20',
    '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', 'Menu', 'Take back the last digit', 'Say it again'];
  var FIRST_CHOICE = NubboFacts.scan.firstChoice;  // "Who is playing?": choice-1 to choice-8
  var MOST_CHOICES = NubboFacts.scan.mostChoices;

  var settings = readSettings();
  var configured = null;          // the words the program's driver was last given
  var layer = null;               // the menu's boxes over the game's picture
  var live = null;                // the polite live region that names the framed item
  var shownBits = -1;
  var wakeTimer = 0;
  var padTimer = 0;
  var padsDown = {};              // gamepad index -> buttons held at the last look
  var audio = null;
  var speech = null;              // the choice being said: a new one cuts it short

  function hasShell() { return !!(window.NubboShell && NubboShell.scanWords); }

  function stored(key) {
    try {
      return window.localStorage.getItem(key);
    } catch (e) {
      return null;
    }
  }

  // Words into { name: value }, the first form turned into words.
  function parseWords(text) {
    var old = /^(off|two|one) ([0-9.]+) (say|quiet)$/.exec(text || '');
    if (old) text = 'mode=' + old[1] + ' speed=' + old[2] + ' say=' + (old[3] === 'say' ? 'yes' : 'no');
    var values = {};
    (DEFAULTS + ' ' + (text || '')).split(/\s+/).forEach(function (word) {
      var pair = /^([a-z]+)=([a-z0-9.]+)$/.exec(word);
      if (pair) values[pair[1]] = pair[2];
    });
    return values;
  }

  function wordsOf(values) {
    return Object.keys(values).map(function (name) { return name + '=' + values[name]; }).join(' ');
  }

  function readSettings() {
    var text = hasShell() ? NubboShell.scanWords() : stored(SETTINGS_KEY);
    var values = parseWords(text);
    if (['off', 'two', 'one'].indexOf(values.mode) < 0) values.mode = 'off';
    return values;
  }

  // False when the browser would not keep them (a private window): they last for this page.
  function writeSettings() {
    if (hasShell()) return NubboShell.keepScanWords(wordsOf(settings));
    try {
      window.localStorage.setItem(SETTINGS_KEY, wordsOf(settings));
      return true;
    } catch (e) {
      return false;
    }
  }

  function scanning() { return settings.mode !== 'off'; }

  // ---- The program's driver ----------------------------------------------------------------------

  function programReady() {
    return !!(window.Module && Module.calledRun && Module._nubbo_scan_configure && window.NubboPage);
  }

  function cString(text) {
    var bytes = new TextEncoder().encode(text);
    var address = Module._malloc(bytes.length + 1);
    Module.HEAPU8.set(bytes, address);
    Module.HEAPU8[address + bytes.length] = 0;
    return address;
  }

  function readString(address) {
    var heap = Module.HEAPU8;
    var text = '';
    for (var i = address; heap[i] !== 0 && text.length < 400; i++) text += String.fromCharCode(heap[i]);
    return text;
  }

  // The settings handed to the driver; false when it refused them (the ones in use stay).
  function configure() {
    var words = wordsOf(settings);
    if (configured === words) return true;
    var address = cString(words);
    var taken = Module._nubbo_scan_configure(address) === 1;
    Module._free(address);
    if (taken) configured = words;
    shownBits = -1;
    return taken;
  }

  // A sound of the game's is playing: a clip, or the question said again (the trace's last sound
  // line is "play" or "again"), as the desktop counts any sound of the game's.
  function catSpeaking() {
    var trace = window.nubboTrace || [];
    for (var i = trace.length - 1; i >= 0 && i >= trace.length - 50; i--) {
      if (/ (play \d+|again)$/.test(trace[i])) return true;
      if (/ idle$/.test(trace[i])) return false;
    }
    return false;
  }

  // The driver's view of the game now; then what it framed is drawn and its next step timed.
  function update() {
    if (!programReady() || !scanning()) return;
    if (!configure()) {
      // Settings the program does not take (damaged, or a newer page's): switch access is off
      // and the keys are the game's.
      settings.mode = 'off';
      apply();
      return;
    }
    var children = pickerChoices();
    if (children.length > 0) {
      handle(Module._nubbo_scan_update_choices(Math.min(children.length, MOST_CHOICES)));
      return;
    }
    var graphics = document.body.classList.contains('text-mode') ? 0 : 1;
    handle(Module._nubbo_scan_update(graphics, NubboPage.listening() ? 1 : 0, catSpeaking() ? 1 : 0));
  }

  // After every call into the driver: the choice typed, the frame drawn, the choice said.
  function handle(chosen) {
    if (chosen > 0) choose(chosen - 1);
    var said = Module._nubbo_scan_said();
    draw(Module._nubbo_scan_framed());
    if (said >= 0 && settings.say === 'yes') sayItem(said);
    schedule();
  }

  // The children's buttons of "Who is playing?" while it shows, named for the driver.
  function pickerChoices() {
    if (!window.NubboChildren || !NubboChildren.pickerOpen || !NubboChildren.pickerOpen()) return [];
    var buttons = document.querySelectorAll('#who .who-child');
    for (var i = 0; i < buttons.length && i < MOST_CHOICES; i++) {
      buttons[i].setAttribute('data-scan-item', 'choice-' + (i + 1));
    }
    return buttons;
  }

  function choose(item) {
    if (item >= FIRST_CHOICE) {
      var child = pickerChoices()[item - FIRST_CHOICE];
      if (child) child.click();  // as a tap on that child
      return;
    }
    if (item === ITEM_MENU) {
      NubboPage.goHome();  // the house's own request, as a tap on it
      return;
    }
    var stroke = Module._nubbo_scan_stroke(item);
    if (stroke >= 0) NubboPage.pushStroke(stroke >> 8, stroke & 255);
  }

  // One timer, for the driver's next step: nothing runs between steps.
  function schedule() {
    clearTimeout(wakeTimer);
    wakeTimer = 0;
    if (!scanning() || !programReady()) return;
    var ms = Module._nubbo_scan_wake();
    if (ms >= 0) wakeTimer = setTimeout(function () { wakeTimer = 0; update(); }, ms);
  }

  // ---- Drawing -----------------------------------------------------------------------------------

  function buildLayer() {
    var stage = document.getElementById('stage');
    var screen = document.getElementById('screen');
    if (!stage || !screen || !window.NubboShell) return;
    layer = document.createElement('div');
    layer.id = 'scan-layer';
    layer.setAttribute('aria-hidden', 'true');
    // The menu's regions in the driver's order: the three exercises, the girl, the boy, the range.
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

  function buildLive() {
    if (live) return;
    live = document.createElement('div');
    live.id = 'scan-live';
    live.className = 'visually-hidden';
    live.setAttribute('role', 'status');
    live.setAttribute('aria-live', 'polite');
    (document.getElementById('app') || document.body).appendChild(live);
  }

  // The keypad's buttons named for the driver: the digits, the house, take back, and a "say it
  // again" button of switch access's own (it types R, which asks the game to say the question again).
  function markKeypad() {
    var keypad = document.getElementById('keypad');
    if (!keypad) return;
    var buttons = keypad.querySelectorAll('button');
    for (var i = 0; i < buttons.length; i++) {
      var button = buttons[i];
      var ascii = Number(button.dataset.ascii);
      if (button.dataset.home !== undefined) button.setAttribute('data-scan-item', 'menu');
      else if (ascii === 8) button.setAttribute('data-scan-item', 'undo');
      else if (ascii >= 48 && ascii <= 57) button.setAttribute('data-scan-item', 'digit-' + (ascii - 48));
    }
    if (!keypad.querySelector('[data-scan-item="again"]')) {
      var again = document.createElement('button');
      again.type = 'button';
      again.className = 'scan-only';
      again.setAttribute('data-scan-item', 'again');
      again.setAttribute('data-ascii', '114');
      again.setAttribute('data-scan', '19');
      again.setAttribute('aria-label', 'Say it again');
      // Our own picture, as the house's: a speaker with two waves (no emoji, which not every
      // device has a font for).
      var picture = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
      picture.setAttribute('viewBox', '0 0 24 24');
      picture.setAttribute('aria-hidden', 'true');
      var path = document.createElementNS('http://www.w3.org/2000/svg', 'path');
      path.setAttribute('d', 'M2 9h4l6-5v16l-6-5H2z' +
          'M14.5 8.3l1.3-1.3a7 7 0 0 1 0 10l-1.3-1.3a5.2 5.2 0 0 0 0-7.4z' +
          'M17.3 5.5l1.3-1.3a11 11 0 0 1 0 15.6l-1.3-1.3a9.2 9.2 0 0 0 0-13z');
      picture.appendChild(path);
      again.appendChild(picture);
      keypad.appendChild(again);
    }
  }

  var NAMES = ['exercise-1', 'exercise-2', 'exercise-3', 'girl', 'boy', 'range', 'digit-1', 'digit-2', 'digit-3',
    'digit-4', 'digit-5', 'digit-6', 'digit-7', 'digit-8', 'digit-9', 'digit-0', 'menu', 'undo', 'again',
    'choice-1', 'choice-2', 'choice-3', 'choice-4', 'choice-5', 'choice-6', 'choice-7', 'choice-8'];

  function draw(bits) {
    if (bits === shownBits) return;
    shownBits = bits;
    var old = document.querySelectorAll('[data-scan-current]');
    for (var i = 0; i < old.length; i++) old[i].removeAttribute('data-scan-current');
    var items = [];
    for (var item = 0; item < ITEM_COUNT; item++) {
      if (bits & (1 << item)) items.push(item);
    }
    document.body.classList.toggle('scan-waiting', (bits & WAITING_BIT) !== 0);
    if (layer) {
      var menu = items.length > 0 && items[0] < 6;
      if (menu && !layer.classList.contains('menu-shown')) placeLayer();
      layer.classList.toggle('menu-shown', menu);
    }
    items.forEach(function (it) {
      var target = document.querySelector('[data-scan-item="' + NAMES[it] + '"]');
      if (target) target.setAttribute('data-scan-current', '');
    });
    if (live) {
      var text = items.map(function (it) {
        if (it < FIRST_CHOICE) return LABELS[it];
        var child = pickerChoices()[it - FIRST_CHOICE];
        return child ? child.textContent : '';
      }).join(', ');
      if ((bits & WAITING_BIT) && text) text += ' (wait)';
      if (live.textContent !== text) live.textContent = text;
    }
  }

  function applyLook() {
    var root = document.documentElement.style;
    root.setProperty('--scan-colour', COLOURS[settings.colour] || COLOURS.yellow);
    root.setProperty('--scan-width', (3 * (Number(settings.width) || 2)) + 'px');
  }

  // ---- Saying each choice ------------------------------------------------------------------------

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

  // In the preview voice: the game's clip, quieter and higher; a tone where no clip fits.
  function sayItem(item) {
    if (catSpeaking()) return;
    var preview = Module._nubbo_scan_preview(item);
    if (preview < 0 || !sayClip(preview)) tone(preview < 0 ? -preview : 523);
  }

  function sayClip(clip) {
    var sound = context();
    var count = Module._nubbo_clip_decode(clip);
    var rate = Module._nubbo_clip_rate();
    if (!sound || count <= 0) return false;
    var start = Module._nubbo_clip_samples() >> 1;
    var samples = Module.HEAP16.subarray(start, start + count);
    try {
      var floats = new Float32Array(count);
      for (var i = 0; i < count; i++) floats[i] = samples[i] / 32768 * PREVIEW_GAIN;
      if (speech) speech.stop();
      // The preview voice: the same clip quieter, and higher for being played faster, through the
      // page's output stage (output.js) like every other sound.
      speech = NubboOutput.play(sound, floats, rate * PREVIEW_PITCH);
      return true;
    } catch (e) {
      return false;  // a rate this browser cannot play: the tone instead
    }
  }

  // A short soft sine where no clip fits, through the page's output stage as every other sound
  // (so it cannot add to another past the ceiling), faded in and out over 10 ms as the desktop's.
  function tone(hz) {
    var sound = context();
    if (!sound) return;
    try {
      var rate = sound.sampleRate;
      var count = Math.round(rate * TONE_MS / 1000);
      var fade = Math.max(1, Math.round(rate / 100));
      var samples = new Float32Array(count);
      for (var i = 0; i < count; i++) {
        samples[i] = 0.15 * PREVIEW_GAIN * Math.min(1, i / fade, (count - i) / fade) *
            Math.sin(2 * Math.PI * hz * i / rate);
      }
      if (speech) speech.stop();
      speech = NubboOutput.play(sound, samples, rate);
    } catch (e) {
      // no sound here: the frame alone shows the choice
    }
  }

  // ---- Switches ----------------------------------------------------------------------------------

  // which: 0 next, 1 choose; `age` ms since the press was made (the event's own time).
  function press(which, down, age) {
    if (!programReady()) return;
    update();
    age = Math.max(0, Math.round(age || 0));
    handle(down ? Module._nubbo_scan_down(which, age) : Module._nubbo_scan_up(which, age));
  }

  function eventAge(event) {
    var stamp = event.timeStamp;
    return stamp > 0 && stamp <= performance.now() ? performance.now() - stamp : 0;
  }

  // A page control has the keyboard (the parents' button, the picker, a dialog): its keys are its own.
  function controlFocused(target) {
    if (document.querySelector('dialog[open]')) return true;
    if (!target || target === document.body || target === document.documentElement) return false;
    var keypad = document.getElementById('keypad');
    if (keypad && keypad.contains(target)) return false;
    return !!(target.closest && target.closest('button, a, input, select, textarea, [role="dialog"], #tools'));
  }

  // Space and Enter are the switches now (for "Who is playing?" whatever has the focus in it).
  function takesKey(event) {
    if (!scanning() || (event.key !== ' ' && event.key !== 'Enter')) return false;
    if (event.ctrlKey || event.metaKey || event.altKey) return false;
    return pickerChoices().length > 0 || !controlFocused(event.target);
  }

  function onKey(event) {
    if (!takesKey(event)) return;
    // These keys are the switches' alone: the game sees only the chosen item's stroke.
    event.preventDefault();
    event.stopImmediatePropagation();
    if (event.repeat) return;  // a switch held down is one press
    press(event.key === ' ' ? 0 : 1, event.type === 'keydown', eventAge(event));
  }

  // One switch: a tap on the game's picture is the switch. The keypad's buttons and the tools stay
  // buttons (the house goes home, a digit is that digit).
  function onPointer(event) {
    if (settings.mode !== 'one' || !event.isPrimary || event.button > 0) return;
    var stage = document.getElementById('stage');
    if (!stage || !stage.contains(event.target) || controlFocused(event.target)) return;
    var keypad = document.getElementById('keypad');
    if (keypad && keypad.contains(event.target)) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    var age = eventAge(event);
    press(1, true, age);
    press(1, false, age);
  }

  // Gamepads, by the program's one table of buttons (scanning the same as on the desktop).
  function lookAtPads() {
    var pads = [];
    try {
      pads = navigator.getGamepads ? navigator.getGamepads() || [] : [];
    } catch (e) {
      return false;  // gamepads refused to this page (a permissions policy): keys and taps remain
    }
    var any = false;
    for (var p = 0; p < pads.length; p++) {
      var pad = pads[p];
      if (!pad) continue;
      any = true;
      var was = padsDown[pad.index] || [];
      var now = [];
      for (var b = 0; b < pad.buttons.length; b++) {
        now[b] = pad.buttons[b].pressed;
        if (now[b] !== !!was[b] && !document.querySelector('dialog[open]') && programReady()) {
          press(Module._nubbo_scan_pad(b), now[b], 0);
        }
      }
      padsDown[pad.index] = now;
    }
    return any;
  }

  // Pads have no events for their buttons: they are looked at only while one is connected.
  function watchPads() {
    clearTimeout(padTimer);
    padTimer = 0;
    if (!scanning()) return;
    if (lookAtPads()) padTimer = setTimeout(watchPads, PAD_LOOK_MS);
  }

  // ---- Settings ----------------------------------------------------------------------------------

  function apply() {
    document.body.classList.toggle('scanning', scanning());
    applyLook();
    if (scanning()) {
      if (!layer) buildLayer();
      buildLive();
      markKeypad();
      // The keypad shows while the scan offers its keys.
      document.body.classList.add('with-keypad');
      document.body.classList.remove('with-home');
      if (window.NubboPage && NubboPage.setWatcher) NubboPage.setWatcher(update);
      update();
      watchPads();
    } else {
      clearTimeout(wakeTimer);
      clearTimeout(padTimer);
      if (window.NubboPage && NubboPage.setWatcher) NubboPage.setWatcher(null);
      if (programReady()) configure();
      draw(0);
      if (window.NubboShell) NubboShell.setKeypad(NubboShell.keypadSetting());
    }
  }

  // The program starts after this script when switch access was on at the page's start.
  function whenReady() {
    if (programReady()) {
      apply();
      return;
    }
    if (window.NubboPage && NubboPage.afterFirstFrame) NubboPage.afterFirstFrame(apply);
    else window.addEventListener('load', function () { setTimeout(whenReady, 0); }, { once: true });
  }

  // The parents' area's "Switch access" section.
  function showSettings(section) {
    var make = NubboShell.make;
    var fields = {};
    function select(name, label, options, help) {
      var wrap = make('label', { className: 'parents-field', for: 'scan-' + name }, label + ' ');
      var box = make('select', { id: 'scan-' + name });
      options.forEach(function (option) { box.appendChild(make('option', { value: option[0] }, option[1])); });
      wrap.appendChild(box);
      section.appendChild(wrap);
      if (help) section.appendChild(make('p', { className: 'parents-small' }, help));
      fields[name] = box;
    }
    function seconds(list, unit) {
      return list.map(function (s) { return [String(s), s + (s === 1 ? ' ' + unit : ' ' + unit + 's')]; });
    }
    if (!section.querySelector('#scan-mode')) {
      select('mode', 'Switch access', [['off', 'Off'], ['two', 'Two switches'], ['one', 'One switch']],
          'Two switches: Space (or a gamepad\'s other buttons) moves the frame, Enter (or its first button) ' +
          'chooses. One switch: the frame moves by itself, and Space, Enter, a gamepad button or a tap on the ' +
          'picture chooses. While the cat speaks the frame is grey and a press does nothing.');
      select('pattern', 'Pattern', [['groups', 'Groups first (rows of the keypad and the menu)'], ['line', 'One by one']]);
      select('start', 'One switch starts', [['question', 'When the cat has asked'], ['press', 'At the first press']]);
      select('step', 'One switch moves', [['no', 'By itself'], ['yes', 'At each press (staying still chooses)']]);
      select('speed', 'Scan speed', seconds([0.5, 0.75, 1, 1.25, 1.5, 2, 2.5, 3, 4, 5, 6, 7, 8, 10], 'second'));
      select('first', 'Extra time on the first choice', seconds([0, 0.5, 1, 1.5, 2, 3], 'second'));
      select('hold', 'Hold a switch for', seconds([0, 0.1, 0.2, 0.3, 0.5, 0.75, 1, 1.5, 2], 'second'),
          'A press counts once the switch has been held this long (0: at once).');
      select('guard', 'Ignore a switch\'s repeat within', seconds([0, 0.1, 0.2, 0.3, 0.5, 0.75, 1, 1.5, 2], 'second'));
      select('pause', 'Pause after a choice', seconds([0, 0.25, 0.5, 1, 1.5, 2, 3], 'second'));
      select('rounds', 'Rounds before the scan rests', [1, 2, 3, 4, 5, 10].map(function (n) { return [String(n), String(n)]; }));
      select('colour', 'Frame colour', Object.keys(COLOURS).map(function (c) { return [c, c[0].toUpperCase() + c.slice(1)]; }));
      select('width', 'Frame width', [['1', 'Thin'], ['2', 'Normal'], ['3', 'Wide'], ['4', 'Widest']]);
      var sayLabel = make('label', { className: 'parents-check' });
      var say = make('input', { type: 'checkbox', id: 'scan-say' });
      sayLabel.appendChild(say);
      sayLabel.appendChild(document.createTextNode(' Say each choice (in a quieter, higher voice than the questions)'));
      section.appendChild(sayLabel);
      var note = make('p', { className: 'parents-small', id: 'scan-note' });
      section.appendChild(note);
      var changed = function () {
        var values = {};
        Object.keys(settings).forEach(function (name) { values[name] = settings[name]; });
        Object.keys(fields).forEach(function (name) { values[name] = fields[name].value; });
        values.say = say.checked ? 'yes' : 'no';
        settings = values;
        note.textContent = writeSettings() ? '' : 'This browser keeps no settings for this page (a private ' +
            'window?), so switch access lasts only until the page is closed.';
        apply();
      };
      Object.keys(fields).forEach(function (name) { fields[name].addEventListener('change', changed); });
      say.addEventListener('change', changed);
    }
    ['mode', 'pattern', 'start', 'step', 'speed', 'first', 'hold', 'guard', 'pause', 'rounds', 'colour', 'width']
      .forEach(function (name) {
        var box = section.querySelector('#scan-' + name);
        if (!box) return;
        var value = String(Number(settings[name]) === Number(settings[name]) && name !== 'width' && name !== 'rounds'
          ? Number(settings[name]) : settings[name]);
        // A value kept from elsewhere that the list lacks is offered as it is.
        if (!box.querySelector('option[value="' + value + '"]')) box.appendChild(make('option', { value: value }, value));
        box.value = value;
      });
    section.querySelector('#scan-say').checked = settings.say === 'yes';
  }

  // The parents' area closed: the focus it gives back to "For parents" would make the switches
  // that button's keys; with switch access on they are the game's again.
  var parents = document.getElementById('parents');
  if (parents) parents.addEventListener('close', function () {
    setTimeout(function () {
      var focused = document.activeElement;
      if (scanning() && focused && focused.closest && focused.closest('#tools')) focused.blur();
    }, 0);
  });

  window.addEventListener('keydown', onKey, true);
  window.addEventListener('keyup', onKey, true);
  window.addEventListener('pointerdown', onPointer, true);
  window.addEventListener('gamepadconnected', function () { watchPads(); });
  whenReady();

  return {
    showSettings: showSettings,
    // Another child is playing: their settings from now on.
    reload: function () {
      settings = readSettings();
      apply();
    },
    // The children's script: "Who is playing?" opened or closed, a key it would take.
    refresh: function () { update(); },
    takesKey: takesKey,
    // For tests and tools: the settings in use.
    settings: function () {
      return { mode: settings.mode, seconds: Number(settings.speed), say: settings.say === 'yes', words: wordsOf(settings) };
    }
  };
})();
