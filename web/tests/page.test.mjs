// The game's page in Chromium: its canvas against the headless runner's screens, the key codes
// it hands the game, exercise one with voice to a right and a wrong answer, the touch keypad,
// and clips that end although nothing can be heard.
//
// Set by web/test.sh: NUBBO_WEB_URL (the served page), NUBBO_WEB_SNAPS (the runner's PNG screens
// menu.png, menu-down.png, menu-down-right.png, and with --time 1000 exercise-one.png,
// exercise-three.png and exercise-two.png), CHROMIUM (the browser, /usr/bin/chromium).
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { chromium } from 'playwright-core';

import { CHROMIUM_ARGS, expectScreen, openGamePage } from './screens.mjs';

const URL = process.env.NUBBO_WEB_URL ?? 'http://127.0.0.1:8123/';
const BROWSER = process.env.CHROMIUM ?? '/usr/bin/chromium';
const WAIT_MS = 20000;

let browser;

// Playwright starts the browser on a fresh --user-data-dir of its own and removes it afterwards.
before(async () => {
  browser = await chromium.launch({
    executablePath: BROWSER,
    headless: true,
    args: CHROMIUM_ARGS,
  });
});

after(async () => {
  await browser?.close();
});

function openPage(options = {}, setUp = null, query = '') {
  return openGamePage(browser, URL + query, { viewport: { width: 1000, height: 700 }, ...options }, setUp);
}

async function trace(page) {
  return page.evaluate(() => window.nubboTrace.slice());
}

// Waits until `done(events)` holds for the trace's events ("play 20", "idle", "key 49", ...).
async function waitForTrace(page, what, done) {
  const deadline = Date.now() + WAIT_MS;
  let lines = [];
  while (Date.now() < deadline) {
    lines = await trace(page);
    const events = lines.map((line) => line.replace(/^\d+ /, ''));
    const result = done(events);
    if (result !== undefined && result !== false) return result;
    await page.waitForTimeout(50);
  }
  assert.fail(`timed out waiting for ${what}; trace:\n${lines.join('\n')}`);
}

// The number shown in exercise one: the number word played after prompt clip 20, from index `from`.
async function shownNumber(page, from) {
  return waitForTrace(page, 'the number word after clip 20', (events) => {
    const prompt = events.indexOf('play 20', from);
    if (prompt < 0) return false;
    for (let i = prompt + 1; i < events.length; i++) {
      const match = /^play (\d+)$/.exec(events[i]);
      if (match) {
        const clip = Number(match[1]);
        assert.ok(clip >= 0 && clip < 20, `clip ${clip} after the prompt is no number word`);
        // The field is typed into once the number word has been spoken.
        return events.indexOf('idle', i + 1) > i ? { number: clip + 1, at: i } : false;
      }
    }
    return false;
  });
}

function digitKeys(number) {
  return String(number).split('');
}

test('the menu on the canvas equals the runner\'s menu screen, 4:3 and crisp', async () => {
  const { context, page, errors } = await openPage();
  try {
    await expectScreen(page, 'menu.png');
    const box = await page.evaluate(() => {
      const canvas = document.getElementById('screen');
      const rect = canvas.getBoundingClientRect();
      const stage = document.getElementById('stage');
      return { width: rect.width, height: rect.height, rendering: getComputedStyle(canvas).imageRendering,
               stageWidth: stage.clientWidth, stageHeight: stage.clientHeight };
    });
    assert.equal(box.rendering, 'pixelated');
    assert.ok(Math.abs(box.width * 3 - box.height * 4) <= 4, `canvas box ${box.width} x ${box.height} is not 4:3`);
    // It fills the space beside the page's buttons in one direction.
    assert.ok(Math.abs(box.width - box.stageWidth) <= 1 || Math.abs(box.height - box.stageHeight) <= 1,
              `canvas ${box.width} x ${box.height} in ${box.stageWidth} x ${box.stageHeight}`);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('arrow keys change the range and the gender on the screen', async () => {
  const { context, page } = await openPage();
  try {
    await expectScreen(page, 'menu.png');
    await page.keyboard.press('ArrowDown');
    await expectScreen(page, 'menu-down.png');
    await page.keyboard.press('ArrowRight');
    await expectScreen(page, 'menu-down-right.png');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowLeft');
    await expectScreen(page, 'menu.png');
    const events = (await trace(page)).map((line) => line.replace(/^\d+ /, ''));
    assert.deepEqual(events, ['key 208', 'key 205', 'key 200', 'key 203']);
  } finally {
    await context.close();
  }
});

test('keys reach the game with the desktop\'s codes and are kept from the browser', async () => {
  const { context, page } = await openPage();
  try {
    await expectScreen(page, 'menu.png');
    await page.evaluate(() => {
      window.prevented = [];
      window.addEventListener('keydown', (event) => {
        if (event.key !== 'Shift') window.prevented.push(event.defaultPrevented);
      });
    });
    // The menu reads every key and ignores these.
    const cases = [
      ['a', 97], ['Shift+A', 65], ['Space', 32], ['Enter', 13], ['Backspace', 8],
      ['Home', 199], ['End', 207], ['PageDown', 209], ['Delete', 211], ['F1', 187], ['F10', 196],
      ['F12', 262], ['9', 57],
    ];
    for (const [key] of cases) await page.keyboard.press(key);
    const events = await waitForTrace(page, 'every key read', (lines) =>
      lines.length >= cases.length ? lines : false);
    assert.deepEqual(events, cases.map(([, code]) => `key ${code}`));
    const prevented = await page.evaluate(() => window.prevented);
    assert.equal(prevented.length, cases.length);
    assert.ok(prevented.every(Boolean), `not every handled key was kept from the browser: ${prevented}`);
    const scrolled = await page.evaluate(() => [window.scrollX, window.scrollY]);
    assert.deepEqual(scrolled, [0, 0]);
    await expectScreen(page, 'menu.png');
  } finally {
    await context.close();
  }
});

test('Tab and Shift+Tab move the focus among the page\'s controls and never reach the game', async () => {
  const { context, page, errors } = await openPage();
  try {
    await expectScreen(page, 'menu.png');
    const focused = () => page.evaluate(() => document.activeElement.getAttribute('aria-label') ||
                                              document.activeElement.textContent.trim());
    await page.keyboard.press('Tab');
    assert.equal(await focused(), 'For parents');
    await page.keyboard.press('Tab');
    assert.equal(await focused(), 'Full screen');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focused(), 'For parents');
    // Enter on the focused gate is the gate's (a hold), not a key for the game.
    await page.keyboard.press('Enter');
    await page.waitForTimeout(300);
    assert.deepEqual(await trace(page), []);
    await expectScreen(page, 'menu.png');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('exercise one: a right and a wrong answer with their clips in order, Esc back to the menu', async () => {
  const { context, page, errors } = await openPage();
  try {
    await expectScreen(page, 'menu.png');
    await page.keyboard.press('1');

    const first = await shownNumber(page, 0);
    for (const key of digitKeys(first.number)) await page.keyboard.press(key);

    // Praise, then the next turn's number.
    const second = await shownNumber(page, first.at + 1);
    const number = second.number;
    const wrongAnswer = number < 10 ? (number % 9) + 1 : (number === 10 ? 11 : 10);
    for (const key of digitKeys(wrongAnswer)) await page.keyboard.press(key);

    // The correction, then the third turn; Esc there leaves the exercise.
    const third = await shownNumber(page, second.at + 1);
    await page.keyboard.press('Escape');
    await waitForTrace(page, 'Esc read', (events) => events.lastIndexOf('key 27') > third.at);
    await expectScreen(page, 'menu.png');

    const events = (await trace(page)).map((line) => line.replace(/^\d+ /, ''));
    const keys = (n) => digitKeys(n).map((d) => `key ${d.charCodeAt(0)}`);
    const expected = [
      'key 49',
      'play 20', 'idle', `play ${first.number - 1}`, 'idle',
      ...keys(first.number),
      'play 21', 'idle', 'play 22', 'idle',
      'play 20', 'idle', `play ${number - 1}`, 'idle',
      ...keys(wrongAnswer),
      'play 24', 'idle', 'play 25', 'idle',
      'play 20', 'idle', `play ${third.number - 1}`, 'idle',
      'key 27',
    ];
    assert.deepEqual(events, expected);
    const times = (await trace(page)).map((line) => Number(line.split(' ')[0]));
    for (let i = 1; i < times.length; i++) assert.ok(times[i] >= times[i - 1], 'trace times go back');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('the touch keypad gives the same keys', async () => {
  const { context, page } = await openPage({ viewport: { width: 800, height: 1100 }, hasTouch: true, isMobile: true });
  try {
    await expectScreen(page, 'menu.png');
    assert.ok(await page.locator('#keypad').isVisible(), 'the keypad is shown on a touch screen');
    await page.locator('#keypad button[aria-label="Down"]').tap();
    await expectScreen(page, 'menu-down.png');
    await page.locator('#keypad button[aria-label="Right"]').tap();
    await expectScreen(page, 'menu-down-right.png');
    await page.locator('#keypad button[aria-label="Up"]').tap();
    await page.locator('#keypad button[aria-label="Left"]').tap();
    await expectScreen(page, 'menu.png');

    await page.locator('#keypad button', { hasText: /^1$/ }).tap();
    const shown = await shownNumber(page, 0);
    for (const digit of digitKeys(shown.number)) {
      await page.locator('#keypad button', { hasText: new RegExp(`^${digit}$`) }).tap();
    }
    await waitForTrace(page, 'the praise', (events) => events.indexOf('play 21', shown.at) > 0);
    await shownNumber(page, shown.at + 1);
    await page.locator('#keypad button[aria-label="Menu (Esc)"]').tap();
    await expectScreen(page, 'menu.png');
    // The house in the menu does nothing; Esc typed there ends the game, and the page starts it
    // again at the menu.
    await page.locator('#keypad button[aria-label="Menu (Esc)"]').tap();
    await page.waitForTimeout(300);
    assert.ok(!(await trace(page)).some((line) => / exit 0$/.test(line)), 'the house in the menu ended the game');
    await page.keyboard.press('Escape');
    await waitForTrace(page, 'the end', (events) => events.includes('exit 0'));
    await expectScreen(page, 'menu.png');
    assert.ok(!(await page.locator('#again').isVisible()));
    const events = (await trace(page)).map((line) => line.replace(/^\d+ /, ''));
    assert.deepEqual(events.slice(0, 4), ['key 208', 'key 205', 'key 200', 'key 203']);
    assert.ok(events.includes(`key ${String(shown.number).charCodeAt(0)}`));
  } finally {
    await context.close();
  }
});

test('clips end on their time where the audio cannot play', async () => {
  // An audio context that never runs, as before the first touch or with no device.
  const silent = () => {
    window.AudioContext = class {
      constructor() { this.state = 'suspended'; }
      resume() { return new Promise(() => {}); }
    };
  };
  const { context, page, errors } = await openPage({}, silent);
  try {
    await expectScreen(page, 'menu.png');
    await page.keyboard.press('1');
    const shown = await shownNumber(page, 0);
    for (const key of digitKeys(shown.number)) await page.keyboard.press(key);
    await waitForTrace(page, 'the whole praise', (events) => {
      const praise = events.indexOf('play 22', shown.at);
      return praise > 0 && events.indexOf('idle', praise) > praise;
    });
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('a clip started while the tab is hidden is heard when the page shows again, and only then', async () => {
  // The tab's visibility as the test sets it, and the length of every buffer the page plays.
  const hideable = () => {
    window.tabHidden = false;
    Object.defineProperty(Document.prototype, 'hidden', { get: () => window.tabHidden, configurable: true });
    Object.defineProperty(Document.prototype, 'visibilityState', {
      get: () => (window.tabHidden ? 'hidden' : 'visible'), configurable: true });
    window.startedBuffers = [];
    const start = AudioBufferSourceNode.prototype.start;
    AudioBufferSourceNode.prototype.start = function (...rest) {
      window.startedBuffers.push(this.buffer.length);
      return start.apply(this, rest);
    };
  };
  const { context, page, errors } = await openPage({}, hideable);
  try {
    await expectScreen(page, 'menu.png');
    await page.keyboard.press('1');
    await waitForTrace(page, 'the prompt', (events) => events.includes('play 20'));
    await page.evaluate(() => { window.tabHidden = true; });
    // The number word comes while hidden, unheard; the answer field then waits.
    const shown = await shownNumber(page, 0);
    const played = await page.evaluate(() => window.startedBuffers.length);
    await page.waitForTimeout(300);
    assert.equal(await page.evaluate(() => window.startedBuffers.length), played, 'a clip played in a hidden tab');
    await page.evaluate(() => {
      window.tabHidden = false;
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await page.waitForFunction((count) => window.startedBuffers.length > count, played, { timeout: WAIT_MS });
    const lengths = await page.evaluate(() => window.startedBuffers.slice());
    // The replay is the number word: as long as the buffer the page was given for it.
    assert.ok(lengths[lengths.length - 1] > 1000, JSON.stringify(lengths));
    // The game goes on as before: the number is answered and praised.
    for (const key of digitKeys(shown.number)) await page.keyboard.press(key);
    await waitForTrace(page, 'the praise', (events) => events.indexOf('play 21', shown.at) > 0);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('the exercise screens equal the runner\'s with the same calendar time', async () => {
  // The runner's screens were taken with --time 1000: the same random numbers follow.
  const { context, page, errors } = await openPage({}, null, '?time=1000');
  try {
    await expectScreen(page, 'menu.png');
    await page.keyboard.press('1');
    await shownNumber(page, 0);
    await expectScreen(page, 'exercise-one.png');
    await page.keyboard.press('Escape');
    await expectScreen(page, 'menu.png');
    await page.keyboard.press('3');
    await waitForTrace(page, 'the prompt of exercise three', (events) => {
      const prompt = events.indexOf('play 27');
      return prompt > 0 && events.indexOf('idle', prompt) > prompt;
    });
    await expectScreen(page, 'exercise-three.png');
    await page.keyboard.press('Escape');
    await expectScreen(page, 'menu.png');
    await page.keyboard.press('2');
    await expectScreen(page, 'exercise-two.png');
    await page.keyboard.press('Escape');
    await expectScreen(page, 'menu.png');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
