// The page's load order (web/make/load-order.txt) against the index.html the build made: the
// build stops when the page loads its scripts in another order, or when the order's file is
// damaged, rather than ship a page whose scripts find each other missing.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { checkPage, readLoadOrder } from '../make/join-scripts.mjs';

const ORDER = readLoadOrder(fs.readFileSync(new URL('../make/load-order.txt', import.meta.url), 'utf8'));
const PAGE_DIR = process.env.NUBBO_WEB_DIR ?? fileURLToPath(new URL('../../out/web', import.meta.url));

test('the built page loads its scripts in the stated order', () => {
  checkPage(fs.readFileSync(`${PAGE_DIR}/index.html`, 'utf8'), ORDER);
});

test('a page in another order is refused', () => {
  const page = (...tags) => `<head><!-- <script src="old.js"></script> --></head><body>${tags.join('\n')}</body>`;
  const start = '<script src="start.js"></script>';
  const deferred = ORDER.defer.map((script) => `<script src="${script}" defer></script>`);
  const program = ORDER.async.map((script) => `<script async type="text/javascript" src="${script}"></script>`);
  checkPage(page(start, ...deferred, ...program), ORDER);  // the comment's script is no script
  const cases = [
    ['deferred scripts swapped', [start, ...[...deferred].reverse(), ...program]],
    ['one deferred script missing', [start, ...deferred.slice(1), ...program]],
    ['a deferred script run at once', [start, deferred[0].replace(' defer', ''), ...deferred.slice(1), ...program]],
    ['the program before the deferred scripts', [start, ...program, ...deferred]],
    ['a script inside the page', [start, '<script>window.x = 1;</script>', ...deferred, ...program]],
    ['no start.js', [...deferred, ...program]],
  ];
  for (const [name, tags] of cases) {
    assert.throws(() => checkPage(page(...tags), ORDER), /load-order\.txt says/, name);
  }
});

test('a damaged load order is refused', () => {
  for (const [text, message] of [
    ['output.js\n', /not a script of a section/],
    ['[start]\nrm -rf /\n', /not a script of a section/],
    ['[later]\nx.js\n', /no section \[later\]/],
    ['[defer]\nchildren.js\n', /no \[start\] scripts/],
  ]) {
    assert.throws(() => readLoadOrder(text), message, text);
  }
  assert.deepEqual(readLoadOrder('# a note\n[start]\na.js  # first\n\n[async]\nb.js\n'),
                   { start: ['a.js'], defer: [], async: ['b.js'] });
});
