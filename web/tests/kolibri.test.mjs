// The Kolibri zip in Chromium, as Kolibri runs an HTML5 app: unpacked under a folder of its own
// on the server, in an iframe sandboxed with "allow-scripts allow-same-origin", with no service
// worker. Every file the page asks for lies under that folder (its paths are relative), and the
// learner's menu choices are kept in the storage it is given (localStorage, which Kolibri keeps
// for each learner) and restored on the next visit.
//
// Set by web/test.sh: NUBBO_WEB_DIR (the built page folder), CHROMIUM.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { chromium } from 'playwright-core';

import { CHROMIUM_ARGS } from './screens.mjs';
import { startServer } from './server.mjs';

const ROOT = fileURLToPath(new URL('../..', import.meta.url));
const PAGE_DIR = process.env.NUBBO_WEB_DIR ?? path.join(ROOT, 'out/web');
const BROWSER = process.env.CHROMIUM ?? '/usr/bin/chromium';
const WAIT_MS = 30000;
const APP = 'zipcontent/3f1c2a/';

let browser;
let server;
let scratch;

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'nubbo-kolibri-'));
  const unpack = spawnSync('python3', ['-c', 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])',
    path.join(path.dirname(PAGE_DIR), 'nubbo123-kolibri.zip'), path.join(scratch, APP)], { encoding: 'utf8' });
  assert.equal(unpack.status, 0, unpack.stderr);
  fs.writeFileSync(path.join(scratch, 'learn.html'), `<!doctype html><html><head><meta charset="utf-8"><link rel="icon" href="data:,"><title>Learn</title></head>
<body><iframe id="app" sandbox="allow-scripts allow-same-origin" width="800" height="600" src="${APP}index.html"></iframe></body></html>`);
  server = await startServer(scratch);
  browser = await chromium.launch({ executablePath: BROWSER, headless: true, args: CHROMIUM_ARGS });
});

after(async () => {
  await browser?.close();
  await server?.close();
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

async function waitFor(what, check) {
  const deadline = Date.now() + WAIT_MS;
  while (Date.now() < deadline) {
    const result = await check();
    if (result) return result;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  assert.fail(`timed out waiting for ${what}`);
}

async function appFrame(page) {
  const frame = await waitFor('the app frame', async () => page.frame({ url: /zipcontent\/.*index\.html/ }));
  await waitFor('the menu', async () => frame.evaluate(() => !!(window.NubboShell && NubboShell.menuChoices())));
  return frame;
}

test('in Kolibri\'s sandbox the page runs from its own folder, without a service worker, and keeps the learner\'s choices', async () => {
  const context = await browser.newContext({ viewport: { width: 1024, height: 768 }, timezoneId: 'UTC' });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(server.url + 'learn.html');
  let frame = await appFrame(page);
  assert.equal(await frame.evaluate(() => window.NubboLms.learner()), null);
  await frame.evaluate(() => window.focus());
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowRight');
  await waitFor('the choices', async () => {
    const shown = await frame.evaluate(() => NubboShell.menuChoices());
    return shown && shown.range === 10 && shown.gender === 1;
  });
  await waitFor('the choices kept', () => frame.evaluate(() => localStorage.getItem('nubbo123.choices') === '10 1'));
  // Everything came from the app's folder.
  const outside = server.requests.filter((file) => file !== 'learn.html' && !file.startsWith(APP));
  assert.deepEqual(outside, []);
  assert.equal(await frame.evaluate(() => navigator.serviceWorker.getRegistrations().then((list) => list.length)), 0);

  // The next visit starts with them.
  await page.reload();
  frame = await appFrame(page);
  await waitFor('the kept choices', async () => {
    const shown = await frame.evaluate(() => NubboShell.menuChoices());
    return shown && shown.range === 10 && shown.gender === 1;
  });
  assert.equal(await frame.evaluate(() => navigator.serviceWorker.getRegistrations().then((list) => list.length)), 0);
  assert.deepEqual(errors, []);
  await context.close();
});
