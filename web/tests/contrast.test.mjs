// Text the parents read, in Chromium: every piece of text in the gate's question and the parents'
// area (with a record holding every state of a number) against what is behind it, to the WCAG AA
// contrast (4.5:1, 3:1 for large text), each number of the record saying its state by a mark as
// well as a colour, and the record used from the keyboard alone. Screenshots of the gate and the record at a phone's and a tablet's size go
// to NUBBO_SHOTS (default: a scratch folder).
//
// Set by web/test.sh: NUBBO_WEB_URL (the served page), CHROMIUM (the browser).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { chromium } from 'playwright-core';

import { HOLD_MS, answerGate, gateQuestion, holdGate } from './gate.mjs';
import { CHROMIUM_ARGS, expectScreen, openGamePage } from './screens.mjs';

const URL = process.env.NUBBO_WEB_URL ?? 'http://127.0.0.1:8123/';
const BROWSER = process.env.CHROMIUM ?? '/usr/bin/chromium';

let browser;
let shots;

before(async () => {
  browser = await chromium.launch({ executablePath: BROWSER, headless: true, args: CHROMIUM_ARGS });
  shots = process.env.NUBBO_SHOTS ?? fs.mkdtempSync(path.join(os.tmpdir(), 'nubbo-shots-'));
  fs.mkdirSync(shots, { recursive: true });
});

after(async () => {
  await browser?.close();
  if (!process.env.NUBBO_SHOTS && shots) fs.rmSync(shots, { recursive: true, force: true });
});

// Run in the page: every visible piece of text under `selector` whose contrast with what lies
// behind it is below AA, as [text, ratio, needed]. HTML text is measured against the nearest box
// with a background colour; SVG text against the shape drawn just before it in its group, or else
// the box the picture sits in. Large text is 24 px, or 18.66 px bold, as drawn on the screen.
const LOW_CONTRAST = (selector) => {
  const parse = (colour) => {
    const m = /rgba?\(([\d.]+),\s*([\d.]+),\s*([\d.]+)(?:,\s*([\d.]+))?\)/.exec(colour);
    return m ? { rgb: [Number(m[1]), Number(m[2]), Number(m[3])], alpha: m[4] === undefined ? 1 : Number(m[4]) } : null;
  };
  const luminance = ([r, g, b]) => {
    const f = (c) => { c /= 255; return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4; };
    return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
  };
  const ratio = (a, b) => {
    const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
    return (x + 0.05) / (y + 0.05);
  };
  const boxBackground = (node) => {
    for (let at = node; at && at.nodeType === 1; at = at.parentElement) {
      const found = parse(getComputedStyle(at).backgroundColor);
      if (found && found.alpha > 0.5) return found.rgb;
    }
    return [0, 0, 0];
  };
  const low = [];
  const root = document.querySelector(selector);
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let text = walker.nextNode(); text; text = walker.nextNode()) {
    const words = text.textContent.trim();
    const element = text.parentElement;
    if (!words || !element || element.closest('title') || element.getClientRects().length === 0) continue;
    const style = getComputedStyle(element);
    if (style.visibility === 'hidden' || style.display === 'none') continue;
    let colour;
    let behind;
    let size = parseFloat(style.fontSize);
    if (element instanceof SVGElement) {
      colour = parse(style.fill).rgb;
      size *= element.getScreenCTM().a;
      // The shape drawn before it in its group that holds the text's middle, if any.
      const box = element.getBoundingClientRect();
      const [x, y] = [box.left + box.width / 2, box.top + box.height / 2];
      let shape = element.previousElementSibling;
      while (shape) {
        const around = shape.getBoundingClientRect();
        if (/^(rect|circle|path)$/.test(shape.tagName) && x >= around.left && x <= around.right &&
            y >= around.top && y <= around.bottom) break;
        shape = shape.previousElementSibling;
      }
      behind = shape ? parse(getComputedStyle(shape).fill).rgb : boxBackground(element.ownerSVGElement);
    } else {
      colour = parse(style.color).rgb;
      behind = boxBackground(element);
    }
    const large = size >= 24 || (size >= 18.66 && Number(style.fontWeight) >= 700);
    const needed = large ? 3 : 4.5;
    const measured = ratio(colour, behind);
    if (measured < needed) low.push([words.slice(0, 40), Math.round(measured * 100) / 100, needed]);
  }
  return low;
};

// A record with every state: in exercise one 3 always right, 4 half right, 5 always wrong, the rest
// never asked; in exercise three 6 cats counted right and one wrong count.
const ROWS = [
  '2026-12-10T10:00:00,1,3,3,1', '2026-12-10T10:01:00,1,3,3,1',
  '2026-12-10T10:02:00,1,4,4,1', '2026-12-10T10:03:00,1,4,7,0',
  '2026-12-10T10:04:00,1,5,6,0', '2026-12-10T10:05:00,2,1,1,1', '2026-12-10T10:06:00,2,2,3,0',
  '2026-12-10T10:07:00,3,6,6,1', '2026-12-10T10:08:00,3,,4,0',
];

for (const [device, viewport] of [['tablet', { width: 1024, height: 768 }], ['phone', { width: 390, height: 844 }]]) {
  test(`${device}: the gate and the parents' area meet AA contrast, and each number of the record has a mark beside its colour`, async () => {
    const { context, page, errors } = await openGamePage(browser, URL + '?time=1797000000',
                                                         { viewport, hasTouch: true, isMobile: true, timezoneId: 'UTC', acceptDownloads: true });
    try {
      await expectScreen(page, 'menu.png');
      await page.evaluate(async (rows) => { for (const row of rows) await NubboProgressStore.add(row); }, ROWS);
      await holdGate(page, HOLD_MS + 300, { touch: true });
      const question = gateQuestion(page);
      await question.waitFor({ state: 'visible' });
      await page.waitForTimeout(400);
      await page.screenshot({ path: path.join(shots, `gate-${device}.png`) });
      assert.deepEqual(await page.evaluate(LOW_CONTRAST, '#parents-gate'), [], 'the gate');
      await page.keyboard.press('Escape');
      await question.waitFor({ state: 'hidden' });
      await holdGate(page, HOLD_MS + 300, { touch: true });
      await answerGate(page, { touch: true });
      const section = page.locator('#parents-progress .progress-body');
      await section.waitFor();
      await section.evaluate((node) => node.scrollIntoView({ block: 'start' }));
      await page.screenshot({ path: path.join(shots, `record-${device}.png`) });
      assert.deepEqual(await page.evaluate(LOW_CONTRAST, '#parents'), [], 'the parents\' area');

      const marks = await page.evaluate(() => Array.from(
        document.querySelectorAll('#progress-exercise-1 .progress-cell, #progress-exercise-3 .progress-cell'),
        (cell) => [cell.closest('.progress-exercise').id.slice(-1) + ':' + cell.dataset.number,
                   cell.querySelector('rect').getAttribute('fill'), cell.dataset.mark]));
      const byNumber = Object.fromEntries(marks.map(([at, fill, mark]) => [at, { fill, mark }]));
      // Each state its own colour and its own mark; a colour never stands for two marks.
      const states = ['1:3', '1:4', '1:5', '1:6'].map((at) => byNumber[at]);
      assert.equal(new Set(states.map((s) => s.mark)).size, 4, JSON.stringify(states));
      assert.equal(new Set(states.map((s) => s.fill)).size, 4, JSON.stringify(states));
      assert.equal(byNumber['1:6'].mark, '', 'a number not asked has no mark');
      assert.equal(byNumber['3:6'].mark, byNumber['1:3'].mark, 'exercise three\'s right count');
      const fillMarks = new Map();
      for (const { fill, mark } of Object.values(byNumber)) {
        assert.equal(fillMarks.get(fill) ?? mark, mark, `${fill} stands for two marks`);
        fillMarks.set(fill, mark);
      }
      if (device === 'tablet') {
        // A keyboard-only parent: each chart one Tab stop, the arrows inside it; Save as CSV a
        // button that Space presses.
        const stops = await page.evaluate(() => Array.from(
          document.querySelectorAll('#parents-progress .progress-body [tabindex], #parents-progress .progress-body button,' +
                                    ' #parents-progress .progress-body a[href]'),
          (node) => node.getAttribute('aria-label') || node.textContent.trim()));
        assert.equal(stops.length, 5, JSON.stringify(stops));
        const chart = page.locator('#progress-exercise-1 svg.progress-numbers');
        await chart.focus();
        for (const key of ['ArrowRight', 'ArrowRight', 'ArrowDown', 'ArrowLeft']) await page.keyboard.press(key);
        assert.match(await page.locator('#progress-exercise-1 .progress-detail').textContent(), /^12: right the first time 0 of 0/);
        const save = page.getByRole('button', { name: 'Save as CSV' });
        await save.focus();
        const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Space')]);
        assert.equal(download.suggestedFilename(), 'nubbo123-progress.csv');
      }
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
}
