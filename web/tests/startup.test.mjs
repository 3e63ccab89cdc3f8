// The page's start in Chromium, where it is not a plain fast load: on a slow connection the
// loading text counts the bytes; a connection lost while loading gets a message and a way to try
// again; a browser storage that never answers holds the game back by its time limit only.
//
// Set by web/test.sh: NUBBO_WEB_DIR (the built page folder), NUBBO_WEB_SNAPS (the runner's
// screens), CHROMIUM (the browser).
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { chromium } from 'playwright-core';

import { CHROMIUM_ARGS, expectScreen } from './screens.mjs';
import { startServer } from './server.mjs';

const PAGE_DIR = process.env.NUBBO_WEB_DIR ?? fileURLToPath(new URL('../../out/web', import.meta.url));
const BROWSER = process.env.CHROMIUM ?? '/usr/bin/chromium';
const WAIT_MS = 30000;

let browser;
let server;

before(async () => {
  server = await startServer(PAGE_DIR);
  browser = await chromium.launch({ executablePath: BROWSER, headless: true, args: CHROMIUM_ARGS });
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// Run in the page before its scripts: every text the loading panel shows, in order.
function recordLoadingTexts() {
  window.loadingTexts = [];
  new MutationObserver(() => {
    const text = document.getElementById('text')?.textContent ?? '';
    if (text && text !== window.loadingTexts[window.loadingTexts.length - 1]) window.loadingTexts.push(text);
  }).observe(document, { subtree: true, childList: true, characterData: true });
}

test('on a slow connection the loading text counts the bytes, then the menu comes', async () => {
  const context = await browser.newContext({ viewport: { width: 1000, height: 700 } });
  try {
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.addInitScript(recordLoadingTexts);
    const cdp = await context.newCDPSession(page);
    await cdp.send('Network.enable');
    // 1.6 Mbit/s down, 750 kbit/s up, 150 ms round trips: a slow mobile connection.
    await cdp.send('Network.emulateNetworkConditions', {
      offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 750e3 / 8,
    });
    await page.goto(server.url);
    await expectScreen(page, 'menu.png', WAIT_MS);
    const texts = await page.evaluate(() => window.loadingTexts);
    const counted = texts.map((text) => /^Loading the game… (\d+) of (\d+) KB \((\d+) %\)$/.exec(text))
      .filter(Boolean).map((match) => match.slice(1).map(Number));
    assert.ok(counted.length >= 3, `too few counts among the loading texts: ${JSON.stringify(texts)}`);
    for (let i = 1; i < counted.length; i++) {
      const [loaded, total, percent] = counted[i];
      assert.equal(total, counted[0][1], 'the total changed on the way');
      assert.ok(loaded > counted[i - 1][0] && percent >= counted[i - 1][2], `the count went back: ${texts}`);
      assert.ok(loaded <= total && percent < 100);
    }
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('a connection lost while loading gets a message, and Play again loads the game', async () => {
  const context = await browser.newContext({ viewport: { width: 1000, height: 700 } });
  try {
    server.fail('data/NUBBO123.VOX');
    const page = await context.newPage();
    await page.goto(server.url);
    await page.waitForSelector('body.ended #again', { state: 'visible', timeout: WAIT_MS });
    assert.match(await page.textContent('#text'), /could not be loaded.*\n.*Check the connection/);
    server.heal();
    await Promise.all([page.waitForEvent('load'), page.click('#again')]);
    await expectScreen(page, 'menu.png', WAIT_MS);
  } finally {
    server.heal();
    await context.close();
  }
});

test('a browser storage that never answers does not keep the game from starting', async () => {
  const context = await browser.newContext({ viewport: { width: 1000, height: 700 } });
  try {
    await context.addInitScript(() => {
      // Requests that never succeed, fail or block (as in some private windows).
      IDBFactory.prototype.open = function () { return {}; };
      IDBFactory.prototype.databases = function () { return new Promise(() => {}); };
    });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(server.url);
    await expectScreen(page, 'menu.png', WAIT_MS);
    await page.keyboard.press('ArrowDown');
    await expectScreen(page, 'menu-down.png', WAIT_MS);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
