// The page's reading of the record, which is the game's own (web/family.cpp over progress/): the
// built page in Chromium with its progress-view.js loaded, called from a test in Node.
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { chromium } from 'playwright-core';

import { CHROMIUM_ARGS } from './screens.mjs';
import { startServer } from './server.mjs';

const ROOT = fileURLToPath(new URL('../..', import.meta.url));
const PAGE_DIR = process.env.NUBBO_WEB_DIR ?? path.join(ROOT, 'out/web');
const BROWSER = process.env.CHROMIUM ?? '/usr/bin/chromium';
const WAIT_MS = 30000;

// { parse(lines, now, child), savedLines(lines, child), close() }: NubboProgressView's, in the page
// (`child` left out: every child's).
export async function openView() {
  const server = await startServer(PAGE_DIR);
  const browser = await chromium.launch({ executablePath: BROWSER, headless: true, args: CHROMIUM_ARGS });
  try {
    const page = await browser.newPage();
    await page.goto(server.url);
    await page.waitForFunction(() => window.Module && Module.calledRun && window.NubboShell, null, { timeout: WAIT_MS });
    await page.evaluate(() => NubboShell.loadScript('progress-view.js'));
    return {
      parse: (lines, now, child) => page.evaluate(([l, n, c]) => NubboProgressView.parse(l, n, c === null ? undefined : c),
                                                  [lines, now, child ?? null]),
      savedLines: (lines, child) => page.evaluate(([l, c]) => NubboProgressView.savedLines(l, c === null ? undefined : c),
                                                  [lines, child ?? null]),
      close: async () => {
        await browser.close();
        await server.close();
      },
    };
  } catch (error) {
    await browser.close();
    await server.close();
    throw error;
  }
}
