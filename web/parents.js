// The parents' area: a dialog opened through the gate (shell.js), loaded when first opened. One
// section a topic; a topic's own module (the recorder, say) is loaded only when it is needed.
// To add a topic, add an entry to TOPICS: { id, title, show(section) }, where show fills or
// refreshes the section each time the area opens.
var NubboParents = (function () {
  'use strict';

  var dialog = null;
  var recorderLoading = null;

  // Elements built as the shell builds them.
  var make = NubboShell.make;

  function button(label, id, onClick, className) {
    var node = make('button', { type: 'button', id: id, className: className || '' }, label);
    node.addEventListener('click', onClick);
    return node;
  }

  function loadStyle(href) {
    if (document.querySelector('link[href="' + href + '"]')) return;
    document.head.appendChild(make('link', { rel: 'stylesheet', href: href }));
  }

  // The recorder and its style, on the first "Record a voice".
  function loadRecorder() {
    if (window.NubboRecorder) return Promise.resolve(window.NubboRecorder);
    if (!recorderLoading) {
      loadStyle('recorder.css');
      recorderLoading = NubboShell.loadScript('recorder.js').then(function () { return window.NubboRecorder; });
      recorderLoading.catch(function () { recorderLoading = null; });
    }
    return recorderLoading;
  }

  function note(section, text, kind) {
    var line = section.querySelector('.parents-note');
    if (!line) {
      line = make('p', { className: 'parents-note', role: 'status' });
      section.appendChild(line);
    }
    line.textContent = text;
    line.className = 'parents-note' + (kind ? ' ' + kind : '');
  }

  // ---- Topics ------------------------------------------------------------------------------

  function showVoice(section) {
    if (!section.querySelector('#parents-record')) {
      section.appendChild(make('p', {}, 'The cat can speak with your family\'s voice, in any language: ' +
          'you record the 28 short things it says. Nothing leaves this device.'));
      section.appendChild(make('p', { id: 'parents-voice-status' }));
      section.appendChild(button('Record a voice', 'parents-record', function () {
        loadRecorder().then(function (recorder) {
          recorder.open(dialog);
        }, function () {
          note(section, 'The recorder could not be loaded. Check the connection, then try again.', 'error');
        });
      }, 'parents-main'));
    }
    var status = section.querySelector('#parents-voice-status');
    NubboVoiceStore.getVoice().then(function (record) {
      status.textContent = record ? 'A family voice is kept in this browser.' : 'The cat speaks with its own voice.';
    }, function (error) {
      status.textContent = NubboVoiceStore.describe(error);
    });
  }

  // What the child practised: the record's view, loaded when the area first shows it.
  var progressLoading = null;
  function showProgress(section) {
    if (!progressLoading) {
      progressLoading = window.NubboProgressView ? Promise.resolve()
                                                 : NubboShell.loadScript('progress-view.js');
      progressLoading.catch(function () { progressLoading = null; });
    }
    progressLoading.then(function () {
      return window.NubboProgressView.show(section);
    }).catch(function () {
      note(section, 'The record of answers could not be shown. Check the connection, then try again.', 'error');
    });
  }

  function showSettings(section) {
    if (!section.querySelector('#parents-keypad')) {
      var label = make('label', { className: 'parents-check' });
      var box = make('input', { type: 'checkbox', id: 'parents-keypad' });
      label.appendChild(box);
      label.appendChild(document.createTextNode(' Show the keypad beside the game'));
      section.appendChild(label);
      section.appendChild(make('p', { className: 'parents-small', id: 'parents-keypad-note' }, 'Hiding it hides ' +
          'the digits and arrows only: on a touch screen the house, the way back to the menu, stays.'));
      box.addEventListener('change', function () {
        if (!NubboShell.setKeypad(box.checked ? 'shown' : 'hidden')) {
          note(section, 'This browser keeps no settings for this page (a private window?), so the choice ' +
              'lasts only until the page is closed.', 'error');
        }
      });
      section.appendChild(make('p', { className: 'parents-small' }, 'The menu\'s choices (numbers up to 10 or ' +
          '20, the girl or the boy) are kept for the next start, for each child their own.'));
    }
    NubboChildren.showKeep(section);
    section.querySelector('#parents-keypad').checked = NubboShell.keypadShown();
    if (!NubboShell.settingsKept()) {
      note(section, 'This browser keeps no settings for this page (a private window?): the choices are ' +
          'forgotten when it closes.', 'error');
    }
  }

  // Switch access lives in its own module (scan.js), loaded here when first shown.
  function showSwitch(section) {
    NubboShell.loadScan().then(function (scan) {
      scan.showSettings(section);
    }, function () {
      note(section, 'Switch access is not available offline yet.', 'error');
    });
  }

  // Where answers go, a school's record store and the teacher's class view (school.js).
  var schoolLoading = null;
  function showSchool(section) {
    if (!schoolLoading) {
      schoolLoading = window.NubboSchool ? Promise.resolve() : NubboShell.loadScript('school.js');
      schoolLoading.catch(function () { schoolLoading = null; });
    }
    schoolLoading.then(function () { window.NubboSchool.show(section); }, function () {
      note(section, 'This part could not be loaded. Check the connection, then try again.', 'error');
    });
  }

  function isAppleTouch() {
    var ua = navigator.userAgent;
    return /iPad|iPhone|iPod/.test(ua) || (/Macintosh/.test(ua) && navigator.maxTouchPoints > 1);
  }

  function standalone() {
    return navigator.standalone === true ||
        !!(window.matchMedia && (window.matchMedia('(display-mode: standalone)').matches ||
                                 window.matchMedia('(display-mode: fullscreen)').matches));
  }

  function showApp(section) {
    section.textContent = '';
    section.appendChild(make('h3', {}, 'Install and play offline'));
    var offline = make('p', { id: 'parents-offline' });
    section.appendChild(offline);
    var workers = navigator.serviceWorker;
    if (!workers) {
      offline.textContent = 'This browser does not keep the game for offline play: it needs the network each time.';
    } else if (workers.controller) {
      offline.textContent = 'Ready to play offline: the game is kept on this device.';
    } else {
      offline.textContent = 'Getting ready to play offline…';
      workers.getRegistration().then(function (registration) {
        if (registration && registration.active) {
          offline.textContent = 'Ready to play offline from the next start.';
        } else if (!registration || (!registration.installing && !registration.waiting)) {
          offline.textContent = 'Not kept for offline play yet; it will be after a visit with the network on.';
        }
      }, function () {});
    }
    if (standalone()) {
      section.appendChild(make('p', {}, 'The game is installed on this device.'));
      return;
    }
    var prompt = NubboShell.installPrompt();
    if (prompt) {
      section.appendChild(button('Install', 'parents-install', function () {
        prompt.prompt();
        prompt.userChoice.then(function (choice) {
          if (choice && choice.outcome === 'accepted') NubboShell.installed();
          showApp(section);
        }, function () {});
      }, 'parents-main'));
      section.appendChild(make('p', { className: 'parents-small' },
          'Installed, the game opens from its own icon, full screen, without the browser around it.'));
    } else if (isAppleTouch()) {
      section.appendChild(make('p', { id: 'parents-ios' },
          'On iPad or iPhone: tap Share, then "Add to Home Screen" to keep the game as an app.'));
    } else {
      section.appendChild(make('p', { className: 'parents-small' },
          'To keep it as an app, use the browser\'s menu ("Install" or "Add to Home screen") where it offers one.'));
    }
  }

  function showAbout(section) {
    if (section.childElementCount > 1) return;
    section.appendChild(make('p', {}, 'Nubbo 123 is a counting game for young children with Nubbo, a talking ' +
        'cat. The child chooses an exercise by tapping its picture (or keys 1, 2, 3), the girl or the boy for ' +
        'the praise, and numbers up to 10 or 20 by tapping the picture on the right. The house button goes ' +
        'back to the menu.'));
    section.appendChild(make('p', {}, 'Nothing the child does and nothing you record leaves this device, ' +
        'unless a school is set up under "Where answers go".'));
  }

  var TOPICS = [
    { id: 'children', title: 'Children', show: NubboChildren.showSection },
    { id: 'progress', title: 'What the child practised', show: showProgress },
    { id: 'school', title: 'Where answers go', show: showSchool },
    { id: 'voice', title: 'The cat\'s voice', show: showVoice },
    { id: 'practice', title: 'Practice', show: NubboPractice.showSection },
    { id: 'settings', title: 'Settings', show: showSettings },
    { id: 'switch', title: 'Switch access', show: showSwitch },
    { id: 'app', title: null, show: showApp },
    { id: 'about', title: 'About', show: showAbout }
  ];

  // ---- The dialog --------------------------------------------------------------------------

  function build(host) {
    dialog = host;
    var head = make('div', { className: 'parents-head' });
    head.appendChild(make('h2', { id: 'parents-title' }, 'For parents'));
    var close = button('✕', 'parents-close', function () { dialog.close(); }, 'parents-close');
    close.setAttribute('aria-label', 'Back to the game');
    head.appendChild(close);
    dialog.appendChild(head);
    var body = make('div', { className: 'parents-body' });
    TOPICS.forEach(function (topic) {
      var section = make('section', { id: 'parents-' + topic.id, 'aria-label': topic.title || topic.id });
      if (topic.title) section.appendChild(make('h3', {}, topic.title));
      body.appendChild(section);
    });
    dialog.appendChild(body);
    // Touches in here are the parent's: they do not show the keypad.
    dialog.addEventListener('touchstart', function (event) { event.stopPropagation(); }, { passive: true });
    dialog.addEventListener('close', function () {
      if (window.NubboRecorder) window.NubboRecorder.close();
    });
  }

  function open(host) {
    if (!dialog) build(host);
    loadStyle('parents.css');
    TOPICS.forEach(function (topic) { topic.show(document.getElementById('parents-' + topic.id)); });
    if (!dialog.open) dialog.showModal();
  }

  // ---- The gate's question ---------------------------------------------------------------------
  //
  // The hold on "For parents" is only the way in: the area opens once three number words, written
  // out, are typed as digits. A child who cannot read yet has one chance in a thousand; one wrong
  // digit closes the question, and the next hold asks other words.

  var WORDS = ['zero', 'one', 'two', 'three', 'four', 'five', 'six', 'seven', 'eight', 'nine'];
  var GATE_LENGTH = 3;
  var gate = null;
  var lastAsked = '';

  function randomDigit() {
    var cryptoApi = window.crypto || window.msCrypto;
    if (cryptoApi && cryptoApi.getRandomValues) {
      var value = new Uint8Array(1);
      do cryptoApi.getRandomValues(value); while (value[0] >= 250);  // 250 = 25 x 10: no digit favoured
      return value[0] % 10;
    }
    return Math.floor(Math.random() * 10);
  }

  // Three digits, other than those asked the last time.
  function newQuestion() {
    var digits;
    do {
      digits = '';
      for (var i = 0; i < GATE_LENGTH; i++) digits += randomDigit();
    } while (digits === lastAsked);
    lastAsked = digits;
    return digits;
  }

  function buildGate() {
    gate = { node: make('dialog', { id: 'parents-gate', 'aria-labelledby': 'parents-gate-title',
                                    'aria-describedby': 'parents-gate-words' }),
             answer: '', typed: '', area: null };
    var head = make('div', { className: 'parents-head' });
    head.appendChild(make('h2', { id: 'parents-gate-title' }, 'Grown-ups only'));
    var close = button('✕', 'parents-gate-close', function () { gate.node.close(); }, 'parents-close');
    close.setAttribute('aria-label', 'Back to the game');
    head.appendChild(close);
    gate.node.appendChild(head);
    var body = make('div', { className: 'parents-body' });
    body.appendChild(make('p', { id: 'parents-gate-words', className: 'gate-words' }));
    body.appendChild(make('p', { id: 'parents-gate-typed', className: 'gate-typed', 'aria-live': 'polite' }));
    var digits = make('div', { className: 'gate-digits', role: 'group', 'aria-label': 'Digits' });
    [1, 2, 3, 4, 5, 6, 7, 8, 9, 0].forEach(function (digit) {
      digits.appendChild(button(String(digit), 'parents-gate-' + digit, function () { typeDigit(String(digit)); }));
    });
    body.appendChild(digits);
    gate.node.appendChild(body);
    document.body.appendChild(gate.node);
    gate.node.addEventListener('touchstart', function (event) { event.stopPropagation(); }, { passive: true });
    // Digits typed on a keyboard count as the buttons do.
    window.addEventListener('keydown', function (event) {
      if (!gate.node.open || event.ctrlKey || event.metaKey || event.altKey) return;
      if (/^[0-9]$/.test(event.key)) {
        event.preventDefault();
        if (!event.repeat) typeDigit(event.key);
      }
    }, true);
  }

  function showTyped() {
    var marks = [];
    for (var i = 0; i < GATE_LENGTH; i++) marks.push(i < gate.typed.length ? gate.typed.charAt(i) : '_');
    gate.node.querySelector('#parents-gate-typed').textContent = marks.join(' ');
  }

  function typeDigit(digit) {
    if (!gate.node.open) return;
    if (digit !== gate.answer.charAt(gate.typed.length)) {
      gate.node.close();
      return;
    }
    gate.typed += digit;
    showTyped();
    if (gate.typed.length === gate.answer.length) {
      gate.node.close();
      open(gate.area);
    }
  }

  // Asks the question; the right digits open the parents' area in `host`.
  function ask(host) {
    loadStyle('parents.css');
    if (dialog && dialog.open) return;
    if (!gate) buildGate();
    gate.area = host;
    gate.answer = newQuestion();
    gate.typed = '';
    gate.node.querySelector('#parents-gate-words').textContent = 'Type ' +
        gate.answer.split('').map(function (digit) { return WORDS[digit]; }).join(', ');
    showTyped();
    if (!gate.node.open) gate.node.showModal();
  }

  return { ask: ask, open: open, loadRecorder: loadRecorder };
})();
