// The page as an installable app in Chromium: its manifest and icons, and the service worker that
// keeps a build for offline play. A server of the tests' own (server.mjs) publishes new builds and
// drops the network for chosen files.
//
// Set by web/test.sh: NUBBO_WEB_DIR (the built page folder), NUBBO_WEB_SNAPS (the runner's
// screens), CHROMIUM (the browser).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { chromium } from 'playwright-core';

import { writeServiceWorker } from '../make/precache.mjs';
import { readPng } from './png.mjs';
import { CHROMIUM_ARGS, READ_CANVAS, waitForScreen } from './screens.mjs';
import { startServer } from './server.mjs';

const PAGE_DIR = process.env.NUBBO_WEB_DIR ?? fileURLToPath(new URL('../../out/web', import.meta.url));
const BROWSER = process.env.CHROMIUM ?? '/usr/bin/chromium';
const WAIT_MS = 20000;

let browser;
let server;
let scratch;

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'nubbo-app-'));
  server = await startServer(PAGE_DIR);
  browser = await chromium.launch({
    executablePath: BROWSER,
    headless: true,
    args: CHROMIUM_ARGS,
  });
});

after(async () => {
  await browser?.close();
  await server?.close();
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

// A copy of the built page marked as build `mark` in its HTML and in its script, with its own
// service worker list, as a rebuild with changed files would be.
function markedBuild(mark) {
  const folder = path.join(scratch, mark);
  fs.rmSync(folder, { recursive: true, force: true });
  fs.cpSync(PAGE_DIR, folder, { recursive: true });
  const html = path.join(folder, 'index.html');
  fs.writeFileSync(html, fs.readFileSync(html, 'utf8')
    .replace('<head>', `<head>\n<meta name="nubbo-test-build" content="${mark}">`));
  fs.appendFileSync(path.join(folder, 'index.js'), `\nwindow.nubboTestBuild = '${mark}';\n`);
  writeServiceWorker(folder);
  return folder;
}

async function newContext() {
  return browser.newContext({ viewport: { width: 1000, height: 700 } });
}

async function open(context, query = '') {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(server.url + query);
  return { page, errors };
}

function screen(page, name) {
  return waitForScreen(() => page.evaluate(READ_CANVAS), name, WAIT_MS);
}

async function expectScreen(page, name) {
  const difference = await screen(page, name);
  assert.equal(difference, null);
}

// Which build the page's HTML and its script came from.
function buildOf(page) {
  return page.evaluate(() => [
    document.querySelector('meta[name="nubbo-test-build"]')?.content ?? null,
    window.nubboTestBuild ?? null,
  ]);
}

// The states of the page's service worker registration: installing, waiting, active.
function workers(page) {
  return page.evaluate(async () => {
    const registration = await navigator.serviceWorker.getRegistration();
    if (!registration) return null;
    return [registration.installing, registration.waiting, registration.active].map((w) => w && w.state);
  });
}

function ourCaches(page) {
  return page.evaluate(async () => (await caches.keys()).filter((name) => name.startsWith('nubbo123 ')));
}

async function waitFor(what, check) {
  const deadline = Date.now() + WAIT_MS;
  let last;
  while (Date.now() < deadline) {
    last = await check();
    if (last) return last;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  assert.fail(`timed out waiting for ${what}`);
}

// Until the worker has been installed and activated (first visit) or the update has settled.
function waitForInstalled(page) {
  return waitFor('the service worker to be active', async () => {
    const states = await workers(page);
    return states && states[0] === null && states[2] === 'activated';
  });
}

test('the manifest names the app and its icons, and every icon and tag for phones and tablets loads', async () => {
  const context = await newContext();
  try {
    const { page, errors } = await open(context);
    await expectScreen(page, 'menu.png');
    const head = await page.evaluate(() => {
      const attribute = (selector, name) => document.querySelector(selector)?.getAttribute(name) ?? null;
      return {
        manifest: document.querySelector('link[rel="manifest"]')?.href ?? null,
        appleIcon: document.querySelector('link[rel="apple-touch-icon"]')?.href ?? null,
        favicons: Array.from(document.querySelectorAll('link[rel="icon"]'), (link) => [link.href, link.sizes.value]),
        appleCapable: attribute('meta[name="apple-mobile-web-app-capable"]', 'content'),
        capable: attribute('meta[name="mobile-web-app-capable"]', 'content'),
        appleTitle: attribute('meta[name="apple-mobile-web-app-title"]', 'content'),
        themeColour: attribute('meta[name="theme-color"]', 'content'),
      };
    });
    assert.equal(head.appleCapable, 'yes');
    assert.equal(head.capable, 'yes');
    assert.equal(head.appleTitle, 'Nubbo 123');
    assert.ok(head.manifest, 'no manifest link');

    const response = await page.request.get(head.manifest);
    assert.equal(response.status(), 200);
    const manifest = await response.json();
    assert.equal(manifest.name, 'Nubbo 123');
    assert.equal(manifest.short_name, 'Nubbo 123');
    assert.equal(manifest.start_url, './');
    assert.equal(manifest.scope, './');
    assert.ok(['fullscreen', 'standalone'].includes(manifest.display), manifest.display);
    assert.equal(manifest.orientation, 'landscape');
    assert.match(manifest.background_color, /^#[0-9a-f]{6}$/i);
    assert.equal(manifest.theme_color, head.themeColour);

    // Every icon the page and the manifest name, with the size each claims.
    const icons = [
      ...manifest.icons.map((icon) => [new URL(icon.src, head.manifest).href, icon.sizes, icon.purpose]),
      ...head.favicons.map(([href, sizes]) => [href, sizes, 'favicon']),
      [head.appleIcon, '192x192', 'apple-touch-icon'],
    ];
    for (const size of ['192x192', '512x512']) {
      assert.ok(icons.some(([, sizes, purpose]) => sizes === size && purpose === 'any'), `no ${size} icon`);
      assert.ok(icons.some(([, sizes, purpose]) => sizes === size && purpose === 'maskable'), `no maskable ${size}`);
    }
    for (const [href, sizes, purpose] of icons) {
      const loaded = await page.evaluate(async (src) => {
        const image = new Image();
        image.src = src;
        try {
          await image.decode();
        } catch (error) {
          return null;
        }
        return `${image.naturalWidth}x${image.naturalHeight}`;
      }, href);
      assert.equal(loaded, sizes, `${purpose} icon ${href}`);
      const png = readPng(await (await page.request.get(href)).body());
      const corner = Array.from(png.rgba.slice(0, 4));
      // A launcher cuts a maskable icon (and iOS rounds its touch icon): no transparent corners.
      if (purpose === 'maskable' || purpose === 'apple-touch-icon') assert.equal(corner[3], 255, `${href} corner`);
      else assert.equal(corner[3], 0, `${href} corner`);
    }
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

// Chromium's own verdict: whether it would offer to install the page, and what it makes of the
// manifest. It offers no installs in private windows, so this one has a profile of its own.
test('Chromium would install the page as an app', async () => {
  const profile = fs.mkdtempSync(path.join(scratch, 'profile-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: BROWSER,
    headless: true,
    args: CHROMIUM_ARGS,
  });
  try {
    const page = context.pages()[0] ?? await context.newPage();
    await page.goto(server.url);
    await expectScreen(page, 'menu.png');
    const cdp = await context.newCDPSession(page);
    const manifest = await cdp.send('Page.getAppManifest');
    assert.equal(manifest.url, `${server.url}manifest.webmanifest`);
    assert.deepEqual(manifest.errors, []);
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
  } finally {
    await context.close();
  }
});

test('after one visit the service worker controls the page, and offline the game starts and speaks', async () => {
  const context = await newContext();
  try {
    const { page, errors } = await open(context, '?time=1000');
    assert.equal(await page.evaluate(() => navigator.serviceWorker.controller), null);
    await expectScreen(page, 'menu.png');
    await waitForInstalled(page);
    await page.reload();
    assert.equal(await page.evaluate(() => navigator.serviceWorker.controller?.state), 'activated');
    const cached = await page.evaluate(async () => {
      const names = (await caches.keys()).filter((name) => name.startsWith('nubbo123 '));
      return names.length === 1 ? (await (await caches.open(names[0])).keys()).map((r) => r.url) : names;
    });
    const files = fs.readdirSync(PAGE_DIR, { recursive: true })
      .filter((file) => file !== 'sw.js' && fs.statSync(path.join(PAGE_DIR, file)).isFile());
    // Every file, and index.html once more under the folder's own address ('').
    assert.deepEqual(cached.map((url) => url.slice(server.url.length)).sort(), ['', ...files].sort());

    await context.setOffline(true);
    await page.reload();
    await expectScreen(page, 'menu.png');
    await page.keyboard.press('1');
    await expectScreen(page, 'exercise-one.png');
    // Exercise one says its prompt and then the number it shows, both from the cached data.
    await waitFor('the prompt and the number word', async () => {
      const trace = (await page.evaluate(() => window.nubboTrace.slice())).map((line) => line.replace(/^\d+ /, ''));
      const prompt = trace.indexOf('play 20');
      return prompt >= 0 && trace.slice(prompt + 1).some((event) => /^play 1?\d$/.test(event));
    });
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

// Esc leaves the exercise, Esc in the menu ends the game; the page then starts it again, on the
// build it has or, when a newer one waits and no other window plays, on that one after a reload.
async function endGame(page) {
  await page.keyboard.press('Escape');
  await expectScreen(page, 'menu.png');
  const loaded = page.waitForEvent('load', { timeout: 5000 }).then(() => true, () => false);
  await page.keyboard.press('Escape');
  if (await loaded) return 'reloaded';
  await waitFor('the game to end and start again', async () =>
    (await page.evaluate(() => window.nubboTrace.some((line) => / exit 0$/.test(line)))));
  return 'started again';
}

test('a rebuilt page is taken on the next visit or at the game\'s end, never mid-game, and never mixed', async () => {
  const [first, second, third] = ['A', 'B', 'C'].map(markedBuild);
  // A server caught halfway through publishing B: B's page and worker, A's script.
  const halfway = path.join(scratch, 'halfway');
  fs.rmSync(halfway, { recursive: true, force: true });
  fs.cpSync(second, halfway, { recursive: true });
  fs.copyFileSync(path.join(first, 'index.js'), path.join(halfway, 'index.js'));
  server.serve(first);
  const context = await newContext();
  try {
    let { page, errors } = await open(context, '?time=1000');
    await waitForInstalled(page);
    await page.reload();
    assert.deepEqual(await buildOf(page), ['A', 'A']);

    server.serve(halfway);
    const asked = server.requests.length;
    await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update().catch(() => {}));
    await waitFor('the half-published build to be tried', async () =>
      server.requests.slice(asked).includes('index.js') && (await workers(page))?.[0] === null);
    assert.deepEqual(await workers(page), [null, null, 'activated']);
    assert.equal((await ourCaches(page)).length, 1, 'the half-published build was kept');
    await page.reload();
    assert.deepEqual(await buildOf(page), ['A', 'A']);

    server.serve(second);
    await page.reload();
    assert.deepEqual(await buildOf(page), ['A', 'A']);
    await waitFor('build B to wait for its turn', async () => (await workers(page))?.[1] === 'installed');
    // The open game goes on with A's files while B waits.
    await expectScreen(page, 'menu.png');
    await page.keyboard.press('1');
    await expectScreen(page, 'exercise-one.png');
    assert.equal((await ourCaches(page)).length, 2);

    // The game ends while another window still plays A: it starts again on A, and B keeps waiting.
    const other = await open(context, '?time=1000');
    assert.deepEqual(await buildOf(other.page), ['A', 'A']);
    assert.equal(await endGame(page), 'started again');
    assert.deepEqual(await buildOf(page), ['A', 'A']);
    await other.page.close();
    // Alone now, the game's end brings B.
    await expectScreen(page, 'menu.png');
    await page.keyboard.press('1');
    await expectScreen(page, 'exercise-one.png');
    assert.equal(await endGame(page), 'reloaded');
    assert.deepEqual(await buildOf(page), ['B', 'B']);
    await expectScreen(page, 'menu.png');
    assert.equal((await ourCaches(page)).length, 1, 'A\'s cache is still there');
    assert.deepEqual([...errors, ...other.errors], []);

    // C is published: it waits while B's page is open and comes with the next visit.
    server.serve(third);
    await page.reload();
    assert.deepEqual(await buildOf(page), ['B', 'B']);
    await waitFor('build C to wait for its turn', async () => (await workers(page))?.[1] === 'installed');
    await page.close();
    ({ page, errors } = await open(context, '?time=1000'));
    assert.deepEqual(await buildOf(page), ['C', 'C']);
    await expectScreen(page, 'menu.png');
    assert.equal((await ourCaches(page)).length, 1, 'B\'s cache is still there');
    await context.setOffline(true);
    await page.reload();
    assert.deepEqual(await buildOf(page), ['C', 'C']);
    await expectScreen(page, 'menu.png');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
    server.serve(PAGE_DIR);
  }
});

test('a first visit that loses the network while caching still plays online and caches next time', async () => {
  const context = await newContext();
  try {
    server.fail('icons/nubbo123-maskable-512.png');
    const { page, errors } = await open(context);
    await expectScreen(page, 'menu.png');
    await waitFor('the caching to fail', async () =>
      server.requests.includes('icons/nubbo123-maskable-512.png') && (await workers(page)) === null);
    assert.deepEqual(await ourCaches(page), [], 'a half-filled cache stayed');
    await page.reload();
    assert.equal(await page.evaluate(() => navigator.serviceWorker.controller), null);
    await expectScreen(page, 'menu.png');

    server.heal();
    await page.reload();
    await waitForInstalled(page);
    await page.reload();
    await context.setOffline(true);
    await page.reload();
    await expectScreen(page, 'menu.png');
    assert.deepEqual(errors, []);
  } finally {
    server.heal();
    await context.close();
  }
});

test('without service workers the page plays as before', async () => {
  const context = await newContext();
  try {
    await context.addInitScript(() => { delete Navigator.prototype.serviceWorker; });
    const before = server.requests.length;
    const { page, errors } = await open(context);
    await expectScreen(page, 'menu.png');
    await page.keyboard.press('ArrowDown');
    await expectScreen(page, 'menu-down.png');
    assert.ok(!server.requests.slice(before).includes('sw.js'));
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
