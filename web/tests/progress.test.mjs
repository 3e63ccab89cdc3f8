// The record of answers in Chromium: exercise one played with keys, the parents' view showing the
// numbers played, its saved CSV holding the rows the headless runner writes for the same calendar
// time and keys, the record kept over a reload, and "Forget all" (also of a full storage, and
// said when the browser refuses it); site data cleared while the page is open, and the browser
// asked once to keep the storage. Screenshots of the view at a
// tablet's and a phone's size go to NUBBO_PROGRESS_SHOTS (default: a scratch folder).
//
// Set by web/test.sh: NUBBO_WEB_DIR (the built page folder), CHROMIUM; NUBBO_REPLAY is the
// runner (default: build-web-native's).
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { chromium } from 'playwright-core';

import { openParents } from './gate.mjs';
import { CHROMIUM_ARGS } from './screens.mjs';
import { startServer } from './server.mjs';
import { numbersAsked, waitFor } from './chromium.mjs';

const ROOT = fileURLToPath(new URL('../..', import.meta.url));
const PAGE_DIR = process.env.NUBBO_WEB_DIR ?? path.join(ROOT, 'out/web');
const BROWSER = process.env.CHROMIUM ?? '/usr/bin/chromium';
const REPLAY = process.env.NUBBO_REPLAY ?? path.join(ROOT, 'build-web-native/tools/replay/nubbo-replay');
const CALENDAR = 1000;
const WAIT_MS = 30000;

let browser;
let server;
let scratch;

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'nubbo-progress-'));
  server = await startServer(PAGE_DIR);
  browser = await chromium.launch({ executablePath: BROWSER, headless: true, args: CHROMIUM_ARGS });
});

after(async () => {
  await browser?.close();
  await server?.close();
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

// The runner's trace (standard error) and record for a script, with the page's calendar time.
function runner(script) {
  const record = path.join(scratch, 'runner.csv');
  fs.rmSync(record, { force: true });
  const run = spawnSync(REPLAY, ['--time', String(CALENDAR), '--progress', record, '-'], {
    input: script,
    env: { ...process.env, TZ: 'UTC', SOUND: path.join(ROOT, 'data'), BLASTER: 'A220 I5 D1 H5 T6' },
    encoding: 'utf8',
  });
  assert.equal(run.status, 0, `nubbo-replay: ${run.error ?? run.stderr}`);
  return { record: fs.existsSync(record) ? fs.readFileSync(record, 'utf8') : '', trace: run.stderr };
}

const trace = (page) => page.evaluate(() => (window.nubboTrace || []).slice());
const untimed = (csv) => csv.split('\n').filter((line) => line && !line.startsWith('time,'))
  .map((line) => line.slice(line.indexOf(',') + 1));
const seconds = (csv) => csv.split('\n').filter((line) => /^\d{4}-/.test(line))
  .map((line) => Date.parse(line.slice(0, 19) + 'Z') / 1000);

// Through the gate, then the record's section once it has drawn.
async function openProgress(page) {
  const dialog = await openParents(page);
  await page.locator('#parents-progress .progress-body').waitFor({ timeout: WAIT_MS });
  return dialog;
}

async function savedCsv(page) {
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.getByRole('button', { name: 'Save as CSV' }).click(),
  ]);
  assert.equal(download.suggestedFilename(), 'nubbo123-progress.csv');
  return fs.readFileSync(await download.path(), 'utf8');
}

test('exercise one on the page: the parents view shows the numbers and saves the runner\'s rows', async () => {
  // The numbers this calendar time asks, from the runner: the first answered right, the second
  // wrong (a one-digit number gets a wrong digit; a two-digit one 99).
  const first = numbersAsked(runner('sync\nkey 1\nsync\n').trace.split('\n'))[0];
  const right = String(first);
  const second = numbersAsked(runner(`sync\nkey 1\nsync\nkey ${right.split('').join(' ')}\nsync\n`).trace.split('\n'))[1];
  const wrong = second >= 10 ? '99' : second === 1 ? '2' : '1';
  const expected = runner(`sync\nkey 1\nsync\nkey ${right.split('').join(' ')}\nsync\n` +
                          `key ${wrong.split('').join(' ')}\nsync\nkey Esc\nsync\n`).record;
  assert.deepEqual(untimed(expected), [`1,${first},${first},1,`, `1,${second},${wrong},0,`]);

  const context = await browser.newContext({ viewport: { width: 1024, height: 768 }, timezoneId: 'UTC',
                                             acceptDownloads: true });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(server.url + `?time=${CALENDAR}`);
  await waitFor('the menu', async () => (await trace(page)).length === 0 &&
                await page.evaluate(() => document.body.classList.contains('started')));
  await page.waitForTimeout(500);

  // Each answer is typed once its turn's number word has started, as the runner's sync does.
  const wordsHeard = async () => numbersAsked((await trace(page)).map((line) => line.replace(/^\d+ /, ''))).length;
  await page.keyboard.press('1');
  await waitFor('the first number word', async () => (await wordsHeard()) >= 1);
  for (const digit of right) await page.keyboard.press(digit);
  await waitFor('the second number word', async () => (await wordsHeard()) >= 2);
  for (const digit of wrong) await page.keyboard.press(digit);
  await waitFor('the third number word', async () => (await wordsHeard()) >= 3);
  await page.keyboard.press('Escape');
  await waitFor('the menu again', async () => (await trace(page)).some((line) => / key 27$/.test(line)));
  await page.waitForTimeout(300);

  let dialog = await openProgress(page);
  const section = page.locator('#parents-progress');
  assert.match(await section.locator('#progress-last').textContent(), /: read 2 numbers, 1 right\.$/);
  const cell = (n) => section.locator(`#progress-exercise-1 .progress-cell[data-number="${n}"]`);
  if (first !== second) {
    assert.equal(await cell(first).getAttribute('data-detail'), `${first}: right the first time 1 of 1 time asked`);
    assert.equal(await cell(second).getAttribute('data-detail'), `${second}: right the first time 0 of 1 time asked`);
  }
  // A tap shows the counts under the row.
  await cell(first).click();
  assert.match(await section.locator('#progress-exercise-1 .progress-detail').textContent(), new RegExp(`^${first}: right`));

  const saved = await savedCsv(page);
  assert.ok(saved.startsWith('time,exercise,asked,answer,right,child\n'), saved);
  assert.deepEqual(untimed(saved), untimed(expected));
  // The page's clock runs in real time, the runner's in virtual time: the same second or nearly.
  seconds(saved).forEach((at, i) => assert.ok(Math.abs(at - seconds(expected)[i]) <= 3, `${saved}\n${expected}`));

  // Screenshots of the view at a tablet's and a phone's size.
  const shots = process.env.NUBBO_PROGRESS_SHOTS ?? scratch;
  fs.mkdirSync(shots, { recursive: true });
  const toTop = () => section.evaluate((node) => { node.scrollIntoView({ block: 'start' }); });
  await toTop();
  await page.screenshot({ path: path.join(shots, 'progress-tablet.png') });
  await page.setViewportSize({ width: 390, height: 844 });
  await toTop();
  await page.screenshot({ path: path.join(shots, 'progress-phone.png') });

  // Kept over a reload.
  await page.reload();
  await waitFor('the page again', () => page.evaluate(() => document.body.classList.contains('started')));
  await page.waitForTimeout(500);
  dialog = await openProgress(page);
  assert.deepEqual(untimed(await savedCsv(page)), untimed(expected));

  // Forget all asks first; Keep keeps, Forget forgets.
  await page.getByRole('button', { name: 'Forget all' }).click();
  await page.getByRole('button', { name: 'Keep' }).click();
  assert.match(await section.locator('#progress-last').textContent(), /read 2 numbers/);
  await page.getByRole('button', { name: 'Forget all' }).click();
  await page.getByRole('button', { name: 'Forget', exact: true }).click();
  await section.locator('#progress-none').waitFor({ timeout: WAIT_MS });
  assert.equal(untimed(await savedCsv(page)).length, 0);
  assert.ok(await dialog.isVisible());
  assert.deepEqual(errors, []);
  await context.close();
});

// An answer is kept when it is given, whatever comes next: a wrong two-digit answer in exercise
// one with the house tapped as soon as the game has read it (its correction then ends unheard),
// and again 300 ms later.
test('a wrong two-digit answer followed at once by the house is kept', async () => {
  // A tablet: the keypad with its house is shown.
  const context = await browser.newContext({ viewport: { width: 1024, height: 768 }, timezoneId: 'UTC',
                                             hasTouch: true, isMobile: true });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(server.url + `?time=${CALENDAR}`);
  await waitFor('the menu', async () => (await trace(page)).length === 0 &&
                await page.evaluate(() => document.body.classList.contains('started')));
  await page.waitForTimeout(500);
  const home = page.getByRole('button', { name: 'Menu (Esc)' });
  const events = async () => (await trace(page)).map((line) => line.replace(/^\d+ /, ''));
  const expected = [];
  for (const after of [0, 300]) {
    // Turns answered right until one asks a two-digit number.
    const from = (await events()).length;
    await page.keyboard.press('1');
    let number;
    for (let turn = 0; ; turn++) {
      assert.ok(turn < 40, 'no two-digit number was asked');
      const asked = await waitFor(`number word ${turn + 1}`, async () => {
        const words = numbersAsked((await events()).slice(from));
        return words.length > turn ? words : null;
      });
      number = asked[turn];
      if (number >= 10) break;
      await page.keyboard.press(String(number));
      expected.push(`1,${number},${number},1,`);
    }
    await page.keyboard.press('9');
    await page.keyboard.press('9');
    // The game has read the answer; the house comes before its correction is heard.
    await waitFor('the answer read', async () => (await events()).slice(from).filter((e) => e === 'key 57').length === 2);
    if (after > 0) await page.waitForTimeout(after);
    await home.tap();
    await waitFor('the menu again', async () => (await events()).slice(from).includes('key 27'));
    expected.push(`1,${number},99,0,`);
    // The rows are kept as the game goes home; give the store a moment beyond that to say so.
    let rows = [];
    for (let wait = 0; wait < 40 && rows.length < expected.length; wait++) {
      rows = await page.evaluate(() => NubboProgressStore.all());
      if (rows.length < expected.length) await page.waitForTimeout(50);
    }
    assert.deepEqual(rows.map((line) => line.slice(line.indexOf(',') + 1)), expected,
                     `the house ${after} ms after; the trace: ${(await events()).slice(from).join(', ')}`);
  }
  assert.deepEqual(errors, []);
  await context.close();
});

// A row the database has not taken when the tab closes is put in by the next visit, once; and a
// row noted as waiting that the database did take is not put in twice.
test('a row not yet stored when the tab closes is kept by the next visit, once', async () => {
  const context = await browser.newContext({ viewport: { width: 1024, height: 768 }, timezoneId: 'UTC' });
  const started = (page) => waitFor('the page', () => page.evaluate(() => document.body.classList.contains('started')));
  const rows = (page) => waitFor('the store', () => page.evaluate(async () => {
    const all = await NubboProgressStore.all();
    return NubboProgressStore.problem() === null ? all : null;
  }));
  try {
    let page = await context.newPage();
    await page.goto(server.url + `?time=${CALENDAR}`);
    await started(page);
    await page.evaluate(() => NubboProgressStore.add('2024-01-02 10:02:00,1,7,7,1,'));
    // The next row never reaches the database: the tab closes first.
    await page.evaluate(() => {
      IDBObjectStore.prototype.add = function () { throw new DOMException('closing', 'UnknownError'); };
      return NubboProgressStore.add('2024-01-02 10:03:00,1,8,9,0,');
    });
    await page.close({ runBeforeUnload: false });
    page = await context.newPage();
    await page.goto(server.url + `?time=${CALENDAR}`);
    await started(page);
    await waitFor('the row from before', async () => (await rows(page)).length === 2);
    assert.deepEqual(await rows(page), ['2024-01-02 10:02:00,1,7,7,1,', '2024-01-02 10:03:00,1,8,9,0,']);
    // Noted as waiting, but in the database already.
    await page.evaluate(() => localStorage.setItem('nubbo123.rows-waiting', JSON.stringify(['2024-01-02 10:03:00,1,8,9,0,'])));
    await page.reload();
    await started(page);
    await page.waitForTimeout(300);
    assert.deepEqual(await rows(page), ['2024-01-02 10:02:00,1,7,7,1,', '2024-01-02 10:03:00,1,8,9,0,']);
    assert.equal(await page.evaluate(() => localStorage.getItem('nubbo123.rows-waiting')), null);
  } finally {
    await context.close();
  }
});

test('damaged and foreign rows in the store are left out and counted', async () => {
  const context = await browser.newContext({ viewport: { width: 1024, height: 768 }, timezoneId: 'UTC' });
  const page = await context.newPage();
  await page.goto(server.url + `?time=${CALENDAR}`);
  await waitFor('the page', () => page.evaluate(() => document.body.classList.contains('started')));
  const bad = ['garbage', '2024-02-30T10:00:00,1,3,3,1', '2024-01-01T10:00:00,4,3,3,1',
               '2024-01-01T10:00:00,1,3,4,1', '2024-01-01T10:00:00,3,,5,1', '2024-01-01T10:00:00,1,3,3,1,"x',
               '2024-01-01T10:00:00,1,3,3,1,Mi"a', '2024-01-01T10:00:00,1,3,3,1, Leo', '2024-01-01T10:00:00,1,3,3,1,"a""b',
               `2024-01-01T10:00:00,1,3,3,1,${'x'.repeat(41)}`, '2024-01-01T10:00:00,1,3,3,1,a\u0007b',
               '2024-01-01T10:00:00,1,21,21,1', '2024-01-01T10:00:00,1,3,100,0', 'time,exercise', ''];
  const result = await page.evaluate(async (bad) => {
    await new Promise((resolve) => {
      const script = document.createElement('script');
      script.src = 'progress-view.js';
      script.onload = resolve;
      document.head.appendChild(script);
    });
    // The time in both forms the record has had.
    const good = ['2024-01-02 10:00:00,1,3,3,1', '2024-01-02T10:05:00,3,,4,0', '2024-01-02T10:06:00,2,1,1,1'];
    const record = NubboProgressView.parse(bad.concat(good, ['time,exercise,asked,answer,right',
                                                              'time,exercise,asked,answer,right,child']),
                                           Date.UTC(2024, 0, 3) / 1000);
    return { skipped: record.skipped, answers: record.answers.length,
             words: record.last };
  }, bad);
  assert.deepEqual(result, { skipped: bad.length - 1, answers: 3,
                             words: 'Tuesday, 6 minutes: read 1 number, 1 right; climbed the stairs to 1 once; ' +
                                    'counted cats once, 0 right.' });
  await context.close();
});

test('a browser that refuses storage: the game plays on, the rows of the visit are shown, the area says why', async () => {
  const context = await browser.newContext({ viewport: { width: 1024, height: 768 }, timezoneId: 'UTC' });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.addInitScript(() => {
    Object.defineProperty(window, 'indexedDB', {
      get() { throw new DOMException('blocked', 'SecurityError'); },
    });
  });
  await page.goto(server.url + `?time=${CALENDAR}`);
  await waitFor('the page', () => page.evaluate(() => document.body.classList.contains('started')));
  await page.waitForTimeout(500);
  await page.keyboard.press('1');
  const words = async () => numbersAsked((await trace(page)).map((line) => line.replace(/^\d+ /, '')));
  const [first] = await waitFor('the first number word', async () => {
    const heard = await words();
    return heard.length >= 1 && heard;
  });
  for (const digit of String(first)) await page.keyboard.press(digit);
  await waitFor('the praise', async () => (await trace(page)).some((line) => / play 21$/.test(line)));
  await openProgress(page);
  const section = page.locator('#parents-progress');
  assert.match(await section.locator('.parents-note.error').textContent(), /keeps no storage for this page/);
  assert.match(await section.locator('#progress-last').textContent(), /read 1 number, 1 right\./);
  assert.deepEqual(errors, []);
  await context.close();
});

const ROWS = ['2024-01-02T10:00:00,1,3,3,1', '2024-01-02T10:01:00,1,5,4,0', '2024-01-02T10:02:00,3,,4,0'];

async function keptRows(page) {
  return page.evaluate(() => NubboProgressStore.all());
}

test('Forget all forgets a full storage, and the rows stay gone when there is room again', async (t) => {
  const context = await browser.newContext({ viewport: { width: 1024, height: 768 }, timezoneId: 'UTC' });
  const page = await context.newPage();
  const origin = new URL(server.url).origin;
  const cdp = await context.newCDPSession(page);
  try {
    await page.goto(server.url + `?time=${CALENDAR}`);
    await waitFor('the page', () => page.evaluate(() => document.body.classList.contains('started')));
    await page.evaluate((rows) => Promise.all(rows.map((row) => NubboProgressStore.add(row))), ROWS);
    // No room left: the next row is refused, and the area says the storage is full. Where the
    // browser does not apply the quota it is told (Chromium 156 here reports its own), the
    // database refuses the write as a full disk makes it.
    await cdp.send('Storage.overrideQuotaForOrigin', { origin, quotaSize: 1 });
    if ((await page.evaluate(() => navigator.storage.estimate())).quota > 1) {
      t.diagnostic('the quota override did not take; writes are refused in the page instead');
      await page.evaluate(() => {
        const add = IDBObjectStore.prototype.add;
        window.restoreAdd = () => { IDBObjectStore.prototype.add = add; };
        IDBObjectStore.prototype.add = function () { throw new DOMException('no room', 'QuotaExceededError'); };
      });
    }
    await page.evaluate(() => NubboProgressStore.add('2024-01-02T10:03:00,1,7,7,1'));
    assert.match(await page.evaluate(() => NubboProgressStore.problem()), /storage for this page is full/);
    await openProgress(page);
    await page.getByRole('button', { name: 'Forget all' }).click();
    await page.getByRole('button', { name: 'Forget', exact: true }).click();
    await page.locator('#progress-none').waitFor({ timeout: WAIT_MS });
    // The view may say "none" before the forgetting has ended (these rows are no child's): the
    // store's own word that all is well again is what ends it.
    await waitFor('the forgetting to end', async () =>
      (await page.evaluate(() => NubboProgressStore.problem())) === null);
    await page.evaluate(() => window.restoreAdd?.());
    await cdp.send('Storage.overrideQuotaForOrigin', { origin });
    await page.reload();
    await waitFor('the page', () => page.evaluate(() => document.body.classList.contains('started')));
    assert.deepEqual(await keptRows(page), []);
  } finally {
    await context.close();
  }
});

test('a Forget all the browser refuses says so and keeps the rows shown', async () => {
  const context = await browser.newContext({ viewport: { width: 1024, height: 768 }, timezoneId: 'UTC' });
  const page = await context.newPage();
  try {
    await page.goto(server.url + `?time=${CALENDAR}`);
    await waitFor('the page', () => page.evaluate(() => document.body.classList.contains('started')));
    await page.evaluate((rows) => Promise.all(rows.map((row) => NubboProgressStore.add(row))), ROWS);
    await page.evaluate(() => {
      IDBObjectStore.prototype.clear = function () { throw new DOMException('the disk failed', 'UnknownError'); };
      IDBFactory.prototype.deleteDatabase = function () { throw new DOMException('the disk failed', 'UnknownError'); };
    });
    await openProgress(page);
    await page.getByRole('button', { name: 'Forget all' }).click();
    await page.getByRole('button', { name: 'Forget', exact: true }).click();
    const note = page.locator('#parents-progress .parents-note.error');
    await note.waitFor({ timeout: WAIT_MS });
    assert.match(await note.textContent(), /could not be forgotten.*still kept/);
    assert.deepEqual(await keptRows(page), ROWS);
  } finally {
    await context.close();
  }
});

test('site data cleared while the page is open: the record goes on in a fresh store, and the area says so', async () => {
  const context = await browser.newContext({ viewport: { width: 1024, height: 768 }, timezoneId: 'UTC' });
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  try {
    await page.goto(server.url + `?time=${CALENDAR}`);
    await waitFor('the page', () => page.evaluate(() => document.body.classList.contains('started')));
    await page.evaluate((rows) => Promise.all(rows.map((row) => NubboProgressStore.add(row))), ROWS.slice(0, 2));
    await cdp.send('Storage.clearDataForOrigin', { origin: new URL(server.url).origin, storageTypes: 'indexeddb' });
    // The next answer of the game itself.
    await page.keyboard.press('1');
    const words = async () => numbersAsked((await trace(page)).map((line) => line.replace(/^\d+ /, '')));
    const [first] = await waitFor('the first number word', async () => {
      const heard = await words();
      return heard.length >= 1 && heard;
    });
    for (const digit of String(first)) await page.keyboard.press(digit);
    await waitFor('the praise', async () => (await trace(page)).some((line) => / play 21$/.test(line)));
    const rows = await waitFor('the new row', async () => {
      const kept = await keptRows(page);
      return kept.length > 0 && kept;
    });
    assert.equal(rows.length, 1, `rows from before the clearing: ${rows}`);
    assert.match(rows[0], new RegExp(`^[0-9-]+[T ][0-9:]+,1,${first},${first},1,$`));
    assert.match(await page.evaluate(() => NubboProgressStore.problem()),
                 /data for this site was removed at \d\d:\d\d while the game was open.*kept in a new record/);
    await page.reload();
    await waitFor('the page', () => page.evaluate(() => document.body.classList.contains('started')));
    assert.deepEqual(await keptRows(page), rows, 'the new record was not kept');
  } finally {
    await context.close();
  }
});

test('the first row kept asks the browser once to keep the storage, and the area says what it answered', async () => {
  const context = await browser.newContext({ viewport: { width: 1024, height: 768 }, timezoneId: 'UTC' });
  const page = await context.newPage();
  try {
    await page.addInitScript(() => {
      // The browser's answer, given here: headless Chromium decides by its own rules.
      let granted = false;
      window.persistAsked = 0;
      StorageManager.prototype.persisted = () => Promise.resolve(granted);
      StorageManager.prototype.persist = () => {
        window.persistAsked++;
        granted = true;
        return Promise.resolve(true);
      };
    });
    await page.goto(server.url + `?time=${CALENDAR}`);
    await waitFor('the page', () => page.evaluate(() => document.body.classList.contains('started')));
    await page.waitForTimeout(500);
    assert.equal(await page.evaluate(() => window.persistAsked), 0, 'asked with nothing kept');
    await page.evaluate((rows) => Promise.all(rows.map((row) => NubboProgressStore.add(row))), ROWS);
    await waitFor('the question', () => page.evaluate(() => window.persistAsked > 0));
    await openProgress(page);
    const line = page.locator('#storage-note');
    await line.waitFor({ timeout: WAIT_MS });
    assert.match(await line.textContent(), /has agreed to keep the family voice and the record/);
    assert.equal(await page.evaluate(() => window.persistAsked), 1);
  } finally {
    await context.close();
  }
});
