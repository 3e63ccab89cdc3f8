// The page checks every browser engine runs (webkit.test.mjs, firefox.test.mjs): the menu and
// exercise one pixel for pixel against the headless runner, the manifest and its icons, and
// offline play from the service worker, with the tests' own server dropping every request.
//
// An engine is { name, start() -> reason or null, open(url), evaluate(expression), press(key),
// stop() }: `evaluate` runs a JavaScript expression in the page and returns its value (a promise
// is awaited); `start` returns why the engine cannot run here, or null.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { READ_CANVAS, waitForScreen } from './screens.mjs';
import { startServer } from './server.mjs';

const PAGE_DIR = process.env.NUBBO_WEB_DIR ?? fileURLToPath(new URL('../../out/web', import.meta.url));
const WAIT_MS = 30000;

async function waitFor(what, check) {
  const deadline = Date.now() + WAIT_MS;
  while (Date.now() < deadline) {
    const result = await check();
    if (result) return result;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  assert.fail(`timed out waiting for ${what}`);
}

const TRACE = 'window.nubboTrace ? window.nubboTrace.map((line) => line.replace(/^\\d+ /, "")) : []';

// Exercise one after key 1: its screen, then its prompt (clip 20) and the number word after it.
async function playExerciseOne(engine) {
  await engine.press('1');
  assert.equal(await waitForScreen(() => engine.evaluate(READ_CANVAS), 'exercise-one.png', WAIT_MS), null);
  await waitFor('the prompt and the number word', async () => {
    const events = await engine.evaluate(TRACE);
    const prompt = events.indexOf('play 20');
    return prompt >= 0 && events.slice(prompt + 1).some((event) => /^play 1?\d$/.test(event));
  });
}

export function pageChecks(engine) {
  let server;
  let unavailable = null;

  before(async () => {
    server = await startServer(PAGE_DIR);
    unavailable = await engine.start();
    if (unavailable) console.log(`${engine.name}: skipped: ${unavailable}`);
  });

  after(async () => {
    await engine.stop();
    await server?.close();
  });

  const screen = (name) => waitForScreen(() => engine.evaluate(READ_CANVAS), name, WAIT_MS);

  test(`${engine.name}: the menu and exercise one equal the runner's screens`, async (t) => {
    if (unavailable) return t.skip(unavailable);
    await engine.open(server.url + '?time=1000');
    assert.equal(await screen('menu.png'), null);
    await playExerciseOne(engine);
  });

  test(`${engine.name}: the manifest and every icon load`, async (t) => {
    if (unavailable) return t.skip(unavailable);
    await engine.open(server.url);
    const found = await engine.evaluate(`(async () => {
      const manifestUrl = document.querySelector('link[rel="manifest"]').href;
      const manifest = await (await fetch(manifestUrl)).json();
      const icons = [
        ...manifest.icons.map((icon) => [new URL(icon.src, manifestUrl).href, icon.sizes]),
        ...Array.from(document.querySelectorAll('link[rel="icon"]'), (link) => [link.href, link.sizes.value]),
        [document.querySelector('link[rel="apple-touch-icon"]').href, '192x192'],
      ];
      const loaded = [];
      for (const [src, sizes] of icons) {
        const image = new Image();
        image.src = src;
        const size = await image.decode().then(() => image.naturalWidth + 'x' + image.naturalHeight, () => 'failed');
        loaded.push([src.slice(src.lastIndexOf('/') + 1), sizes, size]);
      }
      return { name: manifest.name, display: manifest.display, startUrl: manifest.start_url, loaded };
    })()`);
    assert.equal(found.name, 'Nubbo 123');
    assert.equal(found.startUrl, './');
    assert.ok(found.loaded.length >= 7, JSON.stringify(found.loaded));
    for (const [file, sizes, size] of found.loaded) assert.equal(size, sizes, file);
  });

  test(`${engine.name}: with the network gone the page starts from the service worker's cache`, async (t) => {
    if (unavailable) return t.skip(unavailable);
    await engine.open(server.url + '?time=1000');
    if (!await engine.evaluate("'serviceWorker' in navigator")) {
      return t.skip('this browser offers no service workers to the page');
    }
    await waitFor('the service worker to be active', () => engine.evaluate(`navigator.serviceWorker.getRegistration()
      .then((r) => !!r && !r.installing && !!r.active && r.active.state === 'activated')`));
    await engine.open(server.url + '?time=1000');
    assert.equal(await engine.evaluate('navigator.serviceWorker.controller && navigator.serviceWorker.controller.state'),
      'activated');
    server.offline(true);
    try {
      await engine.open(server.url + '?time=1000');
      assert.equal(await screen('menu.png'), null);
      await playExerciseOne(engine);
    } finally {
      server.offline(false);
    }
  });
}
