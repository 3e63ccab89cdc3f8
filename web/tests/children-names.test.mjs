// Children's names on the page against the table the desktop's tests read too
// (tests/progress/names.tsv): names that are one child's after canonical normalisation and without
// case, and names refused because they would show as another. And two tabs that change the
// children one after the other keep both changes. children.js runs in Node; the record's rows are
// read by the built page in Chromium (the game's own reading, web/family.cpp).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

import { openView } from './family.mjs';

const ROOT = fileURLToPath(new URL('../..', import.meta.url));

// A page's NubboChildren over `storage` (shared by the pages given the same one).
function loadChildren(storage) {
  const window = {
    localStorage: {
      getItem: (key) => (storage.has(key) ? storage.get(key) : null),
      setItem: (key, value) => storage.set(key, String(value)),
    },
  };
  const context = vm.createContext({ window, document: { readyState: 'loading', addEventListener: () => {} } });
  vm.runInContext(fs.readFileSync(path.join(ROOT, 'web/family-facts.js'), 'utf8'), context, { filename: 'family-facts.js' });
  vm.runInContext(fs.readFileSync(path.join(ROOT, 'web/children.js'), 'utf8'), context, { filename: 'children.js' });
  return vm.runInContext('NubboChildren', context);
}

const rows = fs.readFileSync(path.join(ROOT, 'tests/progress/names.tsv'), 'utf8').split('\n')
  .filter((line) => line !== '' && !line.startsWith('#'))
  .map((line) => line.replace(/\\u\{([0-9A-Fa-f]+)\}/g, (_, hex) => String.fromCodePoint(parseInt(hex, 16))).split('\t'));

let view;
before(async () => { view = await openView(); });
after(async () => { await view?.close(); });

test('names that look alike are one child, or refused, as on the desktop', async () => {
  assert.ok(rows.length > 20);
  for (const [kind, a, b] of rows) {
    const children = loadChildren(new Map());
    if (kind === 'refused') {
      const problem = children.nameProblem(a);
      assert.equal(problem, b === 'direction'
        ? 'A name cannot hold characters that change the direction of text.'
        : 'A name cannot hold invisible characters (such as a zero-width space).', JSON.stringify(a));
      assert.equal(children.add(a, 'owl', 0), problem);
      // A row of the record that names them is not one the game wrote.
      assert.equal((await view.parse(['2024-01-01 10:00:00,1,3,3,1,' + a], Date.UTC(2024, 0, 2) / 1000)).skipped, 1);
      continue;
    }
    assert.ok(kind === 'same' || kind === 'different', kind);
    assert.equal(children.add(a, 'owl', 0), null, a);
    const second = children.add(b, 'fox', 1);
    assert.equal(second, kind === 'same' ? 'There is already a child named ' + a + '.' : null, a + ' ' + b);
    assert.equal(children.list().length, kind === 'same' ? 1 : 2);
  }
});

test('two tabs that change the children one after the other keep both changes', () => {
  const storage = new Map();
  const first = loadChildren(storage);
  assert.equal(first.add('Leo', 'owl', 0), null);
  const leo = loadChildren(storage);   // a tab that read Leo alone
  const other = loadChildren(storage); // another such tab
  assert.equal(other.add('Mia', 'fox', 1), null);
  leo.setKeep('3m');
  assert.equal(leo.saveChoices(10, 1), true);  // Leo's choices, in the tab where Leo plays
  assert.equal(other.rename('Mia', 'Mia Rose'), null);
  const now = loadChildren(storage);
  assert.deepEqual(JSON.parse(JSON.stringify(now.list().map((c) => [c.name, c.range, c.gender]))), [['Leo', 10, 1], ['Mia Rose', 20, 1]]);
  assert.equal(now.keep(), '3m');
});
