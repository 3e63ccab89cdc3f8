// The child field of the record on the page, against the table of names the desktop's and the
// runner's tests read too (tests/progress/csv-names.tsv): written as the game writes it, read back
// as it was, and a saved file that holds no cell a spreadsheet would run and none of the lines the
// summary leaves out. children.js and progress-store.js run in Node; the record's rows are read and
// saved by the built page in Chromium (the game's own reading, web/family.cpp).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

import { openView } from './family.mjs';

const ROOT = fileURLToPath(new URL('../..', import.meta.url));
const ROW = '2023-11-14 05:05:48,1,2,7,0';

function load() {
  const window = { localStorage: { getItem: () => null, setItem: () => {} } };
  const context = vm.createContext({
    window,
    document: { readyState: 'loading', addEventListener: () => {} },
  });
  context.globalThis = context;
  for (const file of ['web/family-facts.js', 'web/children.js', 'web/progress-store.js']) {
    vm.runInContext(fs.readFileSync(path.join(ROOT, file), 'utf8'), context, { filename: file });
  }
  vm.runInContext('window.NubboChildren = NubboChildren;', context);
  return vm.runInContext('({ children: NubboChildren, store: NubboProgressStore })', context);
}

let view;
before(async () => { view = await openView(); });
after(async () => { await view?.close(); });

const names = fs.readFileSync(path.join(ROOT, 'tests/progress/csv-names.tsv'), 'utf8').split('\n')
  .filter((line) => line !== '' && !line.startsWith('#'))
  .map((line) => {
    const tab = line.indexOf('\t');
    assert.ok(tab > 0, line);
    return { name: line.slice(0, tab), field: line.slice(tab + 1) };
  });

// A spreadsheet runs a cell that starts with one of these; a quoted cell is text.
function formulaCells(text) {
  const found = [];
  for (const line of text.split('\n')) {
    let rest = line;
    while (rest !== '') {
      if (/^[=+\-@\t\r]/.test(rest)) found.push(line);
      if (rest.startsWith('"')) break;  // the child field, last
      const comma = rest.indexOf(',');
      if (comma < 0) break;
      rest = rest.slice(comma + 1);
    }
  }
  return found;
}

test('each name of the shared table is written as the game writes it and read back as it was', async () => {
  const { children } = load();
  assert.ok(names.length > 10);
  for (const { name, field } of names) {
    assert.equal(children.csvField(name), field, name);
    assert.equal(children.nameProblem(name), null, name);
    const line = ROW + ',' + field;
    assert.equal(children.splitRow(line).child, name, line);
    const record = await view.parse([line], Date.UTC(2023, 10, 15) / 1000);
    assert.equal(record.skipped, 0, line);
    assert.equal(record.answers[0].child, name, line);
    assert.deepEqual(await view.savedLines([line]), [line]);
  }
});

test('a saved file holds the rows the summary reads, guarded, and none of the lines it leaves out', async () => {
  const { store } = load();
  const lines = [
    ROW + ',Leo',
    '=HYPERLINK("http://x","hi")',
    '[object Object]',
    'x'.repeat(2000000),
    ROW + ',=1+1',                 // a record from before the guard: read as it stands
    ROW + ',@SUM(1)\r',
    '2023-11-14 05:05:49,1,2,2,1',  // before names
    ROW + ',"a"b"',                // no field the game writes
    ROW + ',\'Kai',
  ];
  const text = store.csv(await view.savedLines(lines));
  assert.equal(text,
    'time,exercise,asked,answer,right,child\n' +
    ROW + ',Leo\n' +
    ROW + ',"\'=1+1"\n' +
    ROW + ',"\'@SUM(1)"\n' +
    '2023-11-14 05:05:49,1,2,2,1,\n' +
    ROW + ',"\'\'Kai"\n');
  assert.deepEqual(formulaCells(text), []);
  // What the saved file holds reads back as the same answers.
  const read = await view.parse(lines, Date.UTC(2023, 10, 15) / 1000);
  const back = await view.parse(text.split('\n'), Date.UTC(2023, 10, 15) / 1000);
  assert.deepEqual(back.answers.map((a) => a.child), read.answers.map((a) => a.child));
  assert.equal(back.skipped, 0);
});
