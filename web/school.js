// The parents' area's "Where answers go": said plainly (only this device; this device and the
// school's platform that opened the page; or this device and the school's record store at an
// address), the setting "Send answers to a school" (xapi.js, off until a grown-up turns it on),
// what waits to be sent and any refusal in words, and the teacher's "Class view"
// (class-view.js, loaded on its button).
var NubboSchool = (function () {
  'use strict';

  var make = NubboShell.make;
  var classLoading = null;
  var watching = null;  // the section that follows the record store's changes

  function loadStyle(href) {
    if (document.querySelector('link[href="' + href + '"]')) return;
    document.head.appendChild(make('link', { rel: 'stylesheet', href: href }));
  }

  function clock(date) {
    function two(n) { return (n < 10 ? '0' : '') + n; }
    return two(date.getHours()) + ':' + two(date.getMinutes());
  }

  function origin(address) {
    try {
      return new URL(address).host;
    } catch (e) {
      return address;
    }
  }

  // Where answers go, in one sentence, and what stands in their way.
  function describe(section, xapi) {
    var where = section.querySelector('#school-where');
    var learner = window.NubboLms ? NubboLms.learner() : null;
    var lrs = xapi ? xapi.status() : null;
    var words = 'Answers are kept only on this device. Nothing leaves it.';
    if (learner && lrs && lrs.on) {
      words = 'Answers are kept on this device, given to the school\'s platform that opened this page (as ' + learner +
          '), and sent to the school\'s record store at ' + origin(lrs.endpoint) + '.';
    } else if (learner) {
      words = 'Answers are kept on this device and given to the school\'s platform that opened this page (as ' +
          learner + '). Nothing else leaves the device.';
    } else if (lrs && lrs.on) {
      words = 'Answers are kept on this device and sent to the school\'s record store at ' + origin(lrs.endpoint) +
          '. Nothing else leaves the device.';
    }
    where.textContent = words;
    var problems = section.querySelector('#school-problems');
    problems.textContent = '';
    var lms = window.NubboLms ? NubboLms.problem() : null;
    if (lms) problems.appendChild(make('p', { className: 'parents-note error' }, lms));
    if (!lrs || !lrs.on) return;
    var state = make('p', { id: 'school-queue', className: 'parents-small' });
    if (lrs.queued === 0) {
      state.textContent = lrs.lastSentAt ? 'Every answer has been sent (the last at ' + clock(lrs.lastSentAt) + ').'
                                         : 'No answer waits to be sent.';
    } else {
      state.textContent = (lrs.queued === 1 ? '1 answer waits' : lrs.queued + ' answers wait') + ' to be sent.';
    }
    problems.appendChild(state);
    if (lrs.stopped || lrs.error) {
      problems.appendChild(make('p', { id: 'school-refused', className: 'parents-note error', role: 'status' },
                                lrs.stopped || lrs.error));
    }
    if (lrs.stopped) {
      var again = make('button', { type: 'button', id: 'school-retry' }, 'Try again');
      again.addEventListener('click', function () { xapi.retry(); });
      problems.appendChild(again);
    }
    if (lrs.queueFull) {
      problems.appendChild(make('p', { className: 'parents-note error' }, 'Too many answers wait to be sent; newer ' +
          'ones stay in this device\'s record only until the store takes the waiting ones.'));
    }
    if (lrs.storageRefused) {
      problems.appendChild(make('p', { className: 'parents-note error' }, 'This browser refuses to keep the waiting ' +
          'answers (a private window, or its storage is full): they are lost if the page closes before they go.'));
    }
  }

  function field(form, id, label, type, value) {
    var line = make('p', { className: 'school-field' });
    line.appendChild(make('label', { for: id }, label));
    var input = make('input', { type: type, id: id, autocomplete: 'off', spellcheck: 'false' });
    input.value = value;
    line.appendChild(input);
    form.appendChild(line);
    return input;
  }

  // "Send answers to a school": the store's address, key and secret.
  function settingsForm(section, xapi) {
    var lrs = xapi.status();
    var form = make('form', { id: 'school-lrs', 'aria-label': 'Send answers to a school' });
    var label = make('label', { className: 'parents-check' });
    var on = make('input', { type: 'checkbox', id: 'school-lrs-on' });
    on.checked = lrs.on;
    label.appendChild(on);
    label.appendChild(document.createTextNode(' Send answers to a school'));
    form.appendChild(label);
    form.appendChild(make('p', { className: 'parents-small' }, 'For a school that keeps its pupils\' answers in a ' +
        'Learning Record Store (xAPI). Each answer goes with the child\'s name, the number asked, the answer, ' +
        'whether it was right and how long it took. The school gives you the address, a key and a secret.'));
    var address = field(form, 'school-lrs-address', 'Address', 'url', lrs.endpoint);
    address.placeholder = 'https://';
    var key = field(form, 'school-lrs-key', 'Key', 'text', lrs.key);
    var secret = field(form, 'school-lrs-secret', 'Secret', 'password', '');
    if (lrs.hasSecret) secret.placeholder = 'kept; type to change';
    form.appendChild(make('button', { type: 'submit', className: 'parents-main' }, 'Save'));
    var note = make('p', { className: 'parents-note', role: 'status', id: 'school-lrs-note' });
    form.appendChild(note);
    form.addEventListener('submit', function (event) {
      event.preventDefault();
      var keptSecret = secret.value === '' && lrs.hasSecret;
      var problem = xapi.configure({ on: on.checked, endpoint: address.value, key: key.value.trim(),
                                     secret: keptSecret ? null : secret.value, keepSecret: keptSecret });
      note.textContent = problem || (on.checked ? 'Saved: answers are sent to the school from now on.'
                                                : 'Saved: answers stay on this device.');
      note.className = 'parents-note' + (problem ? ' error' : '');
      if (!problem) lrs = xapi.status();
      describe(section, xapi);
    });
    return form;
  }

  function loadClassView() {
    if (window.NubboClassView) return Promise.resolve(window.NubboClassView);
    if (!classLoading) {
      loadStyle('class-view.css');
      loadStyle('progress-view.css');
      var parse = window.NubboProgressView ? Promise.resolve() : NubboShell.loadScript('progress-view.js');
      classLoading = parse.then(function () { return NubboShell.loadScript('class-view.js'); })
        .then(function () { return window.NubboClassView; });
      classLoading.catch(function () { classLoading = null; });
    }
    return classLoading;
  }

  function show(section) {
    loadStyle('school.css');
    var xapiReady = window.NubboLms ? NubboLms.loadXapi() : Promise.reject(new Error('no lms.js'));
    if (!section.querySelector('#school-where')) {
      section.appendChild(make('p', { id: 'school-where' }));
      section.appendChild(make('div', { id: 'school-problems' }));
      section.appendChild(make('div', { id: 'school-settings' }));
      var classLine = make('div', { id: 'school-class' });
      var open = make('button', { type: 'button', id: 'school-class-open' }, 'Class view');
      classLine.appendChild(open);
      classLine.appendChild(make('p', { className: 'parents-small' }, 'For a teacher: the record files saved on ' +
          'several devices ("Save as CSV"), put together in one table, each child\'s answers on a page of their own.'));
      section.appendChild(classLine);
      open.addEventListener('click', function () {
        loadClassView().then(function (view) {
          open.hidden = true;
          view.show(classLine);
        }, function () {
          classLine.appendChild(make('p', { className: 'parents-note error' }, 'The class view could not be loaded. ' +
              'Check the connection, then try again.'));
        });
      });
    }
    describe(section, null);
    xapiReady.then(function (xapi) {
      var settings = section.querySelector('#school-settings');
      if (!settings.firstChild) settings.appendChild(settingsForm(section, xapi));
      if (watching !== section) {
        watching = section;
        xapi.onChange(function () { describe(section, xapi); });
      }
      describe(section, xapi);
    }, function () {
      section.querySelector('#school-settings').textContent = 'Sending answers to a school is not available offline yet.';
    });
  }

  return { show: show, loadClassView: loadClassView };
})();
