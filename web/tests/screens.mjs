// The headless runner's screens (web/test.sh writes them into NUBBO_WEB_SNAPS) and the page's
// canvas compared with them, for the tests of every browser engine.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { readPng } from './png.mjs';

export const SNAPS = process.env.NUBBO_WEB_SNAPS ?? '';

// Chromium's flags in every test: no sandbox (root), no GPU, nothing fetched from the network of
// its own accord (this machine has none), and sound allowed to start without a click.
export const CHROMIUM_ARGS = [
  '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
  '--disable-sync', '--no-first-run', '--autoplay-policy=no-user-gesture-required',
];

export function runnerScreen(name) {
  return readPng(fs.readFileSync(path.join(SNAPS, name)));
}

// Null when the two RGBA pictures are equal, else what differs and where first.
export function firstDifference(actual, expected) {
  if (actual.width !== expected.width || actual.height !== expected.height) {
    return `size ${actual.width} x ${actual.height}, expected ${expected.width} x ${expected.height}`;
  }
  let count = 0;
  let first = null;
  for (let i = 0; i < expected.rgba.length; i += 4) {
    for (let c = 0; c < 4; c++) {
      if (actual.rgba[i + c] !== expected.rgba[i + c]) {
        count++;
        if (first === null) {
          const p = i / 4;
          first = `(${p % actual.width}, ${Math.floor(p / actual.width)}) is ` +
              `${Array.from(actual.rgba.slice(i, i + 4))}, expected ${Array.from(expected.rgba.slice(i, i + 4))}`;
        }
        break;
      }
    }
  }
  return count === 0 ? null : `${count} pixels differ, first ${first}`;
}

// Run in the page: the canvas as { width, height, rgba } with rgba a base64 string, the cheapest
// form to carry over any of the automation protocols.
export const READ_CANVAS = `(() => {
  const canvas = document.getElementById('screen');
  if (!canvas) return null;
  const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
  let text = '';
  for (let i = 0; i < pixels.data.length; i += 0x8000) {
    text += String.fromCharCode.apply(null, pixels.data.subarray(i, i + 0x8000));
  }
  return { width: pixels.width, height: pixels.height, rgba: btoa(text) };
})()`;

export function decodeCanvas(read) {
  if (!read) return { width: 0, height: 0, rgba: new Uint8Array(0) };
  return { width: read.width, height: read.height, rgba: new Uint8Array(Buffer.from(read.rgba, 'base64')) };
}

// Polls `readCanvas()` until it equals the runner's screen `name` or `waitMs` passes.
export async function waitForScreen(readCanvas, name, waitMs = 20000) {
  const expected = runnerScreen(name);
  const deadline = Date.now() + waitMs;
  let difference = 'never read';
  while (Date.now() < deadline) {
    difference = firstDifference(decodeCanvas(await readCanvas()), expected);
    if (difference === null) return null;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return `canvas is not ${name}: ${difference}`;
}

// Playwright: the canvas of `page` shows the runner's screen `name` within `waitMs`, or the test
// fails saying what differs.
export async function expectScreen(page, name, waitMs = 20000) {
  const difference = await waitForScreen(() => page.evaluate(READ_CANVAS), name, waitMs);
  if (difference !== null) assert.fail(difference);
}

// Playwright: `url` in a new context of `browser` with `contextOptions`, `setUp` run before the
// page's own scripts; the page's uncaught errors are collected in `errors`.
export async function openGamePage(browser, url, contextOptions, setUp = null) {
  const context = await browser.newContext(contextOptions);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  if (setUp) await page.addInitScript(setUp);
  await page.goto(url);
  return { context, page, errors };
}
