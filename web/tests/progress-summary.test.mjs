// The page's summary of the record (progress-view.js, read and counted by the game's own code
// through web/family.cpp: the last session in words, the first answers per number) against the
// fixtures the desktop's tests read too (tests/progress/fixtures: NAME.csv with NAME.expected), and
// one child's summary against those naming the child (tests/progress/child-fixtures): what the
// page hands the program and what it reads back. In the built page, in Chromium.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { openView } from './family.mjs';

const ROOT = fileURLToPath(new URL('../..', import.meta.url));
const FIXTURES = path.join(ROOT, 'tests/progress/fixtures');
const CHILD_FIXTURES = path.join(ROOT, 'tests/progress/child-fixtures');

let view;
before(async () => { view = await openView(); });
after(async () => { await view?.close(); });

// { child, now, last, skipped, unknownWrong, tally: { 'e n': [asked, right] } }
function readExpected(file) {
  const expected = { tally: {} };
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    const [key, ...rest] = line.split(' ');
    if (key === 'child') {
      expected.child = rest.join(' ');
    } else if (key === 'now') {
      const m = /^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})$/.exec(rest.join(' '));
      assert.ok(m, line);
      expected.now = Date.UTC(+m[1], m[2] - 1, +m[3], +m[4], +m[5], +m[6]) / 1000;
    } else if (key === 'last') {
      expected.last = rest.join(' ');
    } else if (key === 'skipped') {
      expected.skipped = +rest[0];
    } else if (key === 'unknown_wrong') {
      expected.unknownWrong = +rest[0];
    } else if (key === 'tally') {
      expected.tally[rest[0] + ' ' + rest[1]] = [+rest[2], +rest[3]];
    } else {
      assert.ok(key === '' || key.startsWith('#'), 'unknown line: ' + line);
    }
  }
  return expected;
}

const fixtures = (folder) => fs.readdirSync(folder).filter((name) => name.endsWith('.csv')).sort()
  .map((name) => path.join(folder, name));
const files = fixtures(FIXTURES).concat(fixtures(CHILD_FIXTURES));

test('there are fixtures to read', () => {
  assert.ok(fixtures(FIXTURES).length > 0, 'no fixtures in ' + FIXTURES);
  assert.ok(fixtures(CHILD_FIXTURES).length > 0, 'no fixtures in ' + CHILD_FIXTURES);
});

for (const file of files) {
  test(`the page's summary of ${path.relative(ROOT, file)} is the desktop's`, async () => {
    const expected = readExpected(file.replace(/\.csv$/, '.expected'));
    // The page's store holds lines; a saved file is split the same way.
    const lines = fs.readFileSync(file, 'utf8').split('\n');
    // A child fixture names whose answers are summed up ('' the unnamed child).
    const record = await view.parse(lines, expected.now, expected.child);
    assert.equal(record.last, expected.last);
    assert.equal(record.skipped, expected.skipped);
    const tally = record.tally;
    assert.equal(tally.unknownWrong, expected.unknownWrong);
    for (let e = 1; e <= 3; e++) {
      for (let n = 1; n <= 20; n++) {
        const [asked, right] = expected.tally[e + ' ' + n] ?? [0, 0];
        assert.deepEqual([tally.asked[e][n], tally.right[e][n]], [asked, right], `exercise ${e}, number ${n}`);
      }
    }
  });
}
