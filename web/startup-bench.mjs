// How soon the game's menu lights up, against a bare page whose inline script fills a 320 x 200
// canvas: both served from 127.0.0.1 and opened side by side in one Chromium run, alternating,
// ROUNDS times each. Times run from navigation start to the first frame with a lit canvas pixel.
//   node web/startup-bench.mjs PAGE_FOLDER [ROUNDS] [TRACE_FILE]
// Visits: first (a fresh profile: no cache, no service worker), repeat (the service worker holds
// the build and controls the page) and offline (the same, with the network switched off). The
// bare page is timed on a first visit and on a repeat visit in its own tab, and each of the
// game's visits is compared with the bare visit of the same kind (offline with the repeat one).
// With TRACE_FILE, one more first, repeat and offline visit of the game are recorded as a Chromium
// performance trace
// (with NUBBO_TRACE_JS=1 in the environment, with the script profiler's samples too).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { chromium } from 'playwright-core';


const BROWSER = process.env.CHROMIUM ?? '/usr/bin/chromium';
// No flag that changes what the page does (in particular no autoplay policy: a visitor's browser
// keeps sound suspended until a gesture, and the page starts that way).
const ARGS = ['--no-sandbox', '--disable-gpu', '--disable-background-networking',
              '--disable-component-update', '--disable-sync', '--no-first-run'];
const WAIT_MS = 20000;
const SETTLE_MS = 500;

const BARE_PAGE = `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>bare</title>
<style>html, body { margin: 0; height: 100%; background: #000; }
canvas { display: block; width: 320px; height: 240px; }</style></head>
<body><canvas id="screen" width="320" height="200"></canvas>
<script>
  var context = document.getElementById('screen').getContext('2d');
  context.fillStyle = '#2050a0';
  context.fillRect(0, 0, 320, 200);
</script></body></html>
`;

// Run in every page before its own scripts. The first draw call that leaves a lit pixel on the
// canvas #screen is noted with the frame that shows it: the animation frame it was drawn in, or,
// when drawn outside one, the next. The time is that frame's start (the animation frame's
// timestamp), on the clock that starts at navigation start.
const PROBE = () => {
  const nativeFrame = window.requestAnimationFrame.bind(window);
  let frameTime = null;  // the start of the animation frame whose callbacks run now
  window.requestAnimationFrame = (callback) => nativeFrame((time) => {
    frameTime = time;
    try {
      callback(time);
    } finally {
      frameTime = null;
    }
  });
  let lit = false;
  function check(context) {
    if (lit || !context.canvas || context.canvas.id !== 'screen') return;
    const data = context.getImageData(0, 0, context.canvas.width, context.canvas.height).data;
    for (let i = 0; i < data.length; i += 4) {
      if (data[i + 3] !== 0 && (data[i] | data[i + 1] | data[i + 2]) !== 0) {
        lit = true;
        break;
      }
    }
    if (!lit) return;
    // Told over the console, which the bench hears without running any script in the page.
    const report = (time) => console.debug(`nubbo-first-lit ${time}`);
    if (frameTime !== null) report(frameTime);
    else nativeFrame(report);
  }
  const prototype = CanvasRenderingContext2D.prototype;
  for (const name of ['putImageData', 'fillRect', 'drawImage']) {
    const draw = prototype[name];
    prototype[name] = function (...args) {
      const result = draw.apply(this, args);
      check(this);
      return result;
    };
  }
};

async function timeVisit(page, url) {
  const lit = page.waitForEvent('console', {
    predicate: (message) => message.text().startsWith('nubbo-first-lit '),
    timeout: WAIT_MS,
  });
  const [, message] = await Promise.all([page.goto(url, { waitUntil: 'commit' }), lit]);
  return Number(message.text().split(' ')[1]);
}

// The page's own marks of its start-up steps (page.js), read once the visit has been timed.
const STEPS = ['program-ready', 'files-ready', 'voice-ready', 'game-start', 'first-frame'];
// `worker`: whether the service worker must have answered the visit.
async function stepsOf(page, worker) {
  const { marks, controlled } = await page.evaluate(() => ({
    marks: Object.fromEntries(performance.getEntriesByType('mark')
      .filter((entry) => entry.name.startsWith('nubbo-'))
      .map((entry) => [entry.name.slice('nubbo-'.length), entry.startTime])),
    controlled: !!navigator.serviceWorker?.controller,
  }));
  if (controlled !== worker) throw new Error(`a visit ${worker ? 'not ' : ''}served by the service worker`);
  return marks;
}

async function waitForWorker(page) {
  await page.waitForFunction(async () => {
    const registration = await navigator.serviceWorker.getRegistration();
    return !!registration && registration.active?.state === 'activated' && !registration.installing;
  }, null, { timeout: WAIT_MS, polling: 50 });
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

async function main() {
  const [folderArgument, roundsArgument, traceFile] = process.argv.slice(2);
  const folder = folderArgument && path.resolve(folderArgument);
  if (!folder || !fs.existsSync(path.join(folder, 'index.html'))) {
    console.error('usage: node web/startup-bench.mjs PAGE_FOLDER [ROUNDS] [TRACE_FILE]');
    process.exit(2);
  }
  const rounds = Number(roundsArgument ?? 7);
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'nubbo-startup-'));
  fs.writeFileSync(path.join(scratch, 'index.html'), BARE_PAGE);
  // The servers run in a process of their own, so that the browser's traffic with this one
  // never holds up a file.
  const servers = spawn(process.execPath, ['--input-type=module', '-e', `
    import { startServer } from ${JSON.stringify(new URL('./tests/server.mjs', import.meta.url).href)};
    const game = await startServer(${JSON.stringify(folder)});
    const bare = await startServer(${JSON.stringify(scratch)});
    console.log(JSON.stringify({ game: game.url, bare: bare.url }));
  `], { stdio: ['ignore', 'pipe', 'inherit'] });
  const { game, bare } = await new Promise((resolve, reject) => {
    servers.stdout.once('data', (line) => {
      const urls = JSON.parse(line);
      resolve({ game: { url: urls.game }, bare: { url: urls.bare } });
    });
    servers.once('exit', (code) => reject(new Error(`the servers stopped (status ${code})`)));
  });
  const times = { bareFirst: [], bareRepeat: [], first: [], repeat: [], offline: [] };
  const steps = { first: [], repeat: [], offline: [] };
  const open = async (browser) => {
    const context = await browser.newContext({ viewport: { width: 1000, height: 700 } });
    await context.addInitScript(PROBE);
    return { context, page: await context.newPage() };
  };
  try {
    for (let round = 0; round < rounds; round++) {
      // A browser of its own for every round, as a visitor's first visit of the day finds it: the
      // game's first sound context then pays for starting the browser's audio service. Its
      // first page (blank) has started the browser's own processes before either is timed.
      const browser = await chromium.launch({ executablePath: BROWSER, headless: true, args: ARGS });
      try {
        await (await browser.newPage()).goto('data:text/html,<title>warm-up</title>');
        const visits = [async () => {
          const { context, page } = await open(browser);
          times.bareFirst.push(await timeVisit(page, bare.url));
          times.bareRepeat.push(await timeVisit(page, bare.url));
          await context.close();
        }, async () => {
          const { context, page } = await open(browser);
          times.first.push(await timeVisit(page, game.url));
          steps.first.push(await stepsOf(page, false));
          await waitForWorker(page);
          // A visitor comes back later; just after activating, Chromium may still send a
          // navigation past the new worker.
          await page.waitForTimeout(SETTLE_MS);
          times.repeat.push(await timeVisit(page, game.url));
          steps.repeat.push(await stepsOf(page, true));
          await context.setOffline(true);
          times.offline.push(await timeVisit(page, game.url));
          steps.offline.push(await stepsOf(page, true));
          await context.close();
        }];
        // Which goes first alternates, so neither always finds the browser fresher.
        if (round % 2) visits.reverse();
        for (const visit of visits) await visit();
      } finally {
        await browser.close();
      }
    }
    if (traceFile) {
      // A fresh browser, warmed up the same way, for one traced first visit.
      const browser = await chromium.launch({ executablePath: BROWSER, headless: true, args: ARGS });
      try {
        await (await browser.newPage()).goto('data:text/html,<title>warm-up</title>');
        const { context, page } = await open(browser);
        await browser.startTracing(page, { path: traceFile, screenshots: false,
          categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'v8.execute',
                       'blink.user_timing', 'loading',
                       ...(process.env.NUBBO_TRACE_JS ? ['disabled-by-default-v8.cpu_profiler'] : [])] });
        await timeVisit(page, game.url);
        await waitForWorker(page);
        await page.waitForTimeout(SETTLE_MS);
        await timeVisit(page, game.url);
        await context.setOffline(true);
        await timeVisit(page, game.url);
        await page.waitForTimeout(300);
        await browser.stopTracing();
      } finally {
        await browser.close();
      }
    }
  } finally {
    servers.kill();
    fs.rmSync(scratch, { recursive: true, force: true });
  }

  const round = (ms) => ms.toFixed(0).padStart(5);
  const all = (list) => list.map((ms) => ms.toFixed(0)).join(' ');
  console.log(`From navigation start to the first lit canvas frame, ms (median of ${rounds}; all runs):`);
  console.log(`  bare page, first visit   ${round(median(times.bareFirst))}   (${all(times.bareFirst)})`);
  console.log(`  bare page, repeat visit  ${round(median(times.bareRepeat))}   (${all(times.bareRepeat)})`);
  const rows = [['first', 'bareFirst', 2.0], ['repeat', 'bareRepeat', 1.5], ['offline', 'bareRepeat', 1.5]];
  for (const [visit, against, goal] of rows) {
    const ratio = median(times[visit]) / median(times[against]);
    console.log(`  game, ${`${visit} visit`.padEnd(17)} ${round(median(times[visit]))}   ${ratio.toFixed(2)}x the bare ` +
        `page (goal <= ${goal.toFixed(1)}x)   (${all(times[visit])})`);
  }
  console.log('The game\'s start-up steps, ms from navigation start (medians):');
  for (const visit of ['first', 'repeat', 'offline']) {
    console.log(`  ${visit.padEnd(8)} ${STEPS.map((step) => {
      const values = steps[visit].map((marks) => marks[step]).filter((value) => value !== undefined);
      return `${step} ${values.length ? median(values).toFixed(0) : '-'}`;
    }).join(', ')}`);
  }
  if (traceFile) console.log(`The performance trace of a first, a repeat and an offline visit: ${traceFile}`);
}

await main();
