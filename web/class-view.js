// The teacher's "Class view" in the parents' area: the record files of several devices (saved
// with "Save as CSV", dropped here or chosen) put together in one table: for each child and each
// exercise the numbers asked with how often right and wrong, and the last time played. The rows
// are read as the parents' view reads the record (NubboProgressView.parse): damaged lines are
// left out and counted, records with and without the child column are both read. A row read
// twice (the same file twice, or two copies of one record) is counted once. It prints one page a
// child and saves the merged record as CSV. Nothing is sent anywhere: the files are read here.
var NubboClassView = (function () {
  'use strict';

  var MAX_FILES = 60;
  var MAX_FILE_BYTES = 8 * 1024 * 1024;   // a year of daily play is well under 1 MB
  var MAX_ROWS = 500000;
  var HEADER = NubboFacts.header;  // family-facts.js
  var EXERCISES = ['', 'Exercise one (the number)', 'Exercise two (the staircase)', 'Exercise three (the cats)'];

  var make = NubboShell.make;
  var merged = null;   // { answers (deduplicated, oldest first), files, skipped, duplicates, refused }

  // ---- Reading and merging ----------------------------------------------------------------------

  function two(n) { return (n < 10 ? '0' : '') + n; }

  function timeText(seconds) {
    var d = new Date(seconds * 1000);
    return d.getUTCFullYear() + '-' + two(d.getUTCMonth() + 1) + '-' + two(d.getUTCDate()) + ' ' +
        two(d.getUTCHours()) + ':' + two(d.getUTCMinutes()) + ':' + two(d.getUTCSeconds());
  }

  function rowOf(answer) {
    return timeText(answer.time) + ',' + answer.exercise + ',' + (answer.asked || '') + ',' + answer.answer + ',' +
        (answer.right ? 1 : 0) + ',' + NubboChildren.csvField(answer.child);
  }

  // Merges the texts of the files [{ name, text }] (and the files refused, [{ name, reason }]).
  function merge(files, refusedFiles) {
    var seen = {};
    var answers = [];
    var skipped = 0;
    var duplicates = 0;
    var refused = (refusedFiles || []).slice();
    files.forEach(function (file) {
      var lines = file.text.split('\n');
      if (answers.length + lines.length > MAX_ROWS) {
        refused.push({ name: file.name, reason: 'too many rows in all' });
        return;
      }
      var first = lines[0] ? lines[0].replace(/^\ufeff/, '').replace(/\r$/, '') : '';
      if (first !== '' && first !== NubboFacts.header && first !== NubboFacts.headerWithoutChild && !/^\d{4}-/.test(first)) {
        refused.push({ name: file.name, reason: 'not a record of answers' });
        return;
      }
      lines[0] = first;
      // Every row counts as read now; the merge looks at no clock.
      var read = NubboProgressView.parse(lines, Infinity);
      skipped += read.skipped;
      read.answers.forEach(function (answer) {
        var row = rowOf(answer);
        if (seen[row]) {
          duplicates++;
          return;
        }
        seen[row] = true;
        answers.push(answer);
      });
    });
    answers.sort(function (a, b) { return a.time - b.time; });
    return { answers: answers, files: files.length, skipped: skipped, duplicates: duplicates, refused: refused };
  }

  // For each child (by name, the unnamed last), each exercise: { numbers: { n: [right, wrong] },
  // unknown: [right, wrong], right, wrong }, and the last time played.
  function table(answers) {
    var children = {};
    answers.forEach(function (answer) {
      var child = children[answer.child] || (children[answer.child] = { name: answer.child, last: 0, exercises: {} });
      child.last = Math.max(child.last, answer.time);
      var exercise = child.exercises[answer.exercise] ||
          (child.exercises[answer.exercise] = { numbers: {}, unknown: [0, 0], right: 0, wrong: 0 });
      var counts = answer.asked ? (exercise.numbers[answer.asked] || (exercise.numbers[answer.asked] = [0, 0]))
                                : exercise.unknown;
      counts[answer.right ? 0 : 1]++;
      if (answer.right) exercise.right++;
      else exercise.wrong++;
    });
    return Object.keys(children).map(function (name) { return children[name]; }).sort(function (a, b) {
      if (a.name === '' || b.name === '') return a.name === '' ? 1 : -1;
      return a.name.localeCompare(b.name);
    });
  }

  function csv(answers) {
    return HEADER + '\n' + answers.map(function (answer) { return rowOf(answer) + '\n'; }).join('');
  }

  // ---- Files --------------------------------------------------------------------------------------

  // Reads the chosen or dropped files, bounded; a folder or an unreadable file is refused by name.
  function readFiles(list) {
    var files = Array.prototype.slice.call(list || []);
    var refused = [];
    if (files.length > MAX_FILES) {
      files.slice(MAX_FILES).forEach(function (file) { refused.push({ name: file.name, reason: 'too many files at once' }); });
      files = files.slice(0, MAX_FILES);
    }
    return Promise.all(files.map(function (file) {
      if (file.size > MAX_FILE_BYTES) {
        refused.push({ name: file.name, reason: 'larger than a record of answers can be' });
        return null;
      }
      return file.text().then(function (text) {
        if (text.indexOf('\u0000') >= 0) {
          refused.push({ name: file.name, reason: 'not a text file' });
          return null;
        }
        return { name: file.name, text: text };
      }, function () {
        refused.push({ name: file.name, reason: 'could not be read (a folder?)' });
        return null;
      });
    })).then(function (texts) {
      return { files: texts.filter(Boolean), refused: refused };
    });
  }

  // ---- Drawing ------------------------------------------------------------------------------------

  function childWords(name) { return name === '' ? 'Not named' : name; }

  function dateWords(seconds) {
    var d = new Date(seconds * 1000);
    return d.getUTCFullYear() + '-' + two(d.getUTCMonth() + 1) + '-' + two(d.getUTCDate()) + ' ' +
        two(d.getUTCHours()) + ':' + two(d.getUTCMinutes());
  }

  function numbersCell(exercise) {
    var cell = make('td', { className: 'class-numbers' });
    var numbers = Object.keys(exercise.numbers).map(Number).sort(function (a, b) { return a - b; });
    numbers.forEach(function (n) {
      var counts = exercise.numbers[n];
      var item = make('span', { className: 'class-number' + (counts[1] === 0 ? ' all-right' : counts[0] === 0 ? ' all-wrong' : ''),
                                'data-number': String(n), title: n + ': ' + counts[0] + ' right, ' + counts[1] + ' wrong' });
      item.appendChild(make('b', {}, String(n)));
      item.appendChild(document.createTextNode(' ' + counts[0] + '✓ ' + counts[1] + '✗'));
      cell.appendChild(item);
    });
    if (exercise.unknown[0] + exercise.unknown[1] > 0) {
      var unknown = make('span', { className: 'class-number', 'data-number': 'unknown' });
      unknown.appendChild(make('b', {}, '?'));
      unknown.appendChild(document.createTextNode(' ' + exercise.unknown[0] + '✓ ' + exercise.unknown[1] + '✗'));
      unknown.title = 'Number of cats not known (the game names it only after a right count)';
      cell.appendChild(unknown);
    }
    return cell;
  }

  function render(host) {
    var out = host.querySelector('#class-result');
    out.textContent = '';
    if (!merged) return;
    var summary = merged.answers.length + (merged.answers.length === 1 ? ' answer' : ' answers') + ' from ' +
        merged.files + (merged.files === 1 ? ' file' : ' files') + '.';
    if (merged.duplicates) summary += ' ' + merged.duplicates + (merged.duplicates === 1 ? ' row was' : ' rows were') + ' in more than one file and counted once.';
    if (merged.skipped) summary += ' ' + merged.skipped + (merged.skipped === 1 ? ' damaged line was' : ' damaged lines were') + ' left out.';
    out.appendChild(make('p', { id: 'class-summary', role: 'status' }, summary));
    merged.refused.forEach(function (file) {
      out.appendChild(make('p', { className: 'parents-note error' }, file.name + ': not read, ' + file.reason + '.'));
    });
    var children = table(merged.answers);
    if (!children.length) return;
    var grid = make('table', { id: 'class-table', className: 'class-table' });
    var head = make('thead', {});
    var headRow = make('tr', {});
    ['Child', 'Exercise', 'Right', 'Wrong', 'Numbers asked (right ✓, wrong ✗)', 'Last played'].forEach(function (words) {
      headRow.appendChild(make('th', { scope: 'col' }, words));
    });
    head.appendChild(headRow);
    grid.appendChild(head);
    children.forEach(function (child) {
      var body = make('tbody', { className: 'class-child', 'data-child': child.name });
      var exercises = Object.keys(child.exercises).map(Number).sort();
      exercises.forEach(function (number, i) {
        var exercise = child.exercises[number];
        var row = make('tr', { 'data-exercise': String(number) });
        if (i === 0) {
          var name = make('th', { scope: 'rowgroup', rowspan: String(exercises.length) }, childWords(child.name));
          row.appendChild(name);
        }
        row.appendChild(make('td', {}, EXERCISES[number]));
        row.appendChild(make('td', { className: 'class-right' }, String(exercise.right)));
        row.appendChild(make('td', { className: 'class-wrong' }, String(exercise.wrong)));
        row.appendChild(numbersCell(exercise));
        if (i === 0) row.appendChild(make('td', { rowspan: String(exercises.length), className: 'class-last' }, dateWords(child.last)));
        body.appendChild(row);
      });
      grid.appendChild(body);
    });
    out.appendChild(grid);
    var actions = make('p', { className: 'class-actions' });
    var save = make('button', { type: 'button', id: 'class-save' }, 'Save merged CSV');
    save.addEventListener('click', function () {
      var url = URL.createObjectURL(new Blob([csv(merged.answers)], { type: 'text/csv' }));
      var link = make('a', { href: url, download: 'nubbo123-class.csv' });
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(function () { URL.revokeObjectURL(url); }, 10000);
    });
    var print = make('button', { type: 'button', id: 'class-print-button' }, 'Print, a page for each child');
    print.addEventListener('click', function () {
      preparePrint();
      window.print();
    });
    actions.appendChild(save);
    actions.appendChild(print);
    out.appendChild(actions);
  }

  // The table alone, outside the parents' dialog, for the printer: each child's part on a page
  // of its own, the header on each. Undone after printing.
  function preparePrint() {
    var grid = document.getElementById('class-table');
    if (!grid) return false;
    var holder = document.getElementById('class-print');
    if (holder) holder.remove();
    holder = make('div', { id: 'class-print' });
    holder.appendChild(make('h1', {}, 'Nubbo 123: the class'));
    holder.appendChild(grid.cloneNode(true));
    holder.querySelector('table').removeAttribute('id');
    document.body.appendChild(holder);
    document.body.classList.add('printing-class');
    return true;
  }

  function donePrinting() {
    document.body.classList.remove('printing-class');
    var holder = document.getElementById('class-print');
    if (holder) holder.remove();
  }
  window.addEventListener('afterprint', donePrinting);

  function take(host, list) {
    readFiles(list).then(function (read) {
      var all = (merged && merged.sources ? merged.sources : []).concat(read.files);
      var refused = (merged && merged.refusedSources ? merged.refusedSources : []).concat(read.refused);
      merged = merge(all, refused);
      merged.sources = all;
      merged.refusedSources = refused;
      render(host);
    });
  }

  function show(host) {
    if (host.querySelector('#class-view')) return;
    var view = make('div', { id: 'class-view' });
    view.appendChild(make('h4', {}, 'Class view'));
    var drop = make('div', { id: 'class-drop', className: 'class-drop' });
    drop.appendChild(make('p', {}, 'Drop the record files (.csv) of the class\'s devices here, or '));
    var input = make('input', { type: 'file', id: 'class-files', multiple: '', accept: '.csv,text/csv' });
    var label = make('label', { for: 'class-files', className: 'class-choose' }, 'Choose files');
    drop.firstChild.appendChild(label);
    drop.appendChild(input);
    input.addEventListener('change', function () {
      take(view, input.files);
      input.value = '';
    });
    drop.addEventListener('dragover', function (event) {
      event.preventDefault();
      drop.classList.add('over');
    });
    drop.addEventListener('dragleave', function () { drop.classList.remove('over'); });
    drop.addEventListener('drop', function (event) {
      event.preventDefault();
      drop.classList.remove('over');
      take(view, event.dataTransfer ? event.dataTransfer.files : []);
    });
    view.appendChild(drop);
    var clear = make('button', { type: 'button', id: 'class-clear' }, 'Start again');
    clear.addEventListener('click', function () {
      merged = null;
      render(view);
    });
    view.appendChild(clear);
    view.appendChild(make('p', { className: 'parents-small' }, 'The files are read on this device only.'));
    view.appendChild(make('div', { id: 'class-result' }));
    host.appendChild(view);
  }

  return { show: show, merge: merge, table: table, csv: csv, preparePrint: preparePrint, donePrinting: donePrinting };
})();
