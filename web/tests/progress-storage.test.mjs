// The page's own storage found in a state this page did not leave it in: a database of the
// voice's name (nubbo123) at version 1 without its stores, as an older page or a hand could leave
// it. The page adds the stores and keeps what is there, and the voice and the recordings are kept
// as before. In Chromium.
//
// Set by web/test.sh: NUBBO_WEB_DIR (the built page folder), CHROMIUM.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { WAIT_MS, useChromium } from './chromium.mjs';

const chrome = useChromium();

test('a voice database without its stores is repaired, and a recording is kept in it', async () => {
  const context = await chrome.browser.newContext();
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  try {
    // The same origin, before the page: the database at version 1 with no stores (and one store
    // of another's, with a value, which must stay).
    await page.goto(chrome.server.url + 'manifest.webmanifest');
    await page.evaluate(() => new Promise((resolve, reject) => {
      const request = indexedDB.open('nubbo123', 1);
      request.onupgradeneeded = () => { request.result.createObjectStore('other').put('kept', 'key'); };
      request.onsuccess = () => { request.result.close(); resolve(); };
      request.onerror = () => reject(request.error);
    }));
    await page.goto(chrome.server.url);
    await page.waitForFunction(() => document.body.classList.contains('started'), null, { timeout: WAIT_MS });
    const result = await page.evaluate(async () => {
      await NubboVoiceStore.putTake(5, { samples: new Int16Array([1, -2, 3]), rate: 16000 });
      const takes = await NubboVoiceStore.getTakes();
      const voice = await NubboVoiceStore.getVoice();
      const db = await new Promise((resolve, reject) => {
        const request = indexedDB.open('nubbo123');
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
      });
      const stores = Array.from(db.objectStoreNames).sort();
      const other = await new Promise((resolve) => {
        const request = db.transaction('other').objectStore('other').get('key');
        request.onsuccess = () => resolve(request.result);
      });
      db.close();
      return { takes: Object.keys(takes ?? {}).length, voice: voice ?? null, stores, other, version: db.version };
    });
    assert.deepEqual(result.stores, ['other', 'takes', 'voice']);
    assert.equal(result.other, 'kept');
    assert.equal(result.version, 2);
    assert.equal(result.voice, null);
    assert.equal(result.takes, 1, JSON.stringify(result));
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
