// The page checks in WebKit, the engine of every browser on iPad and iPhone: Debian's
// WebKitWebDriver drives WebKitGTK's MiniBrowser over WebDriver (plain HTTP and JSON), on a
// virtual X display of its own (xvfb-run), or on DISPLAY when there is no xvfb-run.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { pageChecks, pageServer } from './engines.mjs';
import { askedDigits } from './gate.mjs';
import { CATS_SHOWN, numberWord, watchHomeScript } from './house.mjs';
import { READ_CANVAS, waitForScreen } from './screens.mjs';

const DRIVER = process.env.WEBKIT_WEBDRIVER ?? '/usr/bin/WebKitWebDriver';

function findMiniBrowser() {
  for (const lib of ['/usr/lib', '/usr/libexec']) {
    if (!fs.existsSync(lib)) continue;
    for (const triplet of ['', ...fs.readdirSync(lib)]) {
      for (const version of ['webkit2gtk-4.1', 'webkit2gtk-4.0', 'webkitgtk-6.0']) {
        const candidate = `${lib}/${triplet ? triplet + '/' : ''}${version}/MiniBrowser`;
        if (fs.existsSync(candidate)) return candidate;
      }
    }
  }
  return null;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

function onPath(command) {
  return (process.env.PATH ?? '').split(':').some((dir) => dir && fs.existsSync(`${dir}/${command}`));
}

let driver = null;
let base = '';
let session = null;

async function call(method, route, body) {
  const response = await fetch(base + route, {
    method,
    headers: { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const reply = await response.json();
  if (reply.value && reply.value.error) {
    throw new Error(`WebDriver ${route}: ${reply.value.error}: ${reply.value.message}`);
  }
  return reply.value;
}

const webkit = {
  name: 'WebKit',

  async start() {
    if (!fs.existsSync(DRIVER)) return 'WebKitWebDriver is not installed (apt-get install webkit2gtk-driver)';
    const browser = findMiniBrowser();
    if (!browser) return 'MiniBrowser is not installed (apt-get install webkit2gtk-driver)';
    const useXvfb = onPath('xvfb-run');
    if (!useXvfb && !process.env.DISPLAY) return 'no X display and no xvfb-run (apt-get install xvfb xauth)';
    const port = await freePort();
    base = `http://127.0.0.1:${port}`;
    const command = useXvfb
      ? ['xvfb-run', ['-a', '-s', '-screen 0 1280x800x24', DRIVER, `--port=${port}`]]
      : [DRIVER, [`--port=${port}`]];
    let log = '';
    driver = spawn(command[0], command[1], { detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
    driver.stdout.on('data', (data) => { log += data; });
    driver.stderr.on('data', (data) => { log += data; });
    const deadline = Date.now() + 20000;
    while (Date.now() < deadline && driver.exitCode === null) {
      try {
        const status = await call('GET', '/status');
        if (status && status.ready) break;
      } catch (error) {
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
    }
    try {
      session = (await call('POST', '/session', {
        capabilities: {
          alwaysMatch: {
            browserName: 'MiniBrowser',
            'webkitgtk:browserOptions': { binary: browser, args: ['--automation'] },
          },
        },
      })).sessionId;
    } catch (error) {
      const firstLine = (log.trim().split('\n')[0] ?? '').slice(0, 200);
      return `WebKitWebDriver started no browser (${error.message.split('\n')[0]}${firstLine ? '; ' + firstLine : ''})`;
    }
    await call('POST', `/session/${session}/window/rect`, { width: 1000, height: 700 });
    return null;
  },

  async open(url) {
    await call('POST', `/session/${session}/url`, { url });
  },

  async evaluate(expression) {
    const result = await call('POST', `/session/${session}/execute/async`, {
      script: `const done = arguments[arguments.length - 1];
        Promise.resolve().then(() => (${expression})).then(
          (value) => done({ value: value === undefined ? null : value }),
          (error) => done({ error: String(error) }));`,
      args: [],
    });
    if (result.error) throw new Error(`in WebKit: ${result.error}`);
    return result.value;
  },

  async press(key) {
    await call('POST', `/session/${session}/actions`, {
      actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }] }],
    });
  },

  // A press of the primary pointer at (x, y) in the page's viewport, held `ms`.
  async pointer(x, y, ms = 0) {
    await call('POST', `/session/${session}/actions`, {
      actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
        { type: 'pointerMove', x: Math.round(x), y: Math.round(y), origin: 'viewport' },
        { type: 'pointerDown', button: 0 }, { type: 'pause', duration: ms }, { type: 'pointerUp', button: 0 }] }],
    });
  },

  async stop() {
    if (session) {
      await call('DELETE', `/session/${session}`).catch(() => {});
      session = null;
    }
    if (driver && driver.exitCode === null) {
      try {
        process.kill(-driver.pid, 'SIGTERM');  // xvfb-run, its X server and the driver
      } catch (error) {
        // already gone
      }
    }
    driver = null;
  },
};

pageChecks(webkit);

// The checks of a tablet that WebDriver can make here (no touch screen): the layout, the menu's
// pictures pressed, the game starting again after its end, the remembered choices, the gate.
test('WebKit: the layout, the menu\'s pictures, the game again after its end, the remembered choices and the parents\' gate', async (t) => {
  if (!session) return t.skip('WebKit is not available');
  const url = pageServer().url;
  const screen = (name) => waitForScreen(() => webkit.evaluate(READ_CANVAS), name, 30000);
  const trace = () => webkit.evaluate('window.nubboTrace.map((line) => line.replace(/^\\d+ /, ""))');
  const waitFor = async (what, check) => {
    const deadline = Date.now() + 30000;
    while (Date.now() < deadline) {
      if (await check()) return;
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    assert.fail(`timed out waiting for ${what}`);
  };
  await webkit.open(url + '?time=1000');
  assert.equal(await screen('menu.png'), null);
  const m = await webkit.evaluate(`(() => {
    const box = (e) => { const r = e.getBoundingClientRect(); return { x: r.left, y: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height }; };
    const stage = document.getElementById('stage');
    return { canvas: box(document.getElementById('screen')), stage: [stage.clientWidth, stage.clientHeight],
             view: [innerWidth, innerHeight],
             controls: Array.from(document.querySelectorAll('#tools button, #keypad button')).filter((b) => b.offsetParent !== null).map(box) };
  })()`);
  const { canvas } = m;
  assert.ok(Math.abs(canvas.width * 3 - canvas.height * 4) <= 4, JSON.stringify(canvas));
  assert.ok(Math.abs(canvas.width - m.stage[0]) <= 1 || Math.abs(canvas.height - m.stage[1]) <= 1, JSON.stringify(m));
  assert.ok(m.controls.length >= 2);
  for (const c of m.controls) {
    assert.ok(c.x >= 0 && c.y >= 0 && c.right <= m.view[0] + 0.5 && c.bottom <= m.view[1] + 0.5, JSON.stringify(c));
    assert.ok(!(c.x < canvas.right && c.right > canvas.x && c.y < canvas.bottom && c.bottom > canvas.y), 'a control over the picture');
    assert.ok(c.width >= 44 && c.height >= 44, JSON.stringify(c));
  }
  const at = (x, y) => [canvas.x + (x + 0.5) * canvas.width / 320, canvas.y + (y + 0.5) * canvas.height / 200];
  await webkit.pointer(...at(192, 88));
  assert.equal(await screen('menu-down.png'), null);
  await webkit.pointer(...at(159, 90));
  assert.equal(await screen('menu-down-right.png'), null);
  await webkit.pointer(...at(88, 140));
  // Each question empties the keyboard before its prompt: keys count from the prompt on.
  await waitFor('exercise one\'s prompt', async () => (await trace()).includes('play 20'));
  // Esc Esc: to the menu, then the end; the game starts again with the choices kept.
  await webkit.press('\uE00C');
  await webkit.press('\uE00C');
  await waitFor('the end', async () => (await trace()).includes('exit 0'));
  assert.equal(await screen('menu-down-right.png'), null);
  await webkit.open(url + '?time=1000');
  assert.equal(await screen('menu-down-right.png'), null);

  // The gate: a click opens nothing; a 4-second press asks three number words and opens nothing
  // more; the words typed as digits open the parents' area.
  const gate = await webkit.evaluate(`(() => { const r = document.getElementById('gate').getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()`);
  await webkit.pointer(...gate, 50);
  await waitFor('the hint', async () => /Hold for 2 seconds/.test(await webkit.evaluate("document.getElementById('gate').textContent")));
  assert.equal(await webkit.evaluate("document.getElementById('parents').open"), false);
  await webkit.pointer(...gate, 4000);
  await waitFor('the gate\'s question', () => webkit.evaluate("!!document.getElementById('parents-gate') && document.getElementById('parents-gate').open"));
  await new Promise((resolve) => setTimeout(resolve, 800));
  assert.equal(await webkit.evaluate("document.getElementById('parents').open"), false);
  const digits = askedDigits(await webkit.evaluate("document.getElementById('parents-gate-words').textContent"));
  for (const digit of digits) await webkit.press(digit);
  await waitFor('the parents\' area', () => webkit.evaluate("document.getElementById('parents').open"));
  assert.ok(await webkit.evaluate("!!document.getElementById('parents-record')"));
  await webkit.evaluate("document.getElementById('parents').close()");
  // Back to the game's own start for the next visit.
  await webkit.press('\uE013');
  await webkit.press('\uE012');
  assert.equal(await screen('menu.png'), null);
});

// The house, with the keypad shown from the parents' setting (WebDriver has no touch screen here):
// tapped 0.3 s and 1.2 s after a right answer in exercises one and three, the menu within 0.5 s,
// and a second tap at the menu does nothing.
test('WebKit: the house tapped after a right answer in exercises one and three brings the menu within 0.5 s, once', async (t) => {
  if (!session) return t.skip('WebKit is not available');
  const url = pageServer().url;
  const screen = (name) => waitForScreen(() => webkit.evaluate(READ_CANVAS), name, 30000);
  const trace = () => webkit.evaluate('window.nubboTrace.map((line) => line.replace(/^\\d+ /, ""))');
  const waitFor = async (what, check) => {
    const deadline = Date.now() + 30000;
    while (Date.now() < deadline) {
      const result = await check();
      if (result) return result;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    assert.fail(`timed out waiting for ${what}`);
  };
  await webkit.open(url + '?time=1000');
  await webkit.evaluate("localStorage.setItem('nubbo123.keypad', 'shown')");
  await webkit.open(url + '?time=1000');
  assert.equal(await screen('menu.png'), null);
  await webkit.evaluate(watchHomeScript());
  const house = await webkit.evaluate(`(() => { const r = document.querySelector('#keypad [data-home]').getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()`);
  try {
    for (const [exercise, key] of [[1, '1'], [3, '3']]) {
      for (const after of [300, 1200]) {
        const what = `exercise ${exercise}, ${after} ms after the answer`;
        const from = (await trace()).length;
        await webkit.press(key);
        let answer;
        if (exercise === 1) {
          const list = await waitFor('the number word', async () => {
            const events = await trace();
            return numberWord(events, from) !== null && events.lastIndexOf('idle') > events.indexOf('play 20', from) ? events : null;
          });
          answer = numberWord(list, from);
        } else {
          await waitFor('the prompt to end', async () => {
            const events = await trace();
            return events.indexOf('idle', events.indexOf('play 27', from)) > 0;
          });
          answer = await webkit.evaluate(CATS_SHOWN);
        }
        assert.ok(answer >= 1 && answer <= 20, `${what}: the answer ${answer}`);
        for (const digit of String(answer)) await webkit.press(digit);
        const answeredAt = Date.now();
        await waitFor('the praise', async () => (await trace()).indexOf('play 21', from) > 0);
        await new Promise((resolve) => setTimeout(resolve, Math.max(0, after - (Date.now() - answeredAt))));
        const tapped = (await trace()).length;
        await webkit.pointer(...house);
        const ms = await waitFor('the menu', () => webkit.evaluate('window.homeWatch.ms'));
        assert.ok(ms <= 500, `${what}: the menu came ${Math.round(ms)} ms after the tap`);
        assert.equal(await screen('menu.png'), null);
        await webkit.pointer(...house);
        await new Promise((resolve) => setTimeout(resolve, 400));
        const list = (await trace()).slice(tapped);
        assert.deepEqual(list.filter((event) => event.startsWith('key ') || event.startsWith('exit')), ['key 27'], what);
      }
    }
  } finally {
    await webkit.evaluate("localStorage.removeItem('nubbo123.keypad')");
  }
});
