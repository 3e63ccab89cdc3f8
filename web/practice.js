// Practice that fits the child, on the page: the numbers a grown-up chose for exercises one and
// three, and "the missed ones sooner", each child's own and kept in this browser. The game asks
// for the setting at every number (web/main.cpp), and chooses with the same chooser as the desktop
// (progress/practice.h). The parents' area sets it; the record view lists the numbers each child
// missed most.
var NubboPractice = (function () {
  'use strict';

  var KEY = 'nubbo-practice';  // the unnamed player's (a named child's is kept with them)
  var RECENT_DAYS = NubboFacts.recentDays;  // progress::kRecentDays (family-facts.js)
  var DAY = 24 * 60 * 60;

  // The current child's rows of the record, read when the page starts and when the child or the
  // setting changes; the game learns this game's answers itself.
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

  // "6,9", "1-5", "11-20,3" or "all", read by the game's own rules (progress::ParseNumberSet):
  // the set written shortest ("3,11-20"), "all" for none, or null when it cannot be read.
  function normalise(text) {
    text = String(text).trim();
    if (text === 'all' || text === '') return text === 'all' ? 'all' : null;
    var set = [];
    var items = text.split(',');
    for (var i = 0; i < items.length; i++) {
      var m = /^\s*(\d{1,2})\s*(?:-\s*(\d{1,2})\s*)?$/.exec(items[i]);
      if (!m) return null;
      var first = +m[1], last = m[2] === undefined ? first : +m[2];
      if (first < 1 || last > 20 || last < first) return null;
      for (var n = first; n <= last; n++) set[n] = true;
    }
    var parts = [];
    for (var k = 1; k <= 20; k++) {
      if (!set[k]) continue;
      var end = k;
      while (end < 20 && set[end + 1]) end++;
      parts.push(end === k ? String(k) : end === k + 1 ? k + ',' + end : k + '-' + end);
      k = end;
    }
    return parts.join(',');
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
    var numbers = kept && typeof kept.numbers === 'string' ? normalise(kept.numbers) : null;
    return { numbers: numbers || 'all', missed: !!(kept && kept.missed === true) };
  }

  function refreshRows() {
    var name = childName();
    if (!window.NubboProgressStore) return Promise.resolve();
    return NubboProgressStore.all().then(function (lines) {
      var mine = lines.filter(function (line) {
        var row = window.NubboChildren ? NubboChildren.splitRow(String(line)) : null;
        return row && row.child === name;
      });
      rows = { child: name, text: NubboProgressStore.HEADER + '\n' + mine.join('\n') + '\n' };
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

  // The numbers of exercises one and three the child missed in the last two weeks, most missed
  // lately first: [{ number, recent, earlier }], as progress::MissedMost counts them.
  function missedMost(answers, now, count) {
    var all = [];
    for (var n = 0; n <= 20; n++) all.push({ number: n, recent: 0, earlier: 0 });
    answers.forEach(function (a) {
      if (a.right || a.asked < 1 || a.asked > 20 || (a.exercise !== 1 && a.exercise !== 3)) return;
      if (a.time > now - RECENT_DAYS * DAY) all[a.asked].recent++;
      else if (a.time > now - 2 * RECENT_DAYS * DAY) all[a.asked].earlier++;
    });
    var missed = all.slice(1).filter(function (m) { return m.recent > 0 || m.earlier > 0; });
    missed.sort(function (a, b) { return b.recent - a.recent || b.earlier - a.earlier || a.number - b.number; });
    return missed.slice(0, count === undefined ? 5 : count);
  }

  function make(tag, attributes, text) { return NubboShell.make(tag, attributes, text); }

  // The parents' area: the practice of the child who plays now.
  function showSection(section) {
    var name = childName();
    var setting = settingOf(name);
    if (!section.querySelector('#parents-practice-numbers')) {
      section.appendChild(make('p', { id: 'parents-practice-who' }));
      var numbersLabel = make('label', { htmlFor: 'parents-practice-numbers' },
          'Numbers to practise in exercises one and three (such as 6,9 or 1-5 or 11-20; all for every number): ');
      numbersLabel.appendChild(make('input', { id: 'parents-practice-numbers', type: 'text', inputMode: 'numeric',
        autocomplete: 'off', spellcheck: false }));
      section.appendChild(numbersLabel);
      var missedLabel = make('label', {});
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
        if (normalise(numbers) === null) {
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
    if (!window.NubboProgressView) return;
    var record = NubboProgressView.parse(lines);
    var children = [];
    record.answers.forEach(function (a) { if (children.indexOf(a.child) < 0) children.push(a.child); });
    var block = make('div', { id: 'progress-missed' });
    children.forEach(function (child) {
      var missed = missedMost(record.answers.filter(function (a) { return a.child === child; }), record.now);
      if (missed.length === 0) return;
      var words = missed.map(function (m) {
        return m.number + ' (' + m.recent + ' this week, ' + m.earlier + ' the week before)';
      });
      block.appendChild(make('p', { className: 'progress-missed-child' },
          (child ? child + ' missed most: ' : 'Missed most: ') + words.join(', ') + '.'));
    });
    if (block.childElementCount > 0) section.appendChild(block);
  }

  if (window.NubboProgressStore) setTimeout(refreshRows, 0);

  return { current: current, record: record, set: set, settingOf: settingOf, normalise: normalise,
    missedMost: missedMost, showSection: showSection, showMissed: showMissed, refresh: refreshRows };
})();
