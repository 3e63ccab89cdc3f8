// Every child their own, in Chromium at a tablet's size: two children added in the parents' area,
// "Who is playing?" after a reload, each child's menu choices given back when they are picked, a
// right answer saved with the child's name, the unnamed answers from before becoming the first
// child's, a child removed with their answers, and rows older than the chosen time dropped at
// start. Screenshots of "Who is playing?" at a phone's and a tablet's size go to
// NUBBO_CHILDREN_SHOTS (default: a scratch folder).
//
// Set by web/test.sh: NUBBO_WEB_DIR (the built page folder), CHROMIUM.
import assert from 'node:assert/strict';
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
const CALENDAR = 1000;
const WAIT_MS = 30000;
const TABLET = { width: 1024, height: 768 };

let browser;
let server;
let scratch;

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'nubbo-children-'));
  server = await startServer(PAGE_DIR);
  browser = await chromium.launch({ executablePath: BROWSER, headless: true, args: CHROMIUM_ARGS });
});

after(async () => {
  await browser?.close();
  await server?.close();
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

const trace = (page) => page.evaluate(() => (window.nubboTrace || []).slice());
const menuChoices = (page) => page.evaluate(() => NubboShell.menuChoices());

async function started(page) {
  await waitFor('the game', () => page.evaluate(() => document.body.classList.contains('started')));
}

// The menu on the screen with these choices, once the remembered ones are given to it.
async function expectMenu(page, range, gender, who) {
  await waitFor(`${who}'s menu at 1-${range}, ${gender ? 'the boy' : 'the girl'}`, async () => {
    const shown = await menuChoices(page);
    return shown && shown.range === range && shown.gender === gender;
  });
  // And it stays so: nothing turns it back a moment later.
  await page.waitForTimeout(600);
  assert.deepEqual(await menuChoices(page), { range, gender }, who);
}

async function addChild(page, name, animal, gender) {
  const section = page.locator('#parents-children');
  await section.getByRole('button', { name: 'Add a child' }).click();
  await section.getByLabel('Name').fill(name);
  await section.getByRole('button', { name: animal, exact: true }).click();
  await section.getByLabel(gender).check();
  await section.getByRole('button', { name: 'Save' }).click();
  await section.getByText(name, { exact: true }).waitFor({ timeout: WAIT_MS });
}

async function closeParents(page) {
  await page.getByRole('button', { name: 'Back to the game' }).first().click();
}

async function saved(page, name, file) {
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.getByRole('button', { name }).click(),
  ]);
  assert.equal(download.suggestedFilename(), file);
  return fs.readFileSync(await download.path(), 'utf8');
}

const rows = (csv) => csv.split('\n').filter((line) => /^\d{4}-/.test(line));

test('Mia and Leo: who is playing, their own menu choices, and Leo\'s right answer saved as his', async () => {
  const context = await browser.newContext({ viewport: TABLET, timezoneId: 'UTC', acceptDownloads: true });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(server.url + `?time=${CALENDAR}`);
  await started(page);
  // No children yet: the page starts at the menu as it always has.
  await expectMenu(page, 20, 0, 'the unnamed player');
  assert.equal(await page.getByRole('dialog', { name: 'Who is playing?' }).count(), 0);

  await openParents(page);
  await addChild(page, 'Mia', 'Owl', 'Girl');
  await addChild(page, 'Leo', 'Fox', 'Boy');
  // A second Mia (in other letters) and a blank name are refused with words.
  const section = page.locator('#parents-children');
  for (const [name, words] of [['mia', /already a child named Mia\./], ['MI\u0041', /already a child named Mia\./],
                               ['Mi\u200ba', /cannot hold invisible characters/],
                               ['\u202eaiM', /change the direction of text/], ['   ', /Type a name/]]) {
    await section.getByRole('button', { name: 'Add a child' }).click();
    await section.getByLabel('Name').fill(name);
    await section.getByRole('button', { name: 'Save' }).click();
    assert.match(await section.locator('.children-note').textContent(), words);
    await section.getByRole('button', { name: 'Cancel' }).click();
  }
  assert.deepEqual(await section.locator('.children-name').allTextContents(), ['Mia', 'Leo']);

  await page.reload();
  await started(page);
  const picker = page.getByRole('dialog', { name: 'Who is playing?' });
  await picker.waitFor({ timeout: WAIT_MS });
  assert.deepEqual(await picker.getByRole('button').evaluateAll((nodes) => nodes.map((node) => node.textContent)),
                   ['Mia', 'Leo']);
  // Keys typed while the children are shown are not the game's.
  await page.keyboard.press('1');
  await page.waitForTimeout(300);
  assert.ok(!(await trace(page)).some((line) => / key 49$/.test(line)), 'the game took a key behind the picker');

  // Leo starts at his picture's boy and 1-20, and picks 1-10.
  await picker.getByRole('button', { name: 'Leo' }).click();
  await expectMenu(page, 20, 1, 'Leo');
  await page.keyboard.press('ArrowDown');
  await expectMenu(page, 10, 1, 'Leo');
  await waitFor('Leo\'s choices kept', () => page.evaluate(() =>
    NubboChildren.list().find((child) => child.name === 'Leo').range === 10));

  // After a reload, Mia's menu is the start-up menu, and Leo's his own.
  await page.reload();
  await started(page);
  await picker.getByRole('button', { name: 'Mia' }).click();
  await expectMenu(page, 20, 0, 'Mia');
  const back = page.getByRole('button', { name: 'Who is playing? Now Mia' });
  await back.click();
  await picker.getByRole('button', { name: 'Leo' }).click();
  await expectMenu(page, 10, 1, 'Leo');
  await page.reload();
  await started(page);
  await picker.getByRole('button', { name: 'Leo' }).click();
  await expectMenu(page, 10, 1, 'Leo');

  // A right answer as Leo.
  await page.keyboard.press('1');
  await waitFor('the first number word', async () => numbersAsked(await trace(page)).length >= 1);
  const asked = String(numbersAsked(await trace(page))[0]);
  for (const digit of asked) await page.keyboard.press(digit);
  await waitFor('the second number word', async () => numbersAsked(await trace(page)).length >= 2);
  await page.keyboard.press('Escape');
  await waitFor('the menu again', async () => (await menuChoices(page)) !== null);

  await openParents(page);
  const progress = page.locator('#parents-progress');
  await progress.locator('.progress-body').waitFor({ timeout: WAIT_MS });
  assert.equal(await progress.getByLabel('Child').inputValue(), 'Leo');
  assert.match(await progress.locator('#progress-last').textContent(), /read 1 number, 1 right\.$/);
  const his = await saved(page, 'Save as CSV: Leo only', 'nubbo123-progress-Leo.csv');
  assert.ok(his.startsWith('time,exercise,asked,answer,right,child\n'), his);
  assert.deepEqual(rows(his).map((line) => line.slice(20)), [`1,${asked},${asked},1,Leo`]);
  const everyone = await saved(page, 'Save as CSV: all children', 'nubbo123-progress.csv');
  assert.deepEqual(rows(everyone).map((line) => line.slice(20)), [`1,${asked},${asked},1,Leo`]);
  // Mia has played nothing.
  await progress.getByLabel('Child').selectOption('Mia');
  await progress.locator('#progress-none').waitFor({ timeout: WAIT_MS });

  // Screenshots of "Who is playing?" at a tablet's and a phone's size.
  await closeParents(page);
  await page.getByRole('button', { name: 'Who is playing? Now Leo' }).click();
  await picker.waitFor({ timeout: WAIT_MS });
  const shots = process.env.NUBBO_CHILDREN_SHOTS ?? scratch;
  fs.mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: path.join(shots, 'who-is-playing-tablet.png') });
  await page.setViewportSize({ width: 390, height: 844 });
  await page.waitForTimeout(200);
  await page.screenshot({ path: path.join(shots, 'who-is-playing-phone.png') });
  // Every child's button is on the phone's screen whole, large enough for a small finger.
  for (const name of ['Mia', 'Leo']) {
    const box = await picker.getByRole('button', { name }).boundingBox();
    assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= 390 && box.y + box.height <= 844, name);
    assert.ok(box.width >= 96 && box.height >= 96, `${name}: ${box.width} x ${box.height}`);
  }
  assert.deepEqual(errors, []);
  await context.close();
});

// Rows put straight into the page's store, as an older page or an earlier visit left them.
async function seedRows(page, lines) {
  await page.evaluate(async (lines) => {
    await NubboProgressStore.update((line) => line);
    for (const line of lines) await NubboProgressStore.add(line);
  }, lines);
}

const storedRows = (page) => page.evaluate(() => NubboProgressStore.all());

test('the answers from before names become the first child\'s, and a removed child\'s go with them', async () => {
  const context = await browser.newContext({ viewport: TABLET, timezoneId: 'UTC' });
  const page = await context.newPage();
  // The page's calendar: the day after the rows.
  await page.goto(server.url + `?time=${Date.UTC(2024, 0, 7, 9) / 1000}`);
  await started(page);
  const old = ['2024-01-06T10:00:00,1,3,3,1', '2024-01-06 10:00:10,1,4,5,0,'];
  await seedRows(page, old);
  // Shown as before while nobody is named: no choice of child.
  await openParents(page);
  const progress = page.locator('#parents-progress');
  await progress.locator('#progress-last').waitFor({ timeout: WAIT_MS });
  assert.match(await progress.locator('#progress-last').textContent(), /read 2 numbers, 1 right\.$/);
  assert.equal(await progress.getByLabel('Child').count(), 0);

  await addChild(page, 'Mia, the elder', 'Owl', 'Girl');
  await waitFor('the old rows named', async () => (await storedRows(page)).every((line) => line.endsWith(',"Mia, the elder"')));
  await addChild(page, 'Leo', 'Fox', 'Boy');
  await page.evaluate(() => NubboProgressStore.add('2024-01-06 11:00:00,1,7,7,1,'));
  // The row was given by the game while Mia was playing (the first child, chosen at her adding).
  assert.deepEqual((await storedRows(page)).map((line) => line.slice(20)),
                   ['1,3,3,1,"Mia, the elder"', '1,4,5,0,"Mia, the elder"', '1,7,7,1,"Mia, the elder"']);

  // Renamed, her rows follow her name; removed (after a Keep), they go.
  const section = page.locator('#parents-children');
  await section.getByRole('button', { name: 'Change Mia, the elder' }).click();
  await section.getByLabel('Name').fill('Mia');
  await section.getByRole('button', { name: 'Save' }).click();
  await waitFor('the rows renamed', async () => (await storedRows(page)).every((line) => line.endsWith(',Mia')));
  await section.getByRole('button', { name: 'Remove Mia' }).click();
  await section.getByRole('button', { name: 'Keep' }).click();
  assert.deepEqual(await section.locator('.children-name').allTextContents(), ['Mia', 'Leo']);
  await section.getByRole('button', { name: 'Remove Mia' }).click();
  await section.getByRole('alertdialog').getByRole('button', { name: 'Remove' }).click();
  await waitFor('Mia gone', async () => (await section.locator('.children-name').allTextContents()).join() === 'Leo');
  await waitFor('her rows gone', async () => (await storedRows(page)).length === 0);
  await context.close();
});

test('keep the record for: older rows leave at start, lines that are no rows stay', async () => {
  const context = await browser.newContext({ viewport: TABLET, timezoneId: 'UTC' });
  const page = await context.newPage();
  // The page's calendar: 2026-12-17 12:00:00.
  const now = Date.UTC(2026, 11, 17, 12) / 1000;
  await page.goto(server.url + `?time=${now}`);
  await started(page);
  const lines = ['2025-12-01 10:00:00,1,3,3,1,', '2026-08-01 10:00:00,1,4,4,1,', '2026-12-16 10:00:00,1,5,5,1,',
                 'not a row'];
  await seedRows(page, lines);
  for (const [keep, left] of [['always', lines], ['1y', lines.slice(1)], ['3m', lines.slice(2)]]) {
    await openParents(page);
    await page.getByLabel('Keep the record for').selectOption(keep);
    await closeParents(page);
    await page.reload();
    await started(page);
    await waitFor(`the record kept for ${keep}`, async () => (await storedRows(page)).join('|') === left.join('|'));
  }
  // A damaged setting is read as the default of a year.
  await page.evaluate(() => localStorage.setItem('nubbo123.children', '{"keep": "forever", "children": 7}'));
  await page.reload();
  await started(page);
  assert.equal(await page.evaluate(() => NubboChildren.keep()), '1y');
  await context.close();
});
