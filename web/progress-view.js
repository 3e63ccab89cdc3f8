// The parents' view of the record of answers (progress-store.js), loaded when the parents' area
// first shows it: for each exercise the numbers 1 to 20 coloured and marked by how often each was
// answered right the first time it was asked in a turn, the time played on each of the last 14 days, the
// last session in words, and saving or forgetting the record. It reads the rows as the desktop's
// `nubbo123 --progress` does: damaged or foreign lines are left out and counted, a session is a
// run of answers with no gap over 30 minutes, and exercise three keeps the number of cats only
// for right counts. Drawn as plain SVG.
var NubboProgressView = (function () {
  'use strict';

  var SESSION_GAP = 30 * 60;
  var CLOCK_SLACK = 60;            // a step back in time longer than this starts a new session
  var FUTURE_SLACK = 24 * 60 * 60; // a row further ahead of now was written by a wrong clock
  var DAYS_SHOWN = 14;
  var SVG = 'http://www.w3.org/2000/svg';
  var HEADERS = [NubboFacts.headerWithoutChild, NubboFacts.header];  // family-facts.js
  var MAX_NAME = NubboFacts.maxName;
  var DAY_NAMES = ['Thursday', 'Friday', 'Saturday', 'Sunday', 'Monday', 'Tuesday', 'Wednesday'];
  var MONTH_NAMES = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September',
                     'October', 'November', 'December'];
  var TITLES = ['', 'Read the number', 'Count the steps', 'Count the cats'];

  // ---- Reading ----------------------------------------------------------------------------

  // The time as "2026-12-17 22:44:37", or with a "T" as the record was written before; then, in
  // newer records, the child's name.
  var LINE = /^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2}):(\d{2}),([123]),(\d{1,2})?,(\d{1,2}),([01])(?:,(.*))?$/;

  // The child field: a plain name, or one quoted by the CSV rules; '' for none, null when the game
  // could not have written it (plain text, no blank at either end, at most 40 characters).
  function parseChild(field) {
    if (field === undefined || field === '') return '';
    var name = field;
    if (field.charAt(0) === '"') {
      if (!/^"(?:[^"]|"")*"$/.test(field)) return null;
      name = field.slice(1, -1).replace(/""/g, '"').replace(/^'/, '');  // the formula guard off
    } else if (/[",]/.test(field)) {
      return null;
    }
    if (name === '' || /^ | $/.test(name) || /[\u0000-\u001f\u007f-\u009f\u2028\u2029]/.test(name)) return null;
    // Characters that turn the text around or show as nothing (as the game refuses them).
    if (/[\p{Cf}\u034f\u115f\u1160\u17b4\u17b5\u2800\u3164\uffa0]/u.test(name)) return null;
    if (/[\ud800-\udbff](?![\udc00-\udfff])|(^|[^\ud800-\udbff])[\udc00-\udfff]/.test(name)) return null;
    return Array.from(name).length > MAX_NAME ? null : name;
  }

  // The name as a saved file's child field, as the game writes it (CsvField): quoted when it holds
  // a comma or a quote, and a cell a spreadsheet would run as a formula guarded with a '.
  function csvField(text) {
    var guard = /^[=+\-@\t\r']/.test(text);
    if (!guard && !/[",\r\n]/.test(text)) return text;
    return '"' + (guard ? "'" : '') + text.replace(/"/g, '""') + '"';
  }

  // The lines of a saved file: each row the summary reads, written anew as the game writes it
  // (so an older row gets its empty child field, a name its guard). The lines the summary leaves
  // out are not in it.
  function savedLines(lines) {
    var saved = [];
    lines.forEach(function (line) {
      line = String(line).replace(/\r$/, '');
      var m = LINE.exec(line);
      var answer = m && parseLine(line);
      if (!answer) return;
      saved.push(line.slice(0, line.length - (m[11] === undefined ? 0 : m[11].length + 1)) + ',' +
                 csvField(answer.child));
    });
    return saved;
  }

  // One line as an answer { time, exercise, asked, answer, right, child }, or null when the game
  // could not have written it. `time` counts seconds of the written wall clock, with no time zone.
  function parseLine(line) {
    var m = LINE.exec(line);
    if (!m) return null;
    var child = parseChild(m[11]);
    if (child === null) return null;
    var year = +m[1], month = +m[2], day = +m[3];
    var time = Date.UTC(year, month - 1, day, +m[4], +m[5], +m[6]) / 1000;
    var check = new Date(time * 1000);
    if (year < 1970 || check.getUTCMonth() !== month - 1 || check.getUTCDate() !== day ||
        +m[4] > 23 || +m[5] > 59 || +m[6] > 60) {
      return null;
    }
    var asked = m[8] === undefined ? 0 : +m[8];
    var answer = +m[9];
    var right = m[10] === '1';
    if (m[8] !== undefined && (asked < 1 || asked > 20)) return null;
    if (asked !== 0 && right !== (answer === asked)) return null;   // praise follows the number asked
    if (+m[7] === 3 && (asked !== 0) !== right) return null;        // a right count keeps its number
    return { time: time, exercise: +m[7], asked: asked, answer: answer, right: right, child: child };
  }

  // { answers (in the order written), skipped, now } of the rows read at `now` (seconds of the
  // wall clock, as `time` counts); the header and blank lines are not counted, rows more than a
  // day ahead of `now` are. With `child` (a name, '' the unnamed) only that child's answers are
  // kept, while damaged lines are counted whoever wrote them.
  function parse(lines, now, child) {
    if (now === undefined) now = wallClock();
    var answers = [];
    var skipped = 0;
    lines.forEach(function (line) {
      line = String(line).replace(/\r$/, '');
      if (line === '' || HEADERS.indexOf(line) >= 0) return;
      var answer = parseLine(line);
      if (!answer || answer.time - now > FUTURE_SLACK) skipped++;
      else if (child === undefined || answer.child === child) answers.push(answer);
    });
    return { answers: answers, skipped: skipped, now: now };
  }

  // ---- Counting ---------------------------------------------------------------------------

  function sameSession(before, after) {
    return after.time - before.time <= SESSION_GAP && before.time - after.time <= CLOCK_SLACK;
  }

  function askedAgain(all, i) {
    var a = all[i], before = all[i - 1];
    return i > 0 && before.exercise === 2 && a.exercise === 2 && !before.right &&
        before.asked === a.asked && sameSession(before, a);
  }

  // Sessions as [first, last] indexes.
  function sessions(all) {
    var list = [];
    for (var i = 0; i < all.length; i++) {
      if (i === 0 || !sameSession(all[i - 1], all[i])) list.push([i, i]);
      else list[list.length - 1][1] = i;
    }
    return list;
  }

  function minutes(all, session) {
    return Math.max(1, Math.floor((all[session[1]].time - all[session[0]].time + 30) / 60));
  }

  function times(n) { return n === 1 ? 'once' : n === 2 ? 'twice' : n + ' times'; }
  function plural(n, one, many) { return n + ' ' + (n === 1 ? one : many); }

  // "Thursday", or "Thursday 18 December 2025" for a day before the last seven.
  function dayInWords(day, today) {
    var words = DAY_NAMES[((day % 7) + 7) % 7];
    if (today - day >= 0 && today - day < 7) return words;
    var date = new Date(day * 86400000);
    return words + ' ' + date.getUTCDate() + ' ' + MONTH_NAMES[date.getUTCMonth()] + ' ' + date.getUTCFullYear();
  }

  // The last session in words, as `nubbo123 --progress` gives it, for a record read at `now`.
  function lastSession(all, now) {
    if (all.length === 0) return '';
    if (now === undefined) now = wallClock();
    var list = sessions(all);
    var session = list[list.length - 1];
    var day = Math.floor(all[session[0]].time / 86400);
    var read = 0, readRight = 0, counted = 0, countedRight = 0, height = -1;
    var climbs = {};
    for (var i = session[0]; i <= session[1]; i++) {
      var a = all[i];
      if (a.exercise === 1) { read++; if (a.right) readRight++; }
      if (a.exercise === 3) { counted++; if (a.right) countedRight++; }
      var continues = a.exercise === 2 && height >= 0 && a.asked === height + 1;
      if (a.exercise === 2 && !continues) {
        if (height >= 0) climbs[height] = (climbs[height] || 0) + 1;
        height = 0;
      }
      if (a.exercise !== 2 && height >= 0) {
        climbs[height] = (climbs[height] || 0) + 1;
        height = -1;
      }
      if (a.exercise === 2 && a.right && a.asked > height) height = a.asked;
    }
    if (height >= 0) climbs[height] = (climbs[height] || 0) + 1;
    var parts = [];
    if (read > 0) parts.push('read ' + plural(read, 'number', 'numbers') + ', ' + readRight + ' right');
    var heights = Object.keys(climbs).map(Number).sort(function (x, y) { return y - x; });
    if (heights.length > 0) {
      var stairs = '';
      heights.forEach(function (h) {
        if (h === 0) return;
        stairs += (stairs === '' ? 'climbed the stairs to ' : ' and to ') + h + ' ' + times(climbs[h]);
      });
      parts.push(stairs || 'tried the stairs ' + times(climbs[0]));
    }
    if (counted > 0) parts.push('counted cats ' + times(counted) + ', ' + countedRight + ' right');
    return dayInWords(day, Math.floor(now / 86400)) + ', ' +
        plural(minutes(all, session), 'minute', 'minutes') + ': ' +
        parts.join('; ') + '.';
  }

  // asked[e][n], right[e][n] of first answers; unknownWrong: exercise three's wrong counts.
  function tally(all) {
    var result = { asked: [], right: [], unknownWrong: 0 };
    for (var e = 0; e <= 3; e++) {
      result.asked.push(new Array(21).fill(0));
      result.right.push(new Array(21).fill(0));
    }
    all.forEach(function (a, i) {
      if (a.asked === 0) {
        if (a.exercise === 3) result.unknownWrong++;
        return;
      }
      if (askedAgain(all, i)) return;
      result.asked[a.exercise][a.asked]++;
      if (a.right) result.right[a.exercise][a.asked]++;
    });
    return result;
  }

  // Minutes played on each of the DAYS_SHOWN days up to `today` (a day number), oldest first.
  function minutesByDay(all, today) {
    var days = new Array(DAYS_SHOWN).fill(0);
    sessions(all).forEach(function (session) {
      var at = DAYS_SHOWN - 1 - (today - Math.floor(all[session[0]].time / 86400));
      if (at >= 0 && at < DAYS_SHOWN) days[at] += minutes(all, session);
    });
    return days;
  }

  // ---- Drawing ----------------------------------------------------------------------------

  // Elements built as the shell builds them (the summary alone, in Node, needs no shell).
  var make = typeof NubboShell !== 'undefined' ? NubboShell.make : null;

  function svg(tag, attributes, text) {
    var node = document.createElementNS(SVG, tag);
    for (var key in attributes) node.setAttribute(key, attributes[key]);
    if (text !== undefined) node.textContent = text;
    return node;
  }

  // How a number did, in a colour and a mark, so that the colour is never the only sign: not
  // asked (grey, no mark), mostly wrong (red, a cross), half (amber, a half), mostly right (green,
  // a tick). White text stays above 4.5:1 on every fill.
  var STATES = {
    none: { fill: '#3a3d50', mark: '' },
    wrong: { fill: '#a33a33', mark: '\u2717' },
    half: { fill: '#8a5a00', mark: '\u00bd' },
    right: { fill: '#1e7045', mark: '\u2713' }
  };

  function state(right, asked) {
    if (asked === 0) return STATES.none;
    var share = right / asked;
    return share >= 0.8 ? STATES.right : share >= 0.5 ? STATES.half : STATES.wrong;
  }

  var CELLS_A_ROW = 10;

  // The numbers 1 to 20 of one exercise: one Tab stop, the arrows (and Home, End) move among the
  // numbers, and the one chosen, by key or tap, says its counts under the row.
  function numbersRow(exercise, counts, detail) {
    var picture = svg('svg', { viewBox: '0 0 222 64', role: 'img', class: 'progress-numbers', tabindex: '0',
                               'aria-label': TITLES[exercise] + ': the numbers 1 to 20; the arrow keys go ' +
                                             'from one to the next' });
    var cells = [];
    for (var n = 1; n <= 20; n++) {
      var asked = counts.asked[exercise][n], right = counts.right[exercise][n];
      var words = exercise === 3
          ? n + ' cats: counted right ' + times(right).replace(/^0 times$/, 'never')
          : n + ': right the first time ' + right + ' of ' + asked + ' ' + (asked === 1 ? 'time' : 'times') + ' asked';
      var x = 1 + ((n - 1) % CELLS_A_ROW) * 22, y = 1 + Math.floor((n - 1) / CELLS_A_ROW) * 32;
      var look = exercise === 3 ? (right > 0 ? STATES.right : STATES.none) : state(right, asked);
      var cell = svg('g', { class: 'progress-cell', 'data-number': String(n), 'data-detail': words,
                            'data-mark': look.mark });
      cell.appendChild(svg('title', {}, words));
      cell.appendChild(svg('rect', { x: x, y: y, width: 20, height: 30, rx: 4, fill: look.fill }));
      cell.appendChild(svg('text', { x: x + 10, y: y + 13, 'text-anchor': 'middle', 'font-size': 11,
                                     fill: '#fff' }, String(n)));
      if (look.mark) {
        cell.appendChild(svg('text', { x: x + 10, y: y + 26, 'text-anchor': 'middle', 'font-size': 10,
                                       'font-weight': 'bold', fill: '#fff', 'aria-hidden': 'true' }, look.mark));
      }
      picture.appendChild(cell);
      cells.push(cell);
    }
    var chosen = -1;
    function choose(index) {
      if (chosen >= 0) cells[chosen].classList.remove('chosen');
      chosen = index;
      cells[chosen].classList.add('chosen');
      detail.textContent = cells[chosen].getAttribute('data-detail');
    }
    picture.addEventListener('click', function (event) {
      var cell = event.target.closest && event.target.closest('.progress-cell');
      if (cell) choose(cells.indexOf(cell));
    });
    picture.addEventListener('focus', function () { choose(chosen < 0 ? 0 : chosen); });
    picture.addEventListener('blur', function () { if (chosen >= 0) cells[chosen].classList.remove('chosen'); });
    picture.addEventListener('keydown', function (event) {
      var steps = { ArrowRight: 1, ArrowLeft: -1, ArrowDown: CELLS_A_ROW, ArrowUp: -CELLS_A_ROW };
      var next = chosen < 0 ? 0 : chosen;
      if (steps.hasOwnProperty(event.key)) next += steps[event.key];
      else if (event.key === 'Home') next = 0;
      else if (event.key === 'End') next = cells.length - 1;
      else return;
      event.preventDefault();
      choose(Math.max(0, Math.min(cells.length - 1, next)));
    });
    return picture;
  }

  function dayBars(days, today) {
    var most = Math.max.apply(null, days.concat([10]));
    var picture = svg('svg', { viewBox: '0 0 294 96', role: 'img', class: 'progress-days',
                               'aria-label': 'Minutes played on each of the last 14 days' });
    days.forEach(function (value, i) {
      var day = today - (DAYS_SHOWN - 1 - i);
      var date = new Date(day * 86400000);
      var label = DAY_NAMES[((day % 7) + 7) % 7] + ' ' + date.getUTCDate() + '/' + (date.getUTCMonth() + 1);
      var height = Math.round(value / most * 56);
      var x = 2 + i * 21;
      var bar = svg('g', {});
      bar.appendChild(svg('title', {}, label + ': ' + plural(value, 'minute', 'minutes')));
      bar.appendChild(svg('rect', { x: x, y: 70 - height, width: 17, height: Math.max(height, 1),
                                    fill: value > 0 ? '#4a90d9' : '#3a3d50' }));
      if (value > 0) {
        bar.appendChild(svg('text', { x: x + 8.5, y: 66 - height, 'text-anchor': 'middle', 'font-size': 9,
                                      fill: '#dde' }, String(value)));
      }
      bar.appendChild(svg('text', { x: x + 8.5, y: 82, 'text-anchor': 'middle', 'font-size': 9, fill: '#bbc' },
                          DAY_NAMES[((day % 7) + 7) % 7].charAt(0)));
      bar.appendChild(svg('text', { x: x + 8.5, y: 93, 'text-anchor': 'middle', 'font-size': 8, fill: '#889' },
                          String(date.getUTCDate())));
      picture.appendChild(bar);
    });
    return picture;
  }

  // The wall clock as the rows count it (seconds, local time read as UTC); a page with a fixed
  // calendar (?time=) counts from it.
  function wallClock() {
    var fixed = typeof window !== 'undefined' && window.NubboPage ? NubboPage.calendar() : -1;
    var now = fixed >= 0 ? new Date(fixed * 1000) : new Date();
    return Math.floor(Date.UTC(now.getFullYear(), now.getMonth(), now.getDate(), now.getHours(),
                               now.getMinutes(), now.getSeconds()) / 1000);
  }

  // Today's day number on the wall clock.
  function today() { return Math.floor(wallClock() / 86400); }

  var saveUrls = [];
  var shownChild;  // the name whose answers are shown ('' the unnamed); undefined: everyone's

  // The children to choose from: those named in the parents' area, then any other name the rows
  // carry (the unnamed child's answers from before names, a removed child's in a saved file).
  function childrenToShow(lines) {
    var names = window.NubboChildren ? NubboChildren.list().map(function (child) { return child.name; }) : [];
    if (names.length === 0) return [];
    parse(lines, wallClock()).answers.forEach(function (answer) {
      if (names.indexOf(answer.child) < 0) names.push(answer.child);
    });
    return names;
  }

  function childWords(name) { return name === '' ? 'Not named' : name; }

  // A button that saves `lines` as a CSV file named `file`.
  function saveButton(label, attributes, lines, file) {
    var url = URL.createObjectURL(new Blob([NubboProgressStore.csv(savedLines(lines))], { type: 'text/csv' }));
    saveUrls.push(url);
    var save = make('button', attributes, label);
    // A real button, so Space and Enter save as a click does; the file is handed over by a link.
    save.addEventListener('click', function () {
      var link = make('a', { href: url, download: file });
      link.hidden = true;
      document.body.appendChild(link);
      link.click();
      link.remove();
    });
    return save;
  }

  function render(section, lines) {
    var body = section.querySelector('.progress-body');
    if (body) body.remove();
    body = make('div', { class: 'progress-body' });
    section.appendChild(body);
    var problem = NubboProgressStore.problem();
    if (problem) body.appendChild(make('p', { class: 'parents-note error', role: 'status' }, problem));
    var names = childrenToShow(lines);
    if (names.length === 0) {
      shownChild = undefined;
    } else {
      if (names.indexOf(shownChild) < 0) {
        var playing = NubboChildren.current();
        shownChild = playing ? playing.name : names[0];
      }
      var choice = make('p', { class: 'progress-child' });
      choice.appendChild(make('label', { for: 'progress-child' }, 'Child '));
      var select = make('select', { id: 'progress-child' });
      names.forEach(function (name) { select.appendChild(make('option', { value: name }, childWords(name))); });
      select.value = shownChild;
      select.addEventListener('change', function () {
        shownChild = select.value;
        render(section, lines);
        section.querySelector('#progress-child').focus();
      });
      choice.appendChild(select);
      body.appendChild(choice);
    }
    var record = parse(lines, wallClock(), shownChild);
    var all = record.answers;
    if (all.length === 0) {
      body.appendChild(make('p', { id: 'progress-none' }, 'No games played yet.'));
    } else {
      body.appendChild(make('p', { id: 'progress-last' }, 'Last time: ' + lastSession(all, record.now)));
      var counts = tally(all);
      for (var e = 1; e <= 3; e++) {
        var group = make('div', { class: 'progress-exercise', id: 'progress-exercise-' + e });
        group.appendChild(make('h4', {}, TITLES[e]));
        var detail = make('p', { class: 'parents-small progress-detail', 'aria-live': 'polite' },
                          e === 3 ? '\u2713 green: counted right at least once.' + (counts.unknownWrong
                              ? ' ' + plural(counts.unknownWrong, 'wrong count', 'wrong counts') +
                                ' (the number of cats is kept only for right counts).' : '')
                                  : '\u2713 green: mostly right the first time; \u00bd amber: half; ' +
                                    '\u2717 red: mostly wrong; grey: not asked yet.');
        group.appendChild(numbersRow(e, counts, detail));
        group.appendChild(detail);
        body.appendChild(group);
      }
      body.appendChild(make('h4', {}, 'Minutes played, last 14 days'));
      body.appendChild(dayBars(minutesByDay(all, today()), today()));
    }
    if (record.skipped > 0) {
      body.appendChild(make('p', { class: 'parents-small', id: 'progress-skipped' },
          plural(record.skipped, 'line', 'lines') + ' of the record could not be read and ' +
          (record.skipped === 1 ? 'was' : 'were') + ' left out.'));
    }
    // The numbers each child missed most (practice.js).
    if (window.NubboPractice) NubboPractice.showMissed(body, lines);
    var actions = make('p', { class: 'progress-actions' });
    saveUrls.forEach(function (url) { URL.revokeObjectURL(url); });
    saveUrls = [];
    actions.appendChild(saveButton(names.length ? 'Save as CSV: all children' : 'Save as CSV',
                                   { type: 'button', class: 'progress-save' }, lines, 'nubbo123-progress.csv'));
    if (names.length) {
      var theirs = lines.filter(function (line) {
        var answer = parseLine(String(line).replace(/\r$/, ''));
        return answer && answer.child === shownChild;
      });
      // The file's name keeps letters and digits of the child's name only.
      var fileName = childWords(shownChild).replace(/[^\p{L}\p{N}]+/gu, '-').replace(/^-|-$/g, '') || 'child';
      actions.appendChild(saveButton('Save as CSV: ' + childWords(shownChild) + ' only',
                                     { type: 'button', id: 'progress-save-shown' }, theirs,
                                     'nubbo123-progress-' + fileName + '.csv'));
    }
    var forget = make('button', { type: 'button', id: 'progress-forget' }, 'Forget all');
    actions.appendChild(forget);
    body.appendChild(actions);
    // What a spreadsheet shows: one row an answer, its columns in words.
    body.appendChild(make('p', { class: 'parents-small', id: 'progress-columns' },
        'The saved file has one row for each answer: time (this device\'s local time), exercise ' +
        '(1 read the number, 2 count the steps, 3 count the cats), asked (the number the cat asked ' +
        'for; in counting the cats only when the count was right; empty when not known), answer ' +
        '(what the child typed), right (1 right, 0 wrong) and child (empty when no child was named).'));
    forget.addEventListener('click', function () {
      var ask = make('p', { class: 'progress-confirm', role: 'alertdialog',
                            'aria-label': 'Forget every answer?' },
                     'Forget every answer kept in this browser? This cannot be undone. ');
      var yes = make('button', { type: 'button', id: 'progress-forget-yes' }, 'Forget');
      var no = make('button', { type: 'button', id: 'progress-forget-no' }, 'Keep');
      ask.appendChild(yes);
      ask.appendChild(no);
      actions.replaceWith(ask);
      no.focus();
      no.addEventListener('click', function () { ask.replaceWith(actions); });
      yes.addEventListener('click', function () {
        NubboProgressStore.clear().then(function () { show(section); }, function () { show(section); });
      });
    });
  }

  // Fills `section` (any element) with the view of the record as it is now.
  function show(section) {
    if (!document.querySelector('link[href="progress-view.css"]')) {
      document.head.appendChild(make('link', { rel: 'stylesheet', href: 'progress-view.css' }));
    }
    return NubboProgressStore.all().then(function (lines) { render(section, lines); });
  }

  return { show: show, parse: parse, savedLines: savedLines, lastSession: lastSession, tally: tally, minutesByDay: minutesByDay };
})();
