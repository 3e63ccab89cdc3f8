// The teacher's "Class view" in Chromium: three devices' record files (web/tests/class/: one
// with the child column, one written before children had names, one with damaged lines and
// CRLF ends sharing two rows with the first), chosen, merge into one table; the first again and
// a picture, dropped: its rows counted once, the picture refused by name. The merged CSV is
// saved; printed, each child's part is a page of its own; the parents' area says where answers
// go. A screenshot at a tablet's size goes to NUBBO_CLASS_SHOTS (default: a scratch folder).
//
// Set by web/test.sh: NUBBO_WEB_DIR (the built page folder), CHROMIUM.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { ROOT, WAIT_MS, useChromium } from './chromium.mjs';
import { openParents } from './gate.mjs';

const FIXTURES = fileURLToPath(new URL('./class/', import.meta.url));

let scratch;

before(() => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'nubbo-class-'));
});

after(() => {
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

const chrome = useChromium();

const MERGED = `time,exercise,asked,answer,right,child
2026-11-30 08:00:00,1,2,2,1,
2026-11-30 08:00:07,1,2,5,0,
2026-12-01 09:00:05,1,3,3,1,Mia
2026-12-01 09:00:12,1,7,1,0,Mia
2026-12-01 09:00:20,1,7,7,1,Mia
2026-12-01 09:05:00,3,5,5,1,Mia
2026-12-01 09:05:09,3,,4,0,Mia
2026-12-02 10:00:00,2,4,4,1,"Leo, the lion"
2026-12-03 11:00:00,1,7,7,1,Mia
2026-12-03 12:00:00,2,9,8,0,"Leo, the lion"
`;

test('three devices\' records merge into one table, saved as CSV and printed a page a child', async () => {
  const context = await chrome.browser.newContext({ viewport: { width: 1024, height: 768 }, timezoneId: 'UTC',
                                             acceptDownloads: true, hasTouch: true });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(chrome.server.url);
  await page.waitForFunction(() => document.body.classList.contains('started'), null, { timeout: WAIT_MS });
  await openParents(page);
  const section = page.locator('#parents-school');
  await section.locator('#school-where').waitFor({ timeout: WAIT_MS });
  assert.equal(await section.locator('#school-where').textContent(), 'Answers are kept only on this device. Nothing leaves it.');
  // Sending to a school is off until a grown-up turns it on.
  await section.locator('#school-lrs-on').waitFor({ timeout: WAIT_MS });
  assert.equal(await section.locator('#school-lrs-on').isChecked(), false);

  await section.getByRole('button', { name: 'Class view' }).click();
  const input = section.locator('#class-files');
  await input.waitFor({ state: 'attached', timeout: WAIT_MS });
  await input.setInputFiles(['device-a.csv', 'device-b.csv', 'device-c.csv'].map((name) => path.join(FIXTURES, name)));
  await section.locator('#class-table').waitFor({ timeout: WAIT_MS });
  assert.equal(await section.locator('#class-summary').textContent(),
    '10 answers from 3 files. 2 rows were in more than one file and counted once. 4 damaged lines were left out.');

  const rows = await section.locator('#class-table tbody').evaluateAll((bodies) => bodies.map((body) => ({
    child: body.querySelector('th').textContent,
    exercises: [...body.querySelectorAll('tr')].map((row) => ({
      exercise: row.getAttribute('data-exercise'),
      right: row.querySelector('.class-right').textContent,
      wrong: row.querySelector('.class-wrong').textContent,
      numbers: [...row.querySelectorAll('.class-number')].map((item) => item.textContent).join(' | '),
    })),
    last: body.querySelector('.class-last').textContent,
  })));
  assert.deepEqual(rows, [
    { child: 'Leo, the lion', last: '2026-12-03 12:00', exercises: [
      { exercise: '2', right: '1', wrong: '1', numbers: '4 1✓ 0✗ | 9 0✓ 1✗' }] },
    { child: 'Mia', last: '2026-12-03 11:00', exercises: [
      { exercise: '1', right: '3', wrong: '1', numbers: '3 1✓ 0✗ | 7 2✓ 1✗' },
      { exercise: '3', right: '1', wrong: '1', numbers: '5 1✓ 0✗ | ? 0✓ 1✗' }] },
    { child: 'Not named', last: '2026-11-30 08:00', exercises: [
      { exercise: '1', right: '1', wrong: '1', numbers: '2 1✓ 1✗' }] },
  ]);

  // The screenshot at a tablet's size.
  const shots = process.env.NUBBO_CLASS_SHOTS ?? scratch;
  fs.mkdirSync(shots, { recursive: true });
  await section.locator('#class-view').evaluate((node) => node.scrollIntoView({ block: 'start' }));
  await page.screenshot({ path: path.join(shots, 'class-view-tablet.png') });

  const [download] = await Promise.all([
    page.waitForEvent('download'),
    section.getByRole('button', { name: 'Save merged CSV' }).click(),
  ]);
  assert.equal(download.suggestedFilename(), 'nubbo123-class.csv');
  assert.equal(fs.readFileSync(await download.path(), 'utf8'), MERGED);

  // The same file again, dropped, changes nothing; a picture is no record and is named as refused.
  const dropped = await page.evaluateHandle(([text, picture]) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([text], 'device-a.csv', { type: 'text/csv' }));
    transfer.items.add(new File([new Uint8Array(picture)], 'owl.png', { type: 'image/png' }));
    return transfer;
  }, [fs.readFileSync(path.join(FIXTURES, 'device-a.csv'), 'utf8'), [...fs.readFileSync(path.join(ROOT, 'data/art/children/owl.png'))]]);
  await section.locator('#class-drop').dispatchEvent('drop', { dataTransfer: dropped });
  await page.waitForFunction(() => /from 4 files/.test(document.getElementById('class-summary').textContent));
  assert.equal(await section.locator('#class-summary').textContent(),
    '10 answers from 4 files. 8 rows were in more than one file and counted once. 4 damaged lines were left out.');
  assert.equal(await section.locator('#class-result .parents-note.error').textContent(), 'owl.png: not read, not a text file.');

  // Printed: the table alone, a page for each of the three children.
  assert.equal(await page.evaluate(() => NubboClassView.preparePrint()), true);
  const pdf = (await page.pdf({ format: 'A4' })).toString('latin1');
  const pages = pdf.match(/\/Type\s*\/Page(?!s)/g) ?? [];
  assert.equal(pages.length, 3, 'pages printed');
  await page.evaluate(() => NubboClassView.donePrinting());
  assert.equal(await page.locator('#class-print').count(), 0);
  assert.deepEqual(errors, []);
  await context.close();
});
