// How busy the page keeps the browser's main thread while the game waits: at the menu, and in
// exercise one once the number has been said and the answer field waits. Each build and a blank
// page are measured in turn in one Chromium run (Chromium's own count of the main thread's task
// time over SECONDS, 10 unless told), and each figure is printed as a share of one core and as a
// ratio to the blank page.
//   node web/bench/idle-bench.mjs [--seconds N] [--cpu-slowdown N] PAGE_FOLDER [OTHER_BUILD...]
import path from 'node:path';
import fs from 'node:fs';
import os from 'node:os';

import { chromium } from 'playwright-core';

import { startServer } from '../tests/server.mjs';

const BROWSER = process.env.CHROMIUM ?? '/usr/bin/chromium';
const ARGS = ['--no-sandbox', '--disable-gpu', '--disable-background-networking',
              '--disable-component-update', '--disable-sync', '--no-first-run'];
const WAIT_MS = 30000;
const BLANK_PAGE = '<!doctype html><html lang="en"><head><meta charset="utf-8"><title>blank</title></head>' +
    '<body style="background:#000"></body></html>\n';
// The share of a core the waiting game may keep busy.
const GOAL_PERCENT = 2;

function usage() {
  console.error('usage: node web/bench/idle-bench.mjs [--seconds N] [--cpu-slowdown N] [--scan WORDS] PAGE_FOLDER [OTHER_BUILD...]');
  process.exit(2);
}

function parseArguments(args) {
  // --scan WORDS: with switch access on, its settings as the page keeps them ("mode=one speed=2").
  const options = { seconds: 10, slowdown: 1, scan: '', folders: [] };
  for (let i = 0; i < args.length; i++) {
    if (args[i] === '--seconds') options.seconds = Number(args[++i]);
    else if (args[i] === '--cpu-slowdown') options.slowdown = Number(args[++i]);
    else if (args[i] === '--scan') options.scan = args[++i] ?? '';
    else options.folders.push(path.resolve(args[i]));
  }
  if (!(options.seconds > 0) || !(options.slowdown >= 1) || options.folders.length === 0) usage();
  for (const folder of options.folders) {
    if (!fs.existsSync(path.join(folder, 'index.html'))) usage();
  }
  return options;
}

// The main thread's busy share of one core, in per cent, over `seconds` from now.
async function busyPercent(session, page, seconds) {
  const taskSeconds = async () => {
    const { metrics } = await session.send('Performance.getMetrics');
    return metrics.find((metric) => metric.name === 'TaskDuration').value;
  };
  const start = await taskSeconds();
  const wallStart = Date.now();
  await page.waitForTimeout(seconds * 1000);
  const busy = (await taskSeconds()) - start;
  return 100 * busy / ((Date.now() - wallStart) / 1000);
}

async function openPage(browser, url, slowdown, scan = '') {
  const context = await browser.newContext({ viewport: { width: 1024, height: 768 } });
  const page = await context.newPage();
  if (scan) await page.addInitScript((words) => localStorage.setItem('nubbo123.scan', words), scan);
  const session = await context.newCDPSession(page);
  await session.send('Performance.enable');
  if (slowdown > 1) await session.send('Emulation.setCPUThrottlingRate', { rate: slowdown });
  await page.goto(url);
  return { context, page, session };
}

// Waits until the trace's events ("play 20", "idle", ...) satisfy `done`.
async function waitForTrace(page, what, done) {
  const deadline = Date.now() + WAIT_MS;
  let events = [];
  while (Date.now() < deadline) {
    events = (await page.evaluate(() => window.nubboTrace.slice())).map((line) => line.replace(/^\d+ /, ''));
    if (done(events)) return;
    await page.waitForTimeout(100);
  }
  throw new Error(`timed out waiting for ${what}; the game's trace: ${events.join(', ')}`);
}

// { menu, answer }: the busy shares while the menu waits and while exercise one's answer field does.
async function measureGame(browser, url, options) {
  const { context, page, session } = await openPage(browser, url, options.slowdown, options.scan);
  try {
    await page.waitForFunction(() => performance.getEntriesByName('nubbo-first-frame').length > 0,
      null, { timeout: WAIT_MS });
    await page.waitForTimeout(2000);  // the start's own work (the audio context, the worker) is done
    const menu = await busyPercent(session, page, options.seconds);
    const from = (await page.evaluate(() => window.nubboTrace.length));
    await page.keyboard.press('1');
    // The prompt (clip 20), the number's word, then silence: the field waits for the answer.
    await waitForTrace(page, 'the answer field', (events) => {
      const prompt = events.indexOf('play 20', from);
      if (prompt < 0) return false;
      const word = events.findIndex((event, i) => i > prompt && /^play \d+$/.test(event));
      return word > 0 && events.indexOf('idle', word + 1) > word;
    });
    await page.waitForTimeout(1000);
    const answer = await busyPercent(session, page, options.seconds);
    return { menu, answer };
  } finally {
    await context.close();
  }
}

async function measureBlank(browser, url, options) {
  const { context, page, session } = await openPage(browser, url, options.slowdown);
  try {
    await page.waitForTimeout(2000);
    return await busyPercent(session, page, options.seconds);
  } finally {
    await context.close();
  }
}

async function main() {
  const options = parseArguments(process.argv.slice(2));
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'nubbo-idle-'));
  fs.writeFileSync(path.join(scratch, 'index.html'), BLANK_PAGE);
  const servers = [await startServer(scratch, { policy: false })];
  // An older build may predate the page's security policy: the others get the same headers with
  // a policy that lets inline scripts run.
  for (const [i, folder] of options.folders.entries()) {
    servers.push(await startServer(folder, { policy: i === 0 ? true : "default-src 'self' 'unsafe-inline' 'unsafe-eval' data: blob:" }));
  }
  const browser = await chromium.launch({ executablePath: BROWSER, headless: true, args: ARGS });
  let blank;
  const games = [];
  try {
    blank = await measureBlank(browser, servers[0].url, options);
    for (let i = 0; i < options.folders.length; i++) games.push(await measureGame(browser, servers[i + 1].url, options));
  } finally {
    await browser.close();
    for (const server of servers) await server.close();
    fs.rmSync(scratch, { recursive: true, force: true });
  }
  const slowed = (options.slowdown > 1 ? `, CPU slowed ${options.slowdown}x` : '') +
      (options.scan ? `, switch access "${options.scan}"` : '');
  console.log(`The main thread's busy time while the game waits, % of one core over ${options.seconds} s${slowed}:`);
  console.log(`  blank page                     ${blank.toFixed(2).padStart(6)} %`);
  options.folders.forEach((folder, i) => {
    const name = i === 0 ? 'game' : path.basename(folder);
    for (const [what, value] of [['menu waits', games[i].menu], ['answer field waits', games[i].answer]]) {
      const verdict = i === 0 ? `  (goal <= ${GOAL_PERCENT} %)` : '';
      console.log(`  ${`${name}, ${what}`.padEnd(30)} ${value.toFixed(2).padStart(6)} %  ` +
          `${(value / blank).toFixed(1).padStart(5)}x the blank page${verdict}`);
    }
  });
}

await main();
