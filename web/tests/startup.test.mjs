// The page's start in Chromium, where it is not a plain fast load: on a slow connection the
// loading screen's bar fills as the bytes come; a connection lost while loading gets a message
// and a way to try again; a browser storage that never answers holds the game back by its time
// limit only; under the page's security policy nothing is refused while a child plays, and where
// a host refuses its scripts the loading screen says so; a game that waits is not painted again.
//
// Set by web/test.sh: NUBBO_WEB_DIR (the built page folder), NUBBO_WEB_SNAPS (the runner's
// screens), CHROMIUM (the browser).
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { chromium } from 'playwright-core';

import { openParents } from './gate.mjs';
import { CHROMIUM_ARGS, expectScreen } from './screens.mjs';
import { POLICY, startServer } from './server.mjs';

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

// Run in the page before its scripts: every value the loading bar takes, in order, and whether the
// cat was on the screen while it was filling.
function recordLoadingBar() {
  window.loadingValues = [];
  window.catShown = false;
  // The cat, drawn while the loading screen still shows.
  document.addEventListener('load', (event) => {
    const cat = event.target;
    if (cat.matches?.('#loading img') && cat.naturalWidth > 0 && !document.body.classList.contains('started')) {
      window.catShown = true;
    }
  }, true);
  new MutationObserver(() => {
    const bar = document.getElementById('loading-bar');
    if (!bar || bar.offsetParent === null || !bar.hasAttribute('value')) return;
    if (bar.value !== window.loadingValues[window.loadingValues.length - 1]) window.loadingValues.push(bar.value);
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ['value'] });
}

test('on a slow connection the loading bar fills beside the cat, then the menu comes', async () => {
  const context = await browser.newContext({ viewport: { width: 1000, height: 700 } });
  try {
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.addInitScript(recordLoadingBar);
    const cdp = await context.newCDPSession(page);
    await cdp.send('Network.enable');
    // 1.6 Mbit/s down, 750 kbit/s up, 150 ms round trips: a slow mobile connection.
    await cdp.send('Network.emulateNetworkConditions', {
      offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 750e3 / 8,
    });
    await page.goto(server.url);
    await expectScreen(page, 'menu.png', WAIT_MS);
    const values = await page.evaluate(() => window.loadingValues);
    assert.ok(values.length >= 3, `too few steps of the loading bar: ${JSON.stringify(values)}`);
    for (let i = 1; i < values.length; i++) {
      assert.ok(values[i] > values[i - 1], `the bar went back: ${values}`);
      assert.ok(values[i] <= 1);
    }
    assert.ok(await page.evaluate(() => window.catShown), 'no cat beside the loading bar');
    assert.equal(await page.isVisible('#loading'), false, 'the loading screen stayed over the game');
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

// Run in the page before its scripts: every report of something the security policy refused.
function recordViolations() {
  window.violations = [];
  document.addEventListener('securitypolicyviolation', (event) => {
    window.violations.push(`${event.effectiveDirective} ${event.blockedURI} ${event.sourceFile}:${event.lineNumber}`);
  });
}

test('under the page\'s security policy exercise one is played with nothing refused', async () => {
  const context = await browser.newContext({ viewport: { width: 1000, height: 700 } });
  try {
    await context.addInitScript(recordViolations);
    const page = await context.newPage();
    const refusals = [];
    page.on('console', (message) => {
      if (/Content Security Policy|Refused to/i.test(message.text())) refusals.push(message.text());
    });
    const response = await page.goto(server.url + '?time=1000');
    assert.equal(response.headers()['content-security-policy'], POLICY);
    const meta = await page.getAttribute('meta[http-equiv="Content-Security-Policy"]', 'content');
    assert.equal(meta, POLICY, 'the page ships another policy than its host sends');
    await expectScreen(page, 'menu.png', WAIT_MS);
    await page.keyboard.press('1');
    await expectScreen(page, 'exercise-one.png', WAIT_MS);
    // A wrong answer and the cat's reply, the way home, and the parents' area with its record.
    await page.keyboard.press('0');
    await page.keyboard.press('Enter');
    // The cat's reply over and the field waiting again: Esc now reaches the game.
    let quiet = '';
    for (const deadline = Date.now() + WAIT_MS; Date.now() < deadline;) {
      const lines = await page.evaluate(() => window.nubboTrace.join('\n'));
      if (lines === quiet && lines.endsWith(' idle')) break;
      quiet = lines;
      await page.waitForTimeout(1500);
    }
    await page.keyboard.press('Escape');
    await expectScreen(page, 'menu.png', WAIT_MS);
    const area = await openParents(page);
    await area.getByText(/exercise|answer|games/i).first().waitFor({ timeout: WAIT_MS });
    assert.deepEqual(await page.evaluate(() => window.violations), []);
    assert.deepEqual(refusals, []);
  } finally {
    await context.close();
  }
});

test('where a host refuses the page\'s scripts, the loading screen says so', async () => {
  const strict = await startServer(PAGE_DIR, { policy: "default-src 'self'; script-src 'none'" });
  const context = await browser.newContext({ viewport: { width: 390, height: 844 } });
  try {
    const page = await context.newPage();
    await page.goto(strict.url);
    await page.waitForSelector('#refused', { state: 'visible', timeout: WAIT_MS });
    assert.match(await page.textContent('#refused'), /did not run its scripts/);
    assert.equal(await page.isVisible('#loading-bar'), false, 'a bar that never fills');
    assert.equal(await page.isVisible('#gate'), false, 'buttons that do nothing');
  } finally {
    await context.close();
    await strict.close();
  }
});

test('a waiting menu leaves the canvas alone, and a key has its change painted', async () => {
  const context = await browser.newContext({ viewport: { width: 1000, height: 700 } });
  try {
    await context.addInitScript(() => {
      window.paints = 0;
      const put = CanvasRenderingContext2D.prototype.putImageData;
      CanvasRenderingContext2D.prototype.putImageData = function (...args) {
        window.paints++;
        return put.apply(this, args);
      };
    });
    const page = await context.newPage();
    await page.goto(server.url);
    await expectScreen(page, 'menu.png', WAIT_MS);
    await page.waitForTimeout(500);
    const before = await page.evaluate(() => window.paints);
    await page.waitForTimeout(2000);
    assert.equal(await page.evaluate(() => window.paints), before, 'the unchanged menu was painted again');
    await page.keyboard.press('ArrowDown');
    await expectScreen(page, 'menu-down.png', WAIT_MS);
  } finally {
    await context.close();
  }
});
