// "Who is playing?" with the most children a family may name (8) and the longest names (40
// characters), at the screen sizes a family plays on, from a small phone to a large monitor: its
// title and first row of children always on screen, no child cut at the sides, and every child
// reachable by scrolling.
//
// Set by web/test.sh: NUBBO_WEB_URL (the served page), CHROMIUM (the browser).
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { PAGE_URL as URL, useChromium } from './chromium.mjs';
import { openGamePage } from './screens.mjs';

// Portrait phones and tablets, then landscape tablets, laptops and monitors.
const SIZES = [
  [320, 568], [360, 640], [375, 667], [390, 844], [412, 915], [600, 960], [768, 1024],
  [800, 1280], [1024, 768], [1280, 720], [1280, 800], [1366, 768], [1440, 900], [1920, 1080],
];


// Forty characters each: one word too long for any line, and words that wrap.
const NAMES = Array.from({ length: 8 }, (_, i) => i % 2 === 0
  ? `${i + 1}`.padEnd(40, 'W')
  : `Child ${i + 1} with quite a long name too`.padEnd(40, '.'));

const chrome = useChromium({ serve: null });

function eightChildren(names) {
  const animals = ['owl', 'fox', 'bear', 'rabbit', 'frog', 'duck', 'pig', 'mouse'];
  const children = names.map((name, i) => ({ name, animal: animals[i], range: 20, gender: 0 }));
  window.localStorage.setItem('nubbo123.children', JSON.stringify({ keep: '1y', children }));
}

// Where the picker's title and children lie, in the viewport's pixels.
function layout() {
  const box = (node) => {
    const r = node.getBoundingClientRect();
    return { top: r.top, bottom: r.bottom, left: r.left, right: r.right };
  };
  const who = document.getElementById('who');
  const children = Array.from(who.querySelectorAll('.who-child'));
  return {
    title: box(who.querySelector('h2')),
    children: children.map(box),
    names: Array.from(who.querySelectorAll('.who-name')).map((n) => n.scrollWidth <= n.clientWidth + 1),
    sideways: who.scrollWidth > who.clientWidth + 1,
  };
}

test('8 children with 40-character names fit "Who is playing?" at every size', async () => {
  assert.equal(NAMES.every((name) => name.length === 40), true);
  for (const [width, height] of SIZES) {
    const size = `${width}x${height}`;
    const { context, page, errors } = await openGamePage(chrome.browser, URL, { viewport: { width, height } },
      [eightChildren.toString(), `eightChildren(${JSON.stringify(NAMES)})`].join(';'));
    try {
      await page.locator('#who .who-child').nth(7).waitFor({ state: 'attached', timeout: 20000 });
      const shown = await page.evaluate(layout);
      assert.equal(shown.children.length, 8, size);
      // Within the viewport, give or take the fraction of a pixel layout rounds to.
      const onScreen = (b) => b.top >= -0.5 && b.bottom <= height + 0.5 && b.left >= -0.5 && b.right <= width + 0.5;
      assert.ok(onScreen(shown.title), `${size}: the title at ${JSON.stringify(shown.title)}`);
      const firstRow = shown.children.filter((b) => Math.abs(b.top - shown.children[0].top) < 1);
      for (const b of firstRow) assert.ok(onScreen(b), `${size}: a child of the first row at ${JSON.stringify(b)}`);
      for (const b of shown.children) {
        assert.ok(b.left >= -0.5 && b.right <= width + 0.5, `${size}: a child cut at the side, ${JSON.stringify(b)}`);
      }
      assert.equal(shown.sideways, false, `${size}: the picker scrolls sideways`);
      assert.deepEqual(shown.names, Array(8).fill(true), `${size}: a name runs out of its child`);
      // The last child is reached by scrolling, and then lies whole on the screen.
      await page.locator('#who .who-child').nth(7).scrollIntoViewIfNeeded();
      const last = (await page.evaluate(layout)).children[7];
      assert.ok(onScreen(last), `${size}: the last child, scrolled to, at ${JSON.stringify(last)}`);
      assert.deepEqual(errors, [], size);
    } finally {
      await context.close();
    }
  }
});
