// What the page tests in Chromium share: where the built page and the browser are, one headless
// Chromium (and the test server) for a file's tests, a wait on a check of the page's own state,
// and what the game's trace says it asked.
// Set by web/test.sh: NUBBO_WEB_DIR (the built page), NUBBO_WEB_URL (the served page), CHROMIUM.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';

import { chromium } from 'playwright-core';

import { CHROMIUM_ARGS } from './screens.mjs';
import { startServer } from './server.mjs';

export const ROOT = fileURLToPath(new URL('../..', import.meta.url));
export const PAGE_DIR = process.env.NUBBO_WEB_DIR ?? path.join(ROOT, 'out/web');
export const PAGE_URL = process.env.NUBBO_WEB_URL ?? 'http://127.0.0.1:8123/';
export const BROWSER = process.env.CHROMIUM ?? '/usr/bin/chromium';
export const WAIT_MS = 30000;

// Registers the hooks that start the test server on `serve` (a folder, a function giving one
// when the hooks run, so after the file's own earlier before(); or null for no server) and launch
// Chromium, and close both after the file's tests. The getters give them inside a test.
export function useChromium({ serve = PAGE_DIR } = {}) {
  let browser;
  let server;
  before(async () => {
    if (serve) server = await startServer(typeof serve === 'function' ? serve() : serve);
    browser = await chromium.launch({ executablePath: BROWSER, headless: true, args: CHROMIUM_ARGS });
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });
  return {
    get browser() { return browser; },
    get server() { return server; },
  };
}

// Polls `check` until it gives something true, and gives that; fails naming `what` after `ms`.
export async function waitFor(what, check, ms = WAIT_MS) {
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    const result = await check();
    if (result) return result;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  assert.fail(`timed out waiting for ${what}`);
}

// Exercise one's number words, in the order the turns ask them, from the game's trace lines.
export function numbersAsked(lines) {
  const numbers = [];
  let afterPrompt = false;
  for (const line of lines) {
    const play = /play (\d+)$/.exec(line);
    if (!play) continue;
    const clip = Number(play[1]);
    if (clip === 20) afterPrompt = true;
    else if (afterPrompt && clip < 20) numbers.push(clip + 1);
    if (clip !== 20) afterPrompt = false;
  }
  return numbers;
}
