// Importing voice files from other people in Chromium: a file one byte longer than a voice file is
// stored as the 220,384 bytes the game reads; a file refused (damaged, a clip that would play for
// hours, or one far louder than the cat) leaves the kept family voice as it was; a storage that
// fails keeps it too, and says so. A voice kept or removed in another open page reaches the game
// at its next start, and one put into storage past the recorder gets the import's check before
// it is used.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { chromium } from 'playwright-core';

import { openParents } from './gate.mjs';
import { prankVoice } from './prankvoice.mjs';
import { CHROMIUM_ARGS } from './screens.mjs';

const URL = process.env.NUBBO_WEB_URL ?? 'http://127.0.0.1:8123/';
const BROWSER = process.env.CHROMIUM ?? '/usr/bin/chromium';
const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const SHIPPED = fs.readFileSync(path.join(ROOT, 'data/NUBBO123.VOX'));
const FILE_SIZE = 220384;
const WAIT_MS = 20000;

let browser;
let work;

before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'nubbo-import-'));
  browser = await chromium.launch({ executablePath: BROWSER, headless: true, args: CHROMIUM_ARGS });
});

after(async () => {
  await browser?.close();
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

// A voice file the game accepts: every clip only its terminator, clip 0 one sample of `value`.
function voice(value) {
  const file = Buffer.alloc(FILE_SIZE);
  Buffer.from([1, 3, 0, 0, 131, 0, value, 0]).copy(file, 0);
  return file;
}

function saved(name, bytes) {
  const file = path.join(work, name);
  fs.writeFileSync(file, bytes);
  return file;
}

async function storedVoice(page) {
  const bytes = await page.evaluate(() => NubboVoiceStore.getVoice().then((record) =>
    record ? Array.from(new Uint8Array(record.bytes)) : null));
  return bytes ? Buffer.from(bytes) : null;
}

// The game has started and shows its menu.
async function waitForGame(page) {
  await page.waitForFunction(() => document.body.classList.contains('started') &&
      !document.body.classList.contains('text-mode'), null, { timeout: WAIT_MS });
}

// Through the parents' gate, "Record a voice", then the file chooser.
async function importFile(page, file) {
  const dialog = await openParents(page);
  await dialog.getByRole('button', { name: 'Record a voice' }).click();
  await page.locator('#recorder').waitFor({ state: 'visible' });
  await page.setInputFiles('#rec-file', file);
  await page.waitForFunction(() => document.getElementById('rec-done') ||
                               /error/.test(document.getElementById('rec-message')?.className ?? ''),
                             null, { timeout: WAIT_MS });
  const text = (await page.textContent('#rec-done').catch(() => null)) ?? (await page.textContent('#rec-message'));
  // Back to the parents' area for the next import.
  await page.click((await page.$('#rec-done')) ? '#rec-close-done' : '#rec-close');
  await page.locator('#recorder').waitFor({ state: 'hidden' });
  return text ?? '';
}

test('an import one byte too long is stored as the game reads it; refusals and a failing storage keep the voice', async () => {
  const context = await browser.newContext({ viewport: { width: 1024, height: 768 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  try {
    await page.goto(URL);
    await waitForGame(page);
    // The shipped voice, imported, is the family's voice to keep.
    await importFile(page, saved('kept.vox', SHIPPED));
    assert.ok((await storedVoice(page)).equals(SHIPPED), 'the first import is kept');

    // A damaged file of 220,385 bytes: refused, the kept voice stays.
    const damaged = Buffer.concat([SHIPPED, Buffer.from([7])]);
    damaged.fill(0xff, 0, 64);
    let said = await importFile(page, saved('damaged.vox', damaged));
    assert.match(said, /is not a voice file the game can use/);
    assert.ok((await storedVoice(page)).equals(SHIPPED), 'a refused file replaced the kept voice');

    // A clip repeated without end (one sample at 1,000 Hz): refused with its clip number.
    const endless = voice(200);
    Buffer.from([6, 2, 0, 0, 0xff, 0xff, 9, 13, 0, 0, 0xe8, 0x03, 0, 0, 8, 1, 0, 0, 0, 0, 0, 0, 200, 7, 0, 0, 0, 0])
      .copy(endless, 54539);
    said = await importFile(page, saved('endless.vox', endless));
    assert.match(said, /clip 9 .*repeats without end/);
    assert.ok((await storedVoice(page)).equals(SHIPPED));

    // A voice made to be loud, a full-scale tone in every clip: refused with its clip and level.
    said = await importFile(page, saved('prank.vox', prankVoice()));
    assert.match(said, /prank\.vox is too loud for the game: clip 0 \('One'\) plays at 2\.8 LUFS \(momentary loudness\), 19 dB louder than the cat's own voice \(and 27 more faults\)/);
    assert.ok((await storedVoice(page)).equals(SHIPPED), 'a voice too loud replaced the kept voice');

    // A sound voice file with one byte more: stored as its first 220,384 bytes, and still there
    // after a reload (the store keeps only whole voice files).
    const family = voice(60);
    await importFile(page, saved('longer.vox', Buffer.concat([family, Buffer.from([9])])));
    assert.ok((await storedVoice(page)).equals(family), 'the longer file was not stored as 220,384 bytes');
    await page.reload();
    await waitForGame(page);
    assert.ok((await storedVoice(page)).equals(family), 'the imported voice was lost at the next start');

    // The storage fails while the next voice is written: the family voice stays and the page says so.
    await page.evaluate(() => {
      IDBObjectStore.prototype.put = function () { throw new DOMException('the disk is full', 'QuotaExceededError'); };
    });
    said = await importFile(page, saved('other.vox', voice(90)));
    assert.match(said, /storage for this page is full.*The voice kept before is unchanged\./);
    assert.ok((await storedVoice(page)).equals(family), 'a failed write lost the kept voice');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

// The voice file the running game opens, as the program's file system holds it.
async function gameVoice(page) {
  return Buffer.from(await page.evaluate(() => Array.from(FS.readFile('/nubbo/NUBBO123.VOX'))));
}

// Esc at the menu ends the game; the page starts it again at once.
async function restartGame(page) {
  const runs = await page.evaluate(() => window.nubboTrace.filter((line) => / exit /.test(line)).length);
  await page.keyboard.press('Escape');
  await page.waitForFunction((before) => window.nubboTrace.filter((line) => / exit /.test(line)).length > before &&
      !document.body.classList.contains('text-mode'), runs, { timeout: WAIT_MS });
}

test('a voice kept or removed in another open page is used from this page\'s next start', async () => {
  const context = await browser.newContext({ viewport: { width: 1024, height: 768 } });
  try {
    const [playing, parent] = [await context.newPage(), await context.newPage()];
    for (const page of [playing, parent]) {
      await page.goto(URL);
      await waitForGame(page);
    }
    const family = voice(70);
    await parent.evaluate((bytes) => NubboVoiceStore.putVoice(new Uint8Array(bytes).buffer, 'imported'),
                          Array.from(family));
    // Heard at once, but the game in play keeps its voice until it starts again.
    await playing.waitForTimeout(500);
    assert.ok((await gameVoice(playing)).equals(SHIPPED), 'the voice changed under a running game');
    await restartGame(playing);
    assert.ok((await gameVoice(playing)).equals(family), 'the other page\'s new voice is not used');
    assert.equal(await playing.evaluate(() => NubboVoiceStore.inUse().family), true);

    await parent.evaluate(() => NubboVoiceStore.removeVoice());
    await playing.waitForTimeout(500);
    await restartGame(playing);
    assert.ok((await gameVoice(playing)).equals(SHIPPED), 'the removed voice is still used');
    assert.equal(await playing.evaluate(() => NubboVoiceStore.inUse().family), false);
  } finally {
    await context.close();
  }
});

test('a voice put into storage by other means is checked at start as an import is', async () => {
  const endless = voice(200);
  Buffer.from([6, 2, 0, 0, 0xff, 0xff, 9, 13, 0, 0, 0xe8, 0x03, 0, 0, 8, 1, 0, 0, 0, 0, 0, 0, 200, 7, 0, 0, 0, 0])
    .copy(endless, 54539);
  const damaged = Buffer.from(SHIPPED);
  damaged.fill(0xff, 0, 64);
  const cases = [
    { name: 'a sound voice', bytes: voice(80), used: true },
    { name: 'a clip that repeats without end', bytes: endless, used: false, why: /clip 9 .*repeats without end/ },
    { name: 'a damaged file', bytes: damaged, used: false, why: /./ },
  ];
  for (const { name, bytes, used, why } of cases) {
    const context = await browser.newContext({ viewport: { width: 1024, height: 768 } });
    try {
      const page = await context.newPage();
      await page.goto(URL);
      await waitForGame(page);
      // Straight into the database, past the recorder and its check.
      await page.evaluate((data) => new Promise((resolve, reject) => {
        const request = indexedDB.open('nubbo123', 1);
        request.onupgradeneeded = () => {
          request.result.createObjectStore('voice');
          request.result.createObjectStore('takes');
        };
        request.onsuccess = () => {
          const tx = request.result.transaction('voice', 'readwrite');
          tx.objectStore('voice').put({ bytes: new Uint8Array(data).buffer, saved: 1, origin: 'imported' }, 'family');
          tx.oncomplete = () => { request.result.close(); resolve(); };
          tx.onerror = () => reject(tx.error);
        };
        request.onerror = () => reject(request.error);
      }), Array.from(bytes));
      await page.reload();
      await waitForGame(page);
      const inUse = await page.evaluate(() => NubboVoiceStore.inUse());
      assert.equal(inUse.family, used, name);
      assert.ok((await gameVoice(page)).equals(used ? bytes : SHIPPED), `${name}: the wrong voice in the game`);
      if (why) assert.match(inUse.refused ?? '', why, name);
    } finally {
      await context.close();
    }
  }
});
