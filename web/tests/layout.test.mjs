// Keys of a French (AZERTY) keyboard in Chromium: the number row's keys give their digits by
// position although their characters are "&", "é", "(" ..., in the menu and in an answer; other keys
// keep the layout's characters, Shift the layout's shifted ones, and the keypad without Num Lock
// its arrows. The events are those a French layout sends (key and code), dispatched to the page.
//
// Set by web/test.sh: NUBBO_WEB_URL (the served page), CHROMIUM (the browser).
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { chromium } from 'playwright-core';

import { CHROMIUM_ARGS, openGamePage } from './screens.mjs';

const URL = process.env.NUBBO_WEB_URL ?? 'http://127.0.0.1:8123/';
const BROWSER = process.env.CHROMIUM ?? '/usr/bin/chromium';
const WAIT_MS = 20000;

// What the unshifted number row types on a French keyboard, 0 to 9.
const AZERTY_ROW = ['à', '&', 'é', '"', "'", '(', '-', 'è', '_', 'ç'];

let browser;

before(async () => {
  browser = await chromium.launch({ executablePath: BROWSER, headless: true, args: CHROMIUM_ARGS });
});

after(async () => {
  await browser?.close();
});

async function send(page, key, code, shiftKey = false) {
  await page.evaluate(({ key, code, shiftKey }) => {
    window.dispatchEvent(new KeyboardEvent('keydown', { key, code, shiftKey, bubbles: true, cancelable: true }));
    window.dispatchEvent(new KeyboardEvent('keyup', { key, code, shiftKey, bubbles: true, cancelable: true }));
  }, { key, code, shiftKey });
}

// Waits until `done(events)` gives a value for the trace's events ("play 20", "key 49", ...).
async function waitForTrace(page, what, done) {
  const deadline = Date.now() + WAIT_MS;
  let events = [];
  while (Date.now() < deadline) {
    events = (await page.evaluate(() => window.nubboTrace.slice())).map((line) => line.replace(/^\d+ /, ''));
    const result = done(events);
    if (result !== undefined && result !== false) return result;
    await page.waitForTimeout(50);
  }
  assert.fail(`timed out waiting for ${what}; trace:\n${events.join('\n')}`);
}

test('a French keyboard\'s number row gives digits in the menu and in an answer', async () => {
  const { context, page, errors } = await openGamePage(browser, URL, { viewport: { width: 1000, height: 700 } });
  try {
    await page.waitForFunction(() => performance.getEntriesByName('nubbo-first-frame').length > 0, null,
      { timeout: WAIT_MS });
    // Keys the menu reads and ignores: each reaches the game with its code.
    const ignored = [
      ['a', 'KeyQ', false, 97],       // the layout's own letter
      ['9', 'Digit9', true, 57],      // Shift on the French row: the digit the layout gives
      ['%', 'Digit5', true, 37],      // Shift on another layout's row: its character
      ['End', 'Numpad1', false, 207], // the keypad without Num Lock: its arrow
      ['ù', 'Quote', false, 249],
    ];
    for (const [key, code, shift] of ignored) await send(page, key, code, shift);
    const read = await waitForTrace(page, 'every key read', (events) => {
      const keys = events.filter((e) => e.startsWith('key '));
      return keys.length >= ignored.length ? keys : false;
    });
    assert.deepEqual(read, ignored.map(([, , , ascii]) => `key ${ascii}`));

    // The unshifted "1" key ("&") starts exercise one...
    await send(page, AZERTY_ROW[1], 'Digit1');
    const number = await waitForTrace(page, 'the number word of exercise one', (events) => {
      const start = events.indexOf('key 49');
      const prompt = events.indexOf('play 20', start);
      if (start < 0 || prompt < 0) return false;
      for (let i = prompt + 1; i < events.length; i++) {
        const match = /^play (\d+)$/.exec(events[i]);
        if (match) return events.indexOf('idle', i + 1) > i ? Number(match[1]) + 1 : false;
      }
      return false;
    });
    // ...and the row's keys type the answer, which is praised (clip 21).
    for (const digit of String(number)) await send(page, AZERTY_ROW[Number(digit)], `Digit${digit}`);
    await waitForTrace(page, 'the praise', (events) => events.includes('play 21'));
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
