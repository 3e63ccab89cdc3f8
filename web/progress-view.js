// The parents' view of the record of answers (progress-store.js), loaded when the parents' area
// first shows it: for each exercise the numbers 1 to 20 coloured and marked by how often each was
// answered right the first time it was asked in a turn, the time played on each of the last 14 days, the
// last session in words, and saving or forgetting the record. The rows are read, counted and put
// into words by the game's own code, the desktop's `nubbo123 --progress` (web/family.cpp over
// progress/): damaged or foreign lines are left out and counted. This only draws, as plain SVG.
var NubboProgressView = (function () {
  'use strict';

  var DAYS_SHOWN = 14;             // as web/family.cpp counts them
  var SVG = 'http://www.w3.org/2000/svg';
  var DAY_NAMES = ['Thursday', 'Friday', 'Saturday', 'Sunday', 'Monday', 'Tuesday', 'Wednesday'];
  var MONTH_NAMES = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September',
                     'October', 'November', 'December'];
  var TITLES = ['', 'Read the number', 'Count the steps', 'Count the cats'];

  // ---- Reading and counting: the game's own (web/family.cpp over progress/) ------------------

  // The rows read at `now` (seconds of the wall clock; Infinity: rows of any time), only `child`'s
  // answers when given ('' the unnamed), as `nubbo123 --progress` reads and counts them: { answers
  // (in the order written: { time, exercise, asked, answer, right, child }), skipped, now, last
  // (the last session in words), tally ({ asked[e][n], right[e][n], unknownWrong } of first
  // answers), days (minutes played on each of the last 14 days, oldest first) }. Damaged lines
  // are counted in `skipped` whoever wrote them.
  function parse(lines, now, child) {
    if (now === undefined) now = wallClock();
    var read = JSON.parse(NubboShell.callProgram('_nubbo_family_record', lines.map(String).join('\n'), now,
                                                 child === undefined ? '' : child, child === undefined ? 0 : 1));
    return {
      answers: read.answers.map(function (a) {
        return { time: a[0], exercise: a[1], asked: a[2], answer: a[3], right: a[4] === 1, child: a[5] };
      }),
      skipped: read.skipped,
      now: read.now,
      last: read.last,
      tally: { asked: read.asked, right: read.right, unknownWrong: read.unknownWrong },
      days: read.days
    };
  }

  // The lines of a saved file (of `child` alone when given): each row the summary reads, written
  // anew as the game writes it (an older row gets its empty child field, a name its guard).
  function savedLines(lines, child) {
    var text = NubboShell.callProgram('_nubbo_family_saved', lines.map(String).join('\n'),
                                      child === undefined ? '' : child, child === undefined ? 0 : 1);
    return text === '' ? [] : text.replace(/\n$/, '').split('\n');
  }

  function times(n) { return n === 1 ? 'once' : n === 2 ? 'twice' : n + ' times'; }
  function plural(n, one, many) { return n + ' ' + (n === 1 ? one : many); }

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
  function saveButton(label, attributes, rows, file) {
    var url = URL.createObjectURL(new Blob([NubboProgressStore.csv(rows)], { type: 'text/csv' }));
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
      body.appendChild(make('p', { id: 'progress-last' }, 'Last time: ' + record.last));
      var counts = record.tally;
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
      body.appendChild(dayBars(record.days, Math.floor(record.now / 86400)));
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
                                   { type: 'button', class: 'progress-save' }, savedLines(lines), 'nubbo123-progress.csv'));
    if (names.length) {
      var theirs = savedLines(lines, shownChild);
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
    // The rows are read by the program: while it is still loading, the view says so.
    if (!(window.Module && Module.calledRun && Module._nubbo_family_record)) {
      var body = section.querySelector('.progress-body');
      if (body) body.remove();
      section.appendChild(make('p', { class: 'progress-body parents-note' },
          'The record is shown once the game has loaded: open this again in a moment.'));
      return Promise.resolve();
    }
    return NubboProgressStore.all().then(function (lines) { render(section, lines); });
  }

  return { show: show, now: wallClock, parse: parse, savedLines: savedLines };
})();
