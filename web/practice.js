// Practice that fits the child, on the page: the numbers a grown-up chose for exercises one and
// three, and "the missed ones sooner", each child's own and kept in this browser. The game asks
// for the setting at every number (web/main.cpp), and chooses with the same chooser as the desktop
// (progress/practice.h). The parents' area sets it; the record view lists the numbers each child
// missed most.
var NubboPractice = (function () {
  'use strict';

  var KEY = 'nubbo-practice';  // the unnamed player's (a named child's is kept with them)

  // The record's rows for the current child's practice (the game reads that child's own from them),
  // read when the page starts and when the child or the setting changes; the game learns this
  // game's answers itself.
  var rows = { child: null, text: '' };

  function readAll() {
    try {
      var value = JSON.parse(localStorage.getItem(KEY) || '{}');
      return value && typeof value === 'object' && !Array.isArray(value) ? value : {};
    } catch (e) {
      return {};
    }
  }

  function writeAll(all) {
    try {
      localStorage.setItem(KEY, JSON.stringify(all));
      return true;
    } catch (e) {
      return false;
    }
  }

  // ---- The game's own rules (web/family.cpp over progress/), once the program runs ---------------

  function programReady() {
    return !!(window.Module && Module.calledRun && Module._nubbo_family_numbers);
  }

  // "6,9", "1-5", "11-20,3" or "all", read by the game's own rules (progress::ParseNumberSet):
  // the set written shortest ("3,11-20"), "all" for none, or null when it cannot be read. Before the
  // program runs, a kept set is taken as it was kept (it was written so; the game reads it again).
  function normalise(text) {
    if (!programReady()) return null;
    return NubboShell.callProgram('_nubbo_family_numbers', String(text)) || null;
  }

  function childName() {
    var child = window.NubboChildren && NubboChildren.current();
    return child ? child.name : '';
  }

  // A named child's practice is kept with them (children.js), so that it follows a rename and
  // leaves with them; the unnamed player's here, under ''. Undefined: no such child.
  function keptOf(name) {
    var own = name !== '' && window.NubboChildren ? NubboChildren.practiceOf(name) : undefined;
    return own !== undefined ? own : readAll()[name];
  }

  // { numbers: 'all' or a set, missed: true or false } of the child `name` ('' the unnamed).
  function settingOf(name) {
    var kept = keptOf(name);
    var numbers = null;
    if (kept && typeof kept.numbers === 'string') numbers = programReady() ? normalise(kept.numbers) : kept.numbers;
    return { numbers: numbers || 'all', missed: !!(kept && kept.missed === true) };
  }

  function refreshRows() {
    var name = childName();
    if (!window.NubboProgressStore) return Promise.resolve();
    return NubboProgressStore.all().then(function (lines) {
      rows = { child: name, text: NubboProgressStore.HEADER + '\n' + lines.join('\n') + '\n' };
    }, function () {});
  }

  // Keeps `numbers` (text, as normalise reads it) and `missed` for `name`; false when the numbers
  // cannot be read or the browser keeps nothing.
  function set(name, numbers, missed) {
    var set = normalise(numbers);
    if (set === null) return false;
    var value = set === 'all' && !missed ? null : { numbers: set, missed: !!missed };
    if (name !== '' && window.NubboChildren && NubboChildren.practiceOf(name) !== undefined) {
      var keptWithChild = NubboChildren.setPractice(name, value);
      refreshRows();
      return keptWithChild;
    }
    var all = readAll();
    if (set === 'all' && !missed) delete all[name];
    else all[name] = { numbers: set, missed: !!missed };
    var kept = writeAll(all);
    refreshRows();
    return kept;
  }

  // What the game asks at every number: "SET plain|missed record|none NAME", or '' without a
  // setting. A change of any word (the child's rows read at last, too) makes the game start its
  // chooser afresh.
  function current() {
    var name = childName();
    var setting = settingOf(name);
    if (setting.numbers === 'all' && !setting.missed) return '';
    var read = rows.child === name;
    if (!read) refreshRows();
    return setting.numbers + (setting.missed ? ' missed ' : ' plain ') + (read ? 'record ' : 'none ') + name;
  }

  function record() { return rows.child === childName() ? rows.text : ''; }

  function make(tag, attributes, text) { return NubboShell.make(tag, attributes, text); }

  // The parents' area: the practice of the child who plays now.
  function showSection(section) {
    var name = childName();
    var setting = settingOf(name);
    if (!section.querySelector('#parents-practice-numbers')) {
      section.appendChild(make('p', { id: 'parents-practice-who' }));
      var numbersLabel = make('label', { htmlFor: 'parents-practice-numbers', className: 'practice-field' },
          'Numbers to practise in exercises one and three (such as 6,9 or 1-5 or 11-20; all for every number): ');
      numbersLabel.appendChild(make('input', { id: 'parents-practice-numbers', type: 'text', inputMode: 'numeric',
        autocomplete: 'off', spellcheck: false }));
      section.appendChild(numbersLabel);
      var missedLabel = make('label', { className: 'parents-check' });
      missedLabel.appendChild(make('input', { id: 'parents-practice-missed', type: 'checkbox' }));
      missedLabel.appendChild(document.createTextNode(' The missed ones sooner: numbers this child got wrong ' +
          'lately come back more often, known ones less, so that about three answers in four are right.'));
      section.appendChild(missedLabel);
      var save = make('button', { type: 'button', id: 'parents-practice-save' }, 'Practise these');
      section.appendChild(save);
      section.appendChild(make('p', { className: 'parents-note', id: 'parents-practice-note', role: 'status' }));
      save.addEventListener('click', function () {
        var who = childName();
        var numbers = section.querySelector('#parents-practice-numbers').value;
        var missed = section.querySelector('#parents-practice-missed').checked;
        var note = section.querySelector('#parents-practice-note');
        if (!programReady()) {
          note.textContent = 'The game is still loading: try again in a moment.';
          note.className = 'parents-note error';
        } else if (normalise(numbers) === null) {
          note.textContent = 'Give numbers from 1 to 20 with commas, such as 6,9 or 1-5, or all.';
          note.className = 'parents-note error';
        } else if (!set(who, numbers, missed)) {
          note.textContent = 'This browser keeps no settings for this page (a private window?): ' +
              'the practice lasts until the page is closed.';
          note.className = 'parents-note error';
        } else {
          section.querySelector('#parents-practice-numbers').value = settingOf(who).numbers;
          note.textContent = 'Kept. The next question asks by it.';
          note.className = 'parents-note';
        }
      });
    }
    section.querySelector('#parents-practice-who').textContent = name ? 'For ' + name + '.' : 'For the child who plays.';
    section.querySelector('#parents-practice-numbers').value = setting.numbers;
    section.querySelector('#parents-practice-missed').checked = setting.missed;
    section.querySelector('#parents-practice-note').textContent = '';
  }

  // The record view: under it, for each child, the numbers missed most this week and the week before.
  function showMissed(section, lines) {
    var old = section.querySelector('#progress-missed');
    if (old) old.remove();
    if (!programReady() || !window.NubboProgressView) return;
    // For each child, the numbers of exercises one and three missed most this week and the week
    // before, as progress::MissedMost counts them.
    var block = make('div', { id: 'progress-missed' });
    JSON.parse(NubboShell.callProgram('_nubbo_family_missed', lines.map(String).join('\n'), NubboProgressView.now())).forEach(function (each) {
      var words = each.missed.map(function (m) {  // [number, this week, the week before]
        return m[0] + ' (' + m[1] + ' this week, ' + m[2] + ' the week before)';
      });
      block.appendChild(make('p', { className: 'progress-missed-child' },
          (each.child ? each.child + ' missed most: ' : 'Missed most: ') + words.join(', ') + '.'));
    });
    if (block.childElementCount > 0) section.appendChild(block);
  }

  if (window.NubboProgressStore) setTimeout(refreshRows, 0);

  return { current: current, record: record, set: set, settingOf: settingOf, normalise: normalise,
    showSection: showSection, showMissed: showMissed, refresh: refreshRows };
})();
