// The Kolibri zip in Chromium, as Kolibri runs an HTML5 app: unpacked under a folder of its own
// on the server, in an iframe sandboxed with "allow-scripts allow-same-origin", with no service
// worker. Every file the page asks for lies under that folder (its paths are relative), and the
// learner's menu choices are kept in the storage it is given (localStorage, which Kolibri keeps
// for each learner) and restored on the next visit. Where Kolibri puts its SCORM interface into
// the app's own window (a script it adds to the app's index.html; scorm-again's run-time stands in
// for it here), the answers go through it, under the learner's name.
//
// Set by web/test.sh: NUBBO_WEB_DIR (the built page folder), CHROMIUM.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { createRequire } from 'node:module';

import { PAGE_DIR, numbersAsked, useChromium, waitFor } from './chromium.mjs';

const APP = 'zipcontent/3f1c2a/';
const SCORM_APP = 'zipcontent/9b7e40/';
const require = createRequire(import.meta.url);

let scratch;

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'nubbo-kolibri-'));
  const unpack = spawnSync('python3', ['-c', 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])',
    path.join(path.dirname(PAGE_DIR), 'nubbo123-kolibri.zip'), path.join(scratch, APP)], { encoding: 'utf8' });
  assert.equal(unpack.status, 0, unpack.stderr);
  // The same app with a SCORM interface put into its own window before its scripts run.
  fs.cpSync(path.join(scratch, APP), path.join(scratch, SCORM_APP), { recursive: true });
  fs.copyFileSync(require.resolve('scorm-again/scorm12'), path.join(scratch, SCORM_APP, 'scorm12-runtime.js'));
  fs.writeFileSync(path.join(scratch, SCORM_APP, 'learner-shim.js'), `window.API = new Scorm12API({ autocommit: false, logLevel: 5 });
API.loadFromJSON({ core: { student_id: 'k-17', student_name: 'Ama' } });`);
  const index = path.join(scratch, SCORM_APP, 'index.html');
  fs.writeFileSync(index, fs.readFileSync(index, 'utf8').replace('<head>',
    '<head><script src="scorm12-runtime.js"></script><script src="learner-shim.js"></script>'));
  fs.writeFileSync(path.join(scratch, 'learn-scorm.html'), `<!doctype html><html><head><meta charset="utf-8"><link rel="icon" href="data:,"><title>Learn</title></head>
<body><iframe id="app" sandbox="allow-scripts allow-same-origin" width="800" height="600" src="${SCORM_APP}index.html"></iframe></body></html>`);
  fs.writeFileSync(path.join(scratch, 'learn.html'), `<!doctype html><html><head><meta charset="utf-8"><link rel="icon" href="data:,"><title>Learn</title></head>
<body><iframe id="app" sandbox="allow-scripts allow-same-origin" width="800" height="600" src="${APP}index.html"></iframe></body></html>`);
});

after(() => {
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

const chrome = useChromium({ serve: () => scratch });

async function appFrame(page) {
  const frame = await waitFor('the app frame', async () => page.frame({ url: /zipcontent\/.*index\.html/ }));
  await waitFor('the menu', async () => frame.evaluate(() => !!(window.NubboShell && NubboShell.menuChoices())));
  return frame;
}

test('in Kolibri\'s sandbox the page runs from its own folder, without a service worker, and keeps the learner\'s choices', async () => {
  const context = await chrome.browser.newContext({ viewport: { width: 1024, height: 768 }, timezoneId: 'UTC' });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(chrome.server.url + 'learn.html');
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
  const outside = chrome.server.requests.filter((file) => !file.startsWith('learn') && !file.startsWith(APP));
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

test('Kolibri\'s SCORM interface in the app\'s own window gets the answers, under the learner\'s name', async () => {
  const context = await chrome.browser.newContext({ viewport: { width: 1024, height: 768 }, timezoneId: 'UTC' });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(chrome.server.url + 'learn-scorm.html');
  const frame = await appFrame(page);
  assert.equal(await frame.evaluate(() => NubboLms.learner()), 'Ama');
  await frame.evaluate(() => window.focus());
  const heard = async () => numbersAsked(await frame.evaluate(() => window.nubboTrace.slice())).length;
  await page.keyboard.press('1');
  await waitFor('the number word', async () => (await heard()) >= 1);
  const asked = numbersAsked(await frame.evaluate(() => window.nubboTrace.slice()))[0];
  for (const digit of String(asked)) await page.keyboard.press(digit);
  await waitFor('the row', () => frame.evaluate(() => NubboProgressStore.all().then((rows) => rows.length === 1)));
  const cmi = await frame.evaluate(() => JSON.parse(API.renderCMIToJSONString()).cmi);
  const interaction = cmi.interactions['0'];
  assert.equal(interaction.id, `exercise1-${asked}-1`);
  assert.equal(interaction.result, 'correct');
  assert.equal(interaction.student_response, String(asked));
  assert.equal(cmi.core.score.raw, '100');
  assert.match((await frame.evaluate(() => NubboProgressStore.all()))[0], /,Ama$/);
  assert.deepEqual(errors, []);
  await context.close();
});
