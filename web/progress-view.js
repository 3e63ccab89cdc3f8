// The parents' view of the record of answers (progress-store.js), loaded when the parents' area
// first shows it: for each exercise the numbers 1 to 20 coloured by how often each was answered
// right the first time it was asked in a turn, the time played on each of the last 14 days, the
// last session in words, and saving or forgetting the record. It reads the rows as the desktop's
// `nubbo123 --progress` does: damaged or foreign lines are left out and counted, a session is a
// run of answers with no gap over 30 minutes, and exercise three keeps the number of cats only
// for right counts. Drawn as plain SVG.
var NubboProgressView = (function () {
  'use strict';

  var SESSION_GAP = 30 * 60;
  var DAYS_SHOWN = 14;
  var SVG = 'http://www.w3.org/2000/svg';
  var DAY_NAMES = ['Thursday', 'Friday', 'Saturday', 'Sunday', 'Monday', 'Tuesday', 'Wednesday'];
  var TITLES = ['', 'Read the number', 'Climb the stairs', 'Count the cats'];

  // ---- Reading ----------------------------------------------------------------------------

  // The time as "2026-12-17 22:44:37", or with a "T" as the record was written before.
  var LINE = /^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2}):(\d{2}),([123]),(\d{1,2})?,(\d{1,2}),([01])$/;

  // One line as an answer { time, exercise, asked, answer, right }, or null when the game could
  // not have written it. `time` counts seconds of the written wall clock, with no time zone.
  function parseLine(line) {
    var m = LINE.exec(line);
    if (!m) return null;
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
    return { time: time, exercise: +m[7], asked: asked, answer: answer, right: right };
  }

  // { answers (by time), skipped }; the header and blank lines are not counted.
  function parse(lines) {
    var answers = [];
    var skipped = 0;
    lines.forEach(function (line) {
      line = String(line).replace(/\r$/, '');
      if (line === '' || line === NubboProgressStore.HEADER) return;
      var answer = parseLine(line);
      if (answer) answers.push(answer);
      else skipped++;
    });
    answers = answers.map(function (a, i) { return [a, i]; })
        .sort(function (x, y) { return x[0].time - y[0].time || x[1] - y[1]; })
        .map(function (pair) { return pair[0]; });
    return { answers: answers, skipped: skipped };
  }

  // ---- Counting ---------------------------------------------------------------------------

  function askedAgain(all, i) {
    var a = all[i], before = all[i - 1];
    return i > 0 && before.exercise === 2 && a.exercise === 2 && !before.right &&
        before.asked === a.asked && a.time - before.time <= SESSION_GAP;
  }

  // Sessions as [first, last] indexes.
  function sessions(all) {
    var list = [];
    for (var i = 0; i < all.length; i++) {
      if (i === 0 || all[i].time - all[i - 1].time > SESSION_GAP) list.push([i, i]);
      else list[list.length - 1][1] = i;
    }
    return list;
  }

  function minutes(all, session) {
    return Math.max(1, Math.floor((all[session[1]].time - all[session[0]].time + 30) / 60));
  }

  function times(n) { return n === 1 ? 'once' : n === 2 ? 'twice' : n + ' times'; }
  function plural(n, one, many) { return n + ' ' + (n === 1 ? one : many); }

  function lastSession(all) {
    if (all.length === 0) return '';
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
    return DAY_NAMES[((day % 7) + 7) % 7] + ', ' + plural(minutes(all, session), 'minute', 'minutes') + ': ' +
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

  // Elements built as the shell builds them.
  var make = NubboShell.make;

  function svg(tag, attributes, text) {
    var node = document.createElementNS(SVG, tag);
    for (var key in attributes) node.setAttribute(key, attributes[key]);
    if (text !== undefined) node.textContent = text;
    return node;
  }

  // The colour of a number: grey not asked, red mostly wrong, amber half, green mostly right.
  function shade(right, asked) {
    if (asked === 0) return '#3a3d50';
    var share = right / asked;
    return share >= 0.8 ? '#2e8b57' : share >= 0.5 ? '#c8962a' : '#b0443c';
  }

  function numbersRow(exercise, counts, detail) {
    var picture = svg('svg', { viewBox: '0 0 222 48', role: 'img', class: 'progress-numbers',
                               'aria-label': TITLES[exercise] + ': the numbers 1 to 20' });
    for (var n = 1; n <= 20; n++) {
      var asked = counts.asked[exercise][n], right = counts.right[exercise][n];
      var words = exercise === 3
          ? n + ' cats: counted right ' + times(right).replace(/^0 times$/, 'never')
          : n + ': right the first time ' + right + ' of ' + asked + ' ' + (asked === 1 ? 'time' : 'times') + ' asked';
      var x = 1 + ((n - 1) % 10) * 22, y = 1 + Math.floor((n - 1) / 10) * 24;
      var cell = svg('g', { class: 'progress-cell', tabindex: '0', 'data-number': String(n),
                            'data-detail': words });
      cell.appendChild(svg('title', {}, words));
      var fill = exercise === 3 ? (right > 0 ? '#2e8b57' : '#3a3d50') : shade(right, asked);
      cell.appendChild(svg('rect', { x: x, y: y, width: 20, height: 22, rx: 4, fill: fill }));
      cell.appendChild(svg('text', { x: x + 10, y: y + 15, 'text-anchor': 'middle', 'font-size': 11,
                                     fill: '#fff' }, String(n)));
      picture.appendChild(cell);
    }
    // A tap (or a key on a focused number) shows its counts under the row.
    function show(event) {
      var cell = event.target.closest && event.target.closest('.progress-cell');
      if (cell) detail.textContent = cell.getAttribute('data-detail');
    }
    picture.addEventListener('click', show);
    picture.addEventListener('focusin', show);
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

  // Today's day number on the wall clock; a page with a fixed calendar (?time=) counts from it.
  function today() {
    var fixed = window.NubboPage ? NubboPage.calendar() : -1;
    var now = fixed >= 0 ? new Date(fixed * 1000) : new Date();
    return Math.floor(Date.UTC(now.getFullYear(), now.getMonth(), now.getDate()) / 86400000);
  }

  var saveUrl = null;

  function render(section, lines) {
    var body = section.querySelector('.progress-body');
    if (body) body.remove();
    body = make('div', { class: 'progress-body' });
    section.appendChild(body);
    var problem = NubboProgressStore.problem();
    if (problem) body.appendChild(make('p', { class: 'parents-note error', role: 'status' }, problem));
    var record = parse(lines);
    var all = record.answers;
    if (all.length === 0) {
      body.appendChild(make('p', { id: 'progress-none' }, 'No games played yet.'));
    } else {
      body.appendChild(make('p', { id: 'progress-last' }, 'Last time: ' + lastSession(all)));
      var counts = tally(all);
      for (var e = 1; e <= 3; e++) {
        var group = make('div', { class: 'progress-exercise', id: 'progress-exercise-' + e });
        group.appendChild(make('h4', {}, TITLES[e]));
        var detail = make('p', { class: 'parents-small progress-detail', 'aria-live': 'polite' },
                          e === 3 ? 'Green: counted right at least once.' + (counts.unknownWrong
                              ? ' ' + plural(counts.unknownWrong, 'wrong count', 'wrong counts') +
                                ' (the number of cats is kept only for right counts).' : '')
                                  : 'Green: mostly right the first time; amber: half; red: mostly wrong.');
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
    var actions = make('p', { class: 'progress-actions' });
    if (saveUrl) URL.revokeObjectURL(saveUrl);
    saveUrl = URL.createObjectURL(new Blob([NubboProgressStore.csv(lines)], { type: 'text/csv' }));
    var save = make('a', { href: saveUrl, download: 'nubbo123-progress.csv', class: 'progress-save',
                           role: 'button' }, 'Save as CSV');
    actions.appendChild(save);
    var forget = make('button', { type: 'button', id: 'progress-forget' }, 'Forget all');
    actions.appendChild(forget);
    body.appendChild(actions);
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

  return { show: show, parse: parse, lastSession: lastSession, tally: tally, minutesByDay: minutesByDay };
})();
