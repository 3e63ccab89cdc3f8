// How soon the game's menu lights up, against the floor: the smallest Emscripten program that
// fetches the same two data files and fills the 320 x 200 canvas from main (web/bench/startup-bench.sh
// builds it with the game's optimisation). Measured as a family meets the page: each visit in a new
// tab of a browser that is already running (and has run both pages once, untimed), from
// navigation start to the first frame with a lit canvas pixel, medians of ROUNDS (9 unless told),
// the pages taking turns round by round.
//   node web/bench/startup-bench.mjs --floor FLOOR_FOLDER [--rounds N] [--trace FILE] PAGE_FOLDER [OTHER_BUILD...]
// Visits, each round in a new browser profile (a new context: no cache, no service worker):
// first (a new tab), repeat (another new tab: the game's service worker, installed, answers it;
// the floor's files come from the HTTP cache) and offline (another new tab, the network switched
// off; the game only). Every page is served from 127.0.0.1 as docs/web.md asks a host to serve it
// (Cache-Control: no-cache, with an ETag to revalidate by), each by a server process of its own at
// an address of its own. Each of the game's visits is compared with the floor's visit of the same
// kind (offline with the floor's repeat visit). The machine's load average is printed beside the
// figures: compare only figures of one run.
// OTHER_BUILD folders (an older build, say) are timed in the same rounds, for a before and after.
// With --trace, one more first, repeat and offline visit of PAGE_FOLDER are recorded as a Chromium
// performance trace (with NUBBO_TRACE_JS=1 in the environment, with the script profiler's samples).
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
// For older builds, which put their scripts and style inside index.html.
const LENIENT_POLICY = "default-src 'self' 'unsafe-inline' 'unsafe-eval' data: blob:";
const SETTLE_MS = 500;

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

// A visit in a new tab of `context` (the tab before it closed first): { ms, page }.
async function timeVisitInNewTab(context, previous, url) {
  await previous?.close();
  const page = await context.newPage();
  return { ms: await timeVisit(page, url), page };
}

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

function usage() {
  console.error('usage: node web/bench/startup-bench.mjs --floor FLOOR_FOLDER [--rounds N] [--trace FILE] PAGE_FOLDER [OTHER_BUILD...]');
  process.exit(2);
}

function parseArguments(args) {
  const options = { rounds: 9, trace: null, floor: null, folders: [] };
  for (let i = 0; i < args.length; i++) {
    if (args[i] === '--rounds') options.rounds = Number(args[++i]);
    else if (args[i] === '--floor') options.floor = path.resolve(args[++i] ?? '');
    else if (args[i] === '--trace') options.trace = args[++i];
    else options.folders.push(path.resolve(args[i]));
  }
  if (!(options.rounds >= 1) || options.folders.length === 0 || options.trace === undefined) usage();
  for (const folder of [options.floor ?? '', ...options.folders]) {
    if (!fs.existsSync(path.join(folder, 'index.html'))) usage();
  }
  return options;
}

// Serves the floor page and every build, each on a port (an origin) of its own, from a process of
// its own, so that the browser's traffic with this one never holds up a file. With an ETag, as a
// static host sends one: without it a repeat visit would fetch every file again.
async function startServers(folders, floorFolder) {
  const servers = spawn(process.execPath, ['--input-type=module', '-e', `
    import { startServer } from ${JSON.stringify(new URL('../tests/server.mjs', import.meta.url).href)};
    const folders = ${JSON.stringify([floorFolder, ...folders])};
    const urls = [];
    // An older build may predate the page's security policy: the others get the same headers
    // with a policy that lets inline scripts run.
    for (const [i, folder] of folders.entries()) {
      urls.push((await startServer(folder, { validators: true,
          policy: i <= 1 ? true : ${JSON.stringify(LENIENT_POLICY)} })).url);
    }
    console.log(JSON.stringify(urls));
  `], { stdio: ['ignore', 'pipe', 'inherit'] });
  const urls = await new Promise((resolve, reject) => {
    servers.stdout.once('data', (line) => resolve(JSON.parse(line)));
    servers.once('exit', (code) => reject(new Error(`the servers stopped (status ${code})`)));
  });
  return { process: servers, floor: urls[0], builds: urls.slice(1) };
}

// A new profile (no cache, no service worker) and a new tab in it.
async function openContext(browser) {
  const context = await browser.newContext({ viewport: { width: 1000, height: 700 } });
  await context.addInitScript(PROBE);
  return { context, page: await context.newPage() };
}

// The browser a family has open: started once, with a tab of its own open all along. Before any
// visit is timed, each page is visited once (first, repeat and offline) in a profile of its own, so
// that the browser's own services (the network's, the audio's, the GPU's) have started.
async function warmBrowser(servers) {
  const browser = await chromium.launch({ executablePath: BROWSER, headless: true, args: ARGS });
  await (await browser.newPage()).goto('data:text/html,<title>warm-up</title>');
  await floorVisits(browser, servers.floor);
  for (const url of servers.builds) await gameVisits(browser, url);
  return browser;
}

async function gameVisits(browser, url) {
  const { context, page } = await openContext(browser);
  try {
    const first = { ms: await timeVisit(page, url), steps: await stepsOf(page, false) };
    await waitForWorker(page);
    // A visitor comes back later; just after activating, Chromium may still send a navigation
    // past the new worker.
    await page.waitForTimeout(SETTLE_MS);
    const again = await timeVisitInNewTab(context, page, url);
    const repeat = { ms: again.ms, steps: await stepsOf(again.page, true) };
    await context.setOffline(true);
    const away = await timeVisitInNewTab(context, again.page, url);
    const offline = { ms: away.ms, steps: await stepsOf(away.page, true) };
    return { first, repeat, offline };
  } finally {
    await context.close();
  }
}

async function floorVisits(browser, url) {
  const { context, page } = await openContext(browser);
  try {
    const first = await timeVisit(page, url);
    await page.waitForTimeout(SETTLE_MS);
    return { first, repeat: (await timeVisitInNewTab(context, page, url)).ms };
  } finally {
    await context.close();
  }
}

function load() {
  return os.loadavg().map((value) => value.toFixed(1)).join(' ');
}

async function main() {
  const options = parseArguments(process.argv.slice(2));
  const servers = await startServers(options.folders, options.floor);
  const floor = { first: [], repeat: [] };
  const builds = options.folders.map(() => ({ first: [], repeat: [], offline: [] }));
  const loadBefore = load();
  let loadAfter;
  try {
    const browser = await warmBrowser(servers);
    try {
      for (let round = 0; round < options.rounds; round++) {
        const visits = [async () => {
          const times = await floorVisits(browser, servers.floor);
          floor.first.push(times.first);
          floor.repeat.push(times.repeat);
        }, ...servers.builds.map((url, i) => async () => {
          const times = await gameVisits(browser, url);
          for (const visit of ['first', 'repeat', 'offline']) builds[i][visit].push(times[visit]);
        })];
        // Who goes first turns round by round, so that none always runs at a quieter moment.
        for (let i = 0; i < visits.length; i++) await visits[(round + i) % visits.length]();
      }
      loadAfter = load();
      if (options.trace) {
        await browser.startTracing(undefined, { path: options.trace, screenshots: false,
          categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'v8.execute',
                       'blink.user_timing', 'loading',
                       ...(process.env.NUBBO_TRACE_JS ? ['disabled-by-default-v8.cpu_profiler'] : [])] });
        await gameVisits(browser, servers.builds[0]);
        await browser.stopTracing();
      }
    } finally {
      await browser.close();
    }
  } finally {
    servers.process.kill();
  }

  const ms = (value) => value.toFixed(0).padStart(5);
  const all = (list) => list.map((value) => value.toFixed(0)).join(' ');
  console.log(`From navigation start to the first lit canvas frame, each visit in a new tab of a warm Chromium, ms`);
  console.log(`(median of ${options.rounds}; all runs); load average (1, 5, 15 min) ${loadBefore} before, ${loadAfter} after.`);
  console.log('The floor: the smallest Emscripten program fetching the same two data files and filling the canvas;');
  console.log('every page served from 127.0.0.1 with Cache-Control: no-cache and an ETag; each visit in a new profile\'s tabs:');
  console.log(`  floor, first visit         ${ms(median(floor.first))}          (${all(floor.first)})`);
  console.log(`  floor, repeat visit        ${ms(median(floor.repeat))}          (${all(floor.repeat)})`);
  const rows = [['first', 'first', 1.5], ['repeat', 'repeat', 1.5], ['offline', 'repeat', 1.5]];
  options.folders.forEach((folder, i) => {
    const name = i === 0 ? 'game' : `${path.basename(folder)}`;
    for (const [visit, against, goal] of rows) {
      const times = builds[i][visit].map((entry) => entry.ms);
      const ratio = median(times) / median(floor[against]);
      const verdict = i === 0 ? `  (goal <= ${goal.toFixed(1)}x)` : '';
      console.log(`  ${`${name}, ${visit} visit`.padEnd(25)} ${ms(median(times))}  ${ratio.toFixed(2)}x${verdict}` +
          `   (${all(times)})`);
    }
  });
  console.log('The game\'s start-up steps, ms from navigation start (medians; platform/web/page.js marks them):');
  options.folders.forEach((folder, i) => {
    const name = i === 0 ? 'game' : path.basename(folder);
    for (const visit of ['first', 'repeat', 'offline']) {
      console.log(`  ${`${name}, ${visit}`.padEnd(16)} ${STEPS.map((step) => {
        const values = builds[i][visit].map((entry) => entry.steps[step]).filter((value) => value !== undefined);
        return `${step} ${values.length ? median(values).toFixed(0) : '-'}`;
      }).join(', ')}`);
    }
  });
  if (options.trace) console.log(`A first, a repeat and an offline visit of the game, traced: ${options.trace}`);
}

await main();
