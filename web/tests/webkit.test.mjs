// The page checks in WebKit, the engine of every browser on iPad and iPhone: Debian's
// WebKitWebDriver drives WebKitGTK's MiniBrowser over WebDriver (plain HTTP and JSON), on a
// virtual X display of its own (xvfb-run), or on DISPLAY when there is no xvfb-run.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';

import { pageChecks } from './engines.mjs';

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
