// Answers to a school's Learning Record Store, in Chromium. The store is a small one of the test's
// own on 127.0.0.1 (another address than the page, so another origin, as a school's is): it keeps
// statements by id as xAPI 1.0.3 asks (a statement sent again with the same id and
// content is no second statement), checks each with xapi-validation (npm) and refuses what fails
// with a 400 and its reason, refuses a wrong key with a 401, and can be told to refuse everything
// with a 400, to keep a batch but lose its answer, or be stopped. The test plays exercise one and
// reads the statements back by agent and verb: none from the answer given while the setting was
// off, then one valid statement for each answer, none twice after a lost answer and a resend, the
// refusals shown to the grown-up in words, and the statements that waited while the store was
// stopped kept over a reload and sent when it is back.
//
// Set by web/test.sh: NUBBO_WEB_DIR (the built page folder), CHROMIUM.
import assert from 'node:assert/strict';
import http from 'node:http';
import { createRequire } from 'node:module';
import { test } from 'node:test';

import { WAIT_MS, numbersAsked, useChromium, waitFor } from './chromium.mjs';
import { openParents } from './gate.mjs';

const require = createRequire(import.meta.url);
const validate = require('xapi-validation').default;

const KEY = 'school-key';
const SECRET = 'sé cret:1';

// ---- The test's record store -------------------------------------------------------------------

function startStore(port = 0) {
  const store = { statements: new Map(), requests: [], mode: 'ok', sockets: new Set(), port: 0 };
  const cors = {
    'Access-Control-Allow-Origin': '*',
    'Access-Control-Allow-Headers': 'Authorization, Content-Type, X-Experience-API-Version',
    'Access-Control-Allow-Methods': 'GET, POST, PUT, OPTIONS',
  };
  const reply = (response, status, body) => {
    response.writeHead(status, { ...cors, 'Content-Type': 'application/json', 'X-Experience-API-Version': '1.0.3' });
    response.end(body === undefined ? '' : JSON.stringify(body));
  };
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    if (request.method === 'OPTIONS') {
      response.writeHead(204, cors);
      response.end();
      return;
    }
    let body = '';
    request.on('data', (chunk) => { body += chunk; });
    request.on('end', () => {
      store.requests.push({ method: request.method, path: url.pathname });
      if (url.pathname !== '/xapi/statements') return reply(response, 404, { message: 'no such resource' });
      if (!request.headers['x-experience-api-version']) return reply(response, 400, { message: 'X-Experience-API-Version missing' });
      const auth = Buffer.from(String(request.headers.authorization ?? '').replace(/^Basic /, ''), 'base64').toString('utf8');
      if (auth !== `${KEY}:${SECRET}`) return reply(response, 401, { message: 'Unknown key' });
      if (request.method === 'GET') {
        const agent = JSON.parse(url.searchParams.get('agent'));
        const verb = url.searchParams.get('verb');
        const found = [...store.statements.values()].filter((s) => s.verb.id === verb &&
          s.actor.account?.homePage === agent.account.homePage && s.actor.account?.name === agent.account.name);
        return reply(response, 200, { statements: found, more: '' });
      }
      if (request.method !== 'POST') return reply(response, 405, { message: 'method' });
      if (store.mode === 'refuse') return reply(response, 400, { message: 'Statements from this device are not accepted this week' });
      let list;
      try {
        list = JSON.parse(body);
      } catch {
        return reply(response, 400, { message: 'not JSON' });
      }
      if (!Array.isArray(list)) list = [list];
      for (const statement of list) {
        const warnings = validate(statement);
        if (warnings.length) return reply(response, 400, { message: `invalid statement: ${JSON.stringify(warnings).slice(0, 200)}` });
        const kept = store.statements.get(statement.id);
        if (kept && JSON.stringify(kept.sent) !== JSON.stringify(statement)) {
          return reply(response, 409, { message: `statement ${statement.id} differs from the one kept` });
        }
      }
      for (const statement of list) {
        if (!store.statements.has(statement.id)) {
          store.statements.set(statement.id, { ...statement, sent: statement, stored: new Date().toISOString() });
        }
      }
      if (store.mode === 'lose-answer') {
        request.socket.destroy();  // kept, but the device never hears so
        return;
      }
      reply(response, 200, list.map((statement) => statement.id));
    });
  });
  server.on('connection', (socket) => {
    store.sockets.add(socket);
    socket.on('close', () => store.sockets.delete(socket));
  });
  return new Promise((resolve) => {
    server.listen(port, '127.0.0.1', () => {
      store.port = server.address().port;
      store.close = () => new Promise((done) => {
        for (const socket of store.sockets) socket.destroy();
        server.close(() => done());
      });
      resolve(store);
    });
  });
}

// ---- The page ------------------------------------------------------------------------------------

const chrome = useChromium();

const trace = (page) => page.evaluate(() => (window.nubboTrace || []).map((line) => line.replace(/^\d+ /, '')));
const rowCount = (page) => page.evaluate(() => NubboProgressStore.all().then((rows) => rows.length));

// One answer of exercise one from the menu (right or wrong), back to the menu; { asked, answer }.
async function answerOnce(page, right) {
  await waitFor('the menu', () => page.evaluate(() => !!NubboShell.menuChoices()));
  const before = numbersAsked(await trace(page)).length;
  const rows = await rowCount(page);
  await page.keyboard.press('1');
  await waitFor('the number word', async () => numbersAsked(await trace(page)).length > before);
  const asked = numbersAsked(await trace(page))[before];
  const answer = right ? String(asked) : asked >= 10 ? '99' : asked === 1 ? '2' : '1';
  for (const digit of answer) await page.keyboard.press(digit);
  await waitFor('the row', async () => (await rowCount(page)) > rows);
  // Esc is heard at the next turn, once its number word has started.
  await waitFor('the next number word', async () => numbersAsked(await trace(page)).length > before + 1);
  await page.keyboard.press('Escape');
  await waitFor('the menu again', () => page.evaluate(() => !!NubboShell.menuChoices()));
  return { asked, answer, right };
}

const status = (page) => page.evaluate(() => window.NubboXapi ? NubboXapi.status() : null);

async function closeParents(page) {
  await page.getByRole('button', { name: 'Back to the game' }).first().click();
  await page.waitForFunction(() => !document.getElementById('parents').open);
}

test('each answer is one valid statement in the school\'s store, none when off, none twice after a resend', async () => {
  let store = await startStore();
  const endpoint = `http://127.0.0.1:${store.port}/xapi/`;
  const context = await chrome.browser.newContext({ viewport: { width: 1024, height: 768 }, timezoneId: 'UTC' });
  await context.addInitScript(() => {
    if (!localStorage.getItem('nubbo123.children')) {
      localStorage.setItem('nubbo123.children', JSON.stringify({
        children: [{ name: 'Mia', animal: 'owl', range: 20, gender: 0 }], current: 'Mia', keep: 'all' }));
    }
  });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(chrome.server.url);
  await waitFor('the menu', () => page.evaluate(() => !!(window.NubboShell && NubboShell.menuChoices())));
  const answers = [];

  // Off until a grown-up sets it: nothing goes.
  await answerOnce(page, true);
  assert.equal(store.requests.length, 0);
  assert.equal(await status(page), null, 'the store\'s module loaded with the setting off');

  // Set up in the parents' area, first with a wrong key: the 401 is said in words.
  await openParents(page);
  const section = page.locator('#parents-school');
  await section.locator('#school-lrs-on').waitFor({ timeout: WAIT_MS });
  await section.locator('#school-lrs-on').check();
  await section.locator('#school-lrs-address').fill('http://school.example/xapi/');
  await section.locator('#school-lrs-key').fill('wrong');
  await section.locator('#school-lrs-secret').fill(SECRET);
  await section.getByRole('button', { name: 'Save' }).click();
  assert.equal(await section.locator('#school-lrs-note').textContent(),
    'The address must start with https:// (plain http is allowed only for a store on this device).');
  await section.locator('#school-lrs-address').fill(endpoint);
  await section.getByRole('button', { name: 'Save' }).click();
  assert.equal(await section.locator('#school-where').textContent(),
    `Answers are kept on this device and sent to the school's record store at 127.0.0.1:${store.port}. Nothing else leaves the device.`);
  await closeParents(page);
  answers.push(await answerOnce(page, false));
  await waitFor('the refusal', async () => (await status(page)).stopped);
  assert.equal((await status(page)).stopped, 'The school\'s store refused the key and secret (401: Unknown key). ' +
    'Check them with the school; the answers wait on this device.');
  assert.equal(store.statements.size, 0);

  // The right key (the secret kept): the waiting answer goes.
  await openParents(page);
  assert.match(await section.locator('#school-refused').textContent(), /refused the key and secret \(401: Unknown key\)/);
  assert.equal(await section.locator('#school-queue').textContent(), '1 answer waits to be sent.');
  await section.locator('#school-lrs-key').fill(KEY);
  await section.getByRole('button', { name: 'Save' }).click();
  await waitFor('the first statement', () => store.statements.size === 1);
  await closeParents(page);

  // A 400 with the store's reason: shown, kept, sent after "Try again".
  store.mode = 'refuse';
  answers.push(await answerOnce(page, true));
  await waitFor('the 400', async () => (await status(page)).stopped);
  await openParents(page);
  assert.equal(await section.locator('#school-refused').textContent(), 'The school\'s store refused the answers ' +
    '(400: Statements from this device are not accepted this week). They wait on this device; tell the school, then press "Try again".');
  store.mode = 'ok';
  await section.getByRole('button', { name: 'Try again' }).click();
  await waitFor('the second statement', () => store.statements.size === 2);
  await closeParents(page);

  // The store keeps a batch but its answer is lost: the page sends it again, with the same id.
  store.mode = 'lose-answer';
  const posts = () => store.requests.filter((r) => r.method === 'POST').length;
  const postsBefore = posts();
  answers.push(await answerOnce(page, true));
  await waitFor('the lost answer', async () => (await status(page)).error && posts() > postsBefore);
  assert.equal(store.statements.size, 3);
  assert.equal((await status(page)).queued, 1);
  store.mode = 'ok';
  await page.evaluate(() => window.dispatchEvent(new Event('online')));
  await waitFor('the resend taken', async () => (await status(page)).queued === 0);
  assert.ok(posts() >= postsBefore + 2, 'sent again');
  assert.equal(store.statements.size, 3, 'a statement sent twice is kept twice');

  // The store stopped: the answer waits in storage, over a reload, and goes when it is back.
  const port = store.port;
  await store.close();
  answers.push(await answerOnce(page, false));
  await waitFor('the failure', async () => (await status(page)).error);
  assert.equal((await status(page)).error, 'The school\'s store could not be reached; the answers go when it can be.');
  assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem('nubbo123.lrs.queue')).length), 1);
  await page.reload();
  await waitFor('the page again', () => page.evaluate(() => !!(window.NubboXapi && NubboShell.menuChoices())));
  const kept = store.statements;
  store = await startStore(port);
  store.statements = kept;
  await page.evaluate(() => window.dispatchEvent(new Event('online')));
  await waitFor('the waiting statement', () => store.statements.size === 4);
  await waitFor('the queue empty', async () => (await status(page))?.queued === 0);

  // Read back by agent and verb, as a school's reports do.
  const agent = JSON.stringify({ objectType: 'Agent', account: { homePage: `http://127.0.0.1:${port}`, name: 'Mia' } });
  const response = await fetch(`${endpoint}statements?agent=${encodeURIComponent(agent)}&verb=` +
      encodeURIComponent('http://adlnet.gov/expapi/verbs/answered'), {
    headers: { Authorization: 'Basic ' + Buffer.from(`${KEY}:${SECRET}`).toString('base64'), 'X-Experience-API-Version': '1.0.3' },
  });
  const { statements } = await response.json();
  assert.equal(statements.length, answers.length);
  assert.equal(new Set(statements.map((s) => s.id)).size, answers.length);
  const byTime = statements.map((s) => s.sent).sort((a, b) => a.timestamp.localeCompare(b.timestamp));
  byTime.forEach((statement, i) => {
    assert.deepEqual(validate(statement), []);
    const { asked, answer, right } = answers[i];
    assert.equal(statement.verb.id, 'http://adlnet.gov/expapi/verbs/answered');
    assert.deepEqual(statement.actor.account, { homePage: `http://127.0.0.1:${port}`, name: 'Mia' });
    assert.equal(statement.object.definition.type, 'http://adlnet.gov/expapi/activities/cmi.interaction');
    assert.equal(statement.object.definition.interactionType, 'numeric');
    assert.deepEqual(statement.object.definition.correctResponsesPattern, [String(asked)]);
    assert.equal(statement.result.success, right);
    assert.equal(statement.result.response, answer);
    assert.match(statement.result.duration, /^PT\d+(\.\d+)?S$/);
  });
  assert.deepEqual(errors, []);
  await context.close();
  await store.close();
});
