// Switch access on the page, in Chromium at a tablet's size: a whole game played with nothing
// but Space and Enter (two switches) or Enter alone as the highlight passes (one switch), set in
// the parents' area; the highlight on the menu and the keypad at a phone's and a tablet's size.
//
// Set by web/test.sh: NUBBO_WEB_URL (the served page), CHROMIUM (the browser). With
// NUBBO_SCAN_SHOTS set to a folder, the highlight's screenshots are written there to be looked at.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { chromium } from 'playwright-core';

import { openParents } from './gate.mjs';
import { CHROMIUM_ARGS, expectScreen, openGamePage } from './screens.mjs';

const URL = process.env.NUBBO_WEB_URL ?? 'http://127.0.0.1:8123/';
const BROWSER = process.env.CHROMIUM ?? '/usr/bin/chromium';
const SHOTS = process.env.NUBBO_SCAN_SHOTS ?? '';
const WAIT_MS = 30000;
// Two presses closer than the scanner's tremor guard (0.3 s) count as one: the tests leave more.
const PRESS_GAP_MS = 380;
// A fixed calendar time, so the numbers asked are the same every run: this one asks a two-digit
// number among the first three.
const QUERY = '?time=1000';

const TABLET = { width: 1024, height: 768 };
const PHONE = { width: 390, height: 844 };

let browser;

before(async () => {
  browser = await chromium.launch({ executablePath: BROWSER, headless: true, args: CHROMIUM_ARGS });
});

after(async () => {
  await browser?.close();
});

async function events(page) {
  return (await page.evaluate(() => window.nubboTrace.slice())).map((line) => line.replace(/^\d+ /, ''));
}

async function waitForEvents(page, what, done) {
  const deadline = Date.now() + WAIT_MS;
  let list = [];
  while (Date.now() < deadline) {
    list = await events(page);
    const result = done(list);
    if (result) return result;
    await page.waitForTimeout(50);
  }
  assert.fail(`timed out waiting for ${what}; trace: ${list.join(', ')}`);
}

// Until `done()` in the page holds (the page's own state, no time guessed).
async function waitFor(page, what, done) {
  const deadline = Date.now() + WAIT_MS;
  while (Date.now() < deadline) {
    if (await page.evaluate(done)) return;
    await page.waitForTimeout(50);
  }
  assert.fail(`timed out waiting for ${what}`);
}

// The number exercise one asks after trace index `from`, once it has been said: { number, at }.
function shownNumber(page, from) {
  return waitForEvents(page, 'the number word after clip 20', (list) => {
    const prompt = list.indexOf('play 20', from);
    if (prompt < 0) return null;
    for (let i = prompt + 1; i < list.length; i++) {
      const match = /^play (\d+)$/.exec(list[i]);
      if (match) return list.indexOf('idle', i + 1) > i ? { number: Number(match[1]) + 1, at: i } : null;
    }
    return null;
  });
}

// The framed items' names, joined by commas (a group frames several); null when none.
function highlighted(page) {
  return page.evaluate(() => {
    const current = [...document.querySelectorAll('[data-scan-current]')].map((e) => e.getAttribute('data-scan-item'));
    return current.length === 0 ? null : current.join(',');
  });
}

async function waitForHighlight(page, name) {
  await page.waitForFunction((wanted) => {
    const current = [...document.querySelectorAll('[data-scan-current]')].map((e) => e.getAttribute('data-scan-item'));
    return current.join(',') === wanted;
  }, name, { timeout: WAIT_MS, polling: 'raf' });
}

// Keys the game has read, as trace lines.
async function keysRead(page) {
  return (await events(page)).filter((line) => line.startsWith('key '));
}

// Switch access set in the parents' area, which is then closed.
async function setSwitchAccess(page, mode, seconds, more = {}) {
  const dialog = await openParents(page);
  await dialog.locator('#scan-mode').selectOption(mode);
  await dialog.locator('#scan-speed').selectOption(String(seconds));
  for (const [name, value] of Object.entries(more)) await dialog.locator(`#scan-${name}`).selectOption(value);
  await dialog.getByRole('button', { name: 'Back to the game' }).click();
  await dialog.waitFor({ state: 'hidden' });
}

// Two switches, groups or a line: Space until `name` is in the frame, Enter (into its group),
// until it alone is framed; then Enter.
async function chooseWithTwo(page, name) {
  for (let presses = 0; ; presses++) {
    assert.ok(presses < 20, `never reached ${name}`);
    const now = await highlighted(page);
    if (now === name) break;
    await page.keyboard.press(now && now.split(',').includes(name) ? 'Enter' : ' ');
    await page.waitForTimeout(PRESS_GAP_MS);
  }
  await page.keyboard.press('Enter');
  await page.waitForTimeout(PRESS_GAP_MS);
}

// One switch: Enter as the group, then `name` itself, comes round.
async function chooseWithOne(page, name) {
  await page.waitForFunction((wanted) => {
    const current = [...document.querySelectorAll('[data-scan-current]')].map((e) => e.getAttribute('data-scan-item'));
    return current.includes(wanted) && !document.body.classList.contains('scan-waiting');
  }, name, { timeout: WAIT_MS, polling: 'raf' });
  if ((await highlighted(page)) !== name) {
    await page.keyboard.press('Enter');
    await waitForHighlight(page, name);
    await page.waitForTimeout(PRESS_GAP_MS);  // past the switch's guard
  }
  await page.keyboard.press('Enter');
  await page.waitForTimeout(PRESS_GAP_MS);
}

// Exercise one, three numbers answered right, then home: the trace shows the praise after each,
// and no key reached the game but the chosen items' strokes. During the first praise a press is
// made: it is not taken, and nothing looks taken (the frame stays, held).
async function playExerciseOne(page, choose) {
  await choose(page, 'exercise-1');
  await waitForEvents(page, 'exercise one chosen', (list) => list.includes('key 49'));
  const expectedKeys = ['key 49'];
  let from = 0;
  const asked = [];
  for (let turn = 0; turn < 3; turn++) {
    const shown = await shownNumber(page, from);
    asked.push(shown.number);
    for (const digit of String(shown.number)) {
      await choose(page, `digit-${digit}`);
      expectedKeys.push(`key ${digit.charCodeAt(0)}`);
    }
    await waitForEvents(page, `the praise for ${shown.number}`, (list) => list.indexOf('play 21', shown.at) > 0);
    if (turn === 0) {
      await page.waitForFunction(() => document.body.classList.contains('scan-waiting'), null, { timeout: WAIT_MS });
      const before = await highlighted(page);
      await page.keyboard.press('Enter');
      await page.waitForTimeout(200);
      assert.equal(await highlighted(page), before, 'a press during the praise moved the frame');
      assert.deepEqual(await keysRead(page), expectedKeys, 'a press during the praise reached the game');
    }
    from = shown.at + 1;
  }
  assert.ok(asked.some((number) => number >= 10), `no two-digit number among ${asked}`);
  await shownNumber(page, from);
  await choose(page, 'menu');
  await expectScreen(page, 'menu.png');
  // The house's request reaches the game as its own Esc.
  assert.deepEqual(await keysRead(page), [...expectedKeys, 'key 27']);
  const praised = (await events(page)).filter((line) => line === 'play 21').length;
  assert.equal(praised, 3);
}

test('two switches: a game of exercise one with Space and Enter alone, set in the parents\' area', async () => {
  const { context, page, errors } = await openGamePage(browser, URL + QUERY, { viewport: TABLET });
  try {
    await expectScreen(page, 'menu.png');
    await setSwitchAccess(page, 'two', 2);
    await waitForHighlight(page, 'exercise-1,exercise-2,exercise-3');
    // A bounce (a second press of the same switch 0.1 s after the first) moves the frame once.
    await page.keyboard.press(' ');
    await page.waitForTimeout(100);
    await page.keyboard.press(' ');
    await page.waitForTimeout(PRESS_GAP_MS);
    assert.equal(await highlighted(page), 'girl,boy,range');
    // A key held down is one press, however often it repeats.
    await page.keyboard.down(' ');
    await page.waitForTimeout(700);
    await page.keyboard.up(' ');
    await page.waitForTimeout(PRESS_GAP_MS);
    assert.equal(await highlighted(page), 'exercise-1,exercise-2,exercise-3');
    // The other switch 0.15 s after one is a press of its own: into the group.
    await page.keyboard.press(' ');
    await page.waitForTimeout(150);
    await page.keyboard.press('Enter');
    await page.waitForTimeout(PRESS_GAP_MS);
    assert.equal(await highlighted(page), 'girl');
    assert.deepEqual(await keysRead(page), []);
    // Back to the groups past the group's last item.
    for (let i = 0; i < 3; i++) {
      await page.keyboard.press(' ');
      await page.waitForTimeout(PRESS_GAP_MS);
    }
    assert.equal(await highlighted(page), 'girl,boy,range');
    await playExerciseOne(page, chooseWithTwo);
    // Remembered on the device: a new start scans at once.
    await page.reload();
    await expectScreen(page, 'menu.png');
    await waitForHighlight(page, 'exercise-1,exercise-2,exercise-3');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('one switch at 1 s: a game of exercise one with Enter alone, the scan starting when the cat has asked', async () => {
  const { context, page, errors } = await openGamePage(browser, URL + QUERY, { viewport: TABLET });
  try {
    await expectScreen(page, 'menu.png');
    await setSwitchAccess(page, 'one', 1);
    await waitForHighlight(page, 'girl,boy,range');
    await playExerciseOne(page, chooseWithOne);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

// In the page: once the frame moves to exactly `name`, `key` is pressed `offset` ms later (as a
// switch interface sends it); resolves with the framed items at the press.
function pressAfterMove(page, name, offset, key) {
  return page.evaluate(([wanted, after, which]) => new Promise((resolve) => {
    const framed = () => [...document.querySelectorAll('[data-scan-current]')].map((e) => e.getAttribute('data-scan-item')).join(',');
    const press = () => {
      const seen = framed();
      for (const type of ['keydown', 'keyup']) {
        document.body.dispatchEvent(new KeyboardEvent(type, { key: which, bubbles: true, cancelable: true }));
      }
      resolve(seen);
    };
    const observer = new MutationObserver(() => {
      if (framed() !== wanted || document.body.classList.contains('scan-waiting')) return;
      observer.disconnect();
      setTimeout(press, after);
    });
    observer.observe(document.body, { subtree: true, attributes: true, attributeFilter: ['data-scan-current', 'class'] });
  }), [name, offset, key]);
}

test('presses 150, 500 and 900 ms after a move choose exactly what is framed: one and two switches, 1 s and 3 s', async () => {
  // The menu's girl, boy and range choose without leaving the menu: the keys the game reads say
  // what was chosen (Left 203, Right 205, Down 208 or Up 200).
  const targets = [['girl', 'key 203'], ['boy', 'key 205'], ['range', /^key 20[08]$/]];
  const offsets = [150, 500, 900];
  for (const mode of ['one', 'two']) {
    for (const seconds of [1, 3]) {
      const words = `mode=${mode} speed=${seconds} first=0 pause=0 pattern=line`;
      const { context, page, errors } = await openGamePage(browser, URL + QUERY, { viewport: TABLET },
          { content: `localStorage.setItem('nubbo123.scan', ${JSON.stringify(words)});` });
      try {
        await expectScreen(page, 'menu.png');
        await waitForHighlight(page, 'exercise-1');
        for (let i = 0; i < targets.length; i++) {
          const [name, key] = targets[i];
          const before = (await keysRead(page)).length;
          let pressed;
          if (mode === 'one') {
            pressed = await pressAfterMove(page, name, offsets[i], 'Enter');
          } else {
            // Space to the item before, then Space and Enter `offset` ms after that move.
            const moved = pressAfterMove(page, name, offsets[i], 'Enter');
            for (let presses = 0; presses < 8; presses++) {
              const now = await highlighted(page);
              if (now === name) break;
              await page.keyboard.press(' ');
              await page.waitForTimeout(PRESS_GAP_MS);
            }
            pressed = await moved;
          }
          assert.equal(pressed, name);
          const deadline = Date.now() + WAIT_MS;
          let keys = [];
          while (Date.now() < deadline && (keys = await keysRead(page)).length === before) await page.waitForTimeout(50);
          assert.equal(keys.length, before + 1, `${mode} ${seconds} s + ${offsets[i]} ms: ${keys}`);
          if (typeof key === 'string') assert.equal(keys.at(-1), key, `${mode} ${seconds} s + ${offsets[i]} ms`);
          else assert.match(keys.at(-1), key);
        }
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
      }
    }
  }
});

test('one switch: after three rounds without a choice the scan rests, and the next press starts it again', async () => {
  const { context, page, errors } = await openGamePage(browser, URL + QUERY, { viewport: TABLET },
      () => localStorage.setItem('nubbo123.scan', 'one 1 quiet'));
  try {
    await expectScreen(page, 'menu.png');
    await waitForHighlight(page, 'girl,boy,range');
    // Two groups a round (the first 1 s longer): resting after 9 s.
    await page.waitForFunction(() => !document.querySelector('[data-scan-current]'), null, { timeout: 25000 });
    await page.waitForTimeout(1500);
    assert.equal(await highlighted(page), null, 'the resting scan moved on');
    // The press that wakes it chooses nothing.
    await page.keyboard.press('Enter');
    await waitForHighlight(page, 'exercise-1,exercise-2,exercise-3');
    await waitForHighlight(page, 'girl,boy,range');
    assert.deepEqual(await keysRead(page), []);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('a damaged switch setting leaves switch access off and the keys the game\'s', async () => {
  for (const damaged of ['one 99 loud', 'mode=two hold=99']) {
    const { context, page, errors } = await openGamePage(browser, URL + QUERY, { viewport: TABLET },
        { content: `localStorage.setItem('nubbo123.scan', ${JSON.stringify(damaged)});` });
    try {
      await expectScreen(page, 'menu.png');
      await page.keyboard.press('1');
      await waitForEvents(page, 'the key', (list) => list.includes('key 49'));
      assert.equal(await highlighted(page), null);
      assert.equal(await page.evaluate(() => document.body.classList.contains('scanning')), false);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  }
});

test('each child plays by their own switch setting: Leo by two switches, Mia by the keys', async () => {
  const { context, page, errors } = await openGamePage(browser, URL + QUERY, { viewport: TABLET }, () => {
    if (sessionStorage.getItem('set')) return;
    sessionStorage.setItem('set', '1');
    localStorage.setItem('nubbo123.children', JSON.stringify({
      children: [{ name: 'Mia', animal: 'owl', range: 20, gender: 0 },
                 { name: 'Leo', animal: 'fox', range: 20, gender: 1 }],
      current: '', keep: '1y'
    }));
    localStorage.setItem('nubbo123.scan.Leo', 'two 2 quiet');
  });
  try {
    const picker = page.getByRole('dialog', { name: 'Who is playing?' });
    const scanning = () => page.evaluate(() => document.body.classList.contains('scanning'));
    const until = async (wanted, what) => {
      const deadline = Date.now() + WAIT_MS;
      while (await scanning() !== wanted) {
        if (Date.now() > deadline) assert.fail(what);
        await page.waitForTimeout(50);
      }
    };
    await picker.getByRole('button', { name: 'Leo' }).click();
    await until(true, 'Leo plays by switches');
    await page.getByRole('button', { name: 'Who is playing? Now Leo' }).click();
    await picker.getByRole('button', { name: 'Mia' }).click();
    await until(false, 'Mia plays by the keys');
    assert.equal(await highlighted(page), null);
    assert.equal(await page.evaluate(() => localStorage.getItem('nubbo123.scan')), null);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('"Who is playing?" is chosen by two switches and by one switch', async () => {
  for (const words of ['mode=two', 'mode=one speed=1 first=0']) {
    const { context, page, errors } = await openGamePage(browser, URL + QUERY, { viewport: TABLET }, { content: `
      localStorage.setItem('nubbo123.children', JSON.stringify({
        children: [{ name: 'Mia', animal: 'owl', range: 20, gender: 0 }, { name: 'Leo', animal: 'fox', range: 20, gender: 0 }],
        current: '', keep: '1y' }));
      localStorage.setItem('nubbo123.scan', ${JSON.stringify(words)});` });
    try {
      await page.getByRole('dialog', { name: 'Who is playing?' }).waitFor();
      await waitForHighlight(page, 'choice-1');
      assert.equal(await page.locator('#scan-live').textContent(), 'Mia');
      if (words === 'mode=two') {
        await page.keyboard.press(' ');
        await page.waitForTimeout(PRESS_GAP_MS);
        assert.equal(await highlighted(page), 'choice-2');
        await page.keyboard.press('Enter');
      } else {
        await pressAfterMove(page, 'choice-2', 300, 'Enter');
      }
      await page.getByRole('dialog', { name: 'Who is playing?' }).waitFor({ state: 'hidden' });
      assert.equal(await page.evaluate(() => NubboChildren.current().name), 'Leo', words);
      // The game behind it got no key from the switches.
      assert.deepEqual(await keysRead(page), []);
      await waitForHighlight(page, words === 'mode=two' ? 'exercise-1,exercise-2,exercise-3' : 'exercise-1,exercise-2,exercise-3');
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  }
});

test('"Who is playing?" is scanned with the settings of the child who played last', async () => {
  const { context, page, errors } = await openGamePage(browser, URL + QUERY, { viewport: TABLET }, () => {
    localStorage.setItem('nubbo123.children', JSON.stringify({
      children: [{ name: 'Mia', animal: 'owl', range: 20, gender: 0 }, { name: 'Leo', animal: 'fox', range: 20, gender: 0 }],
      current: 'Leo', keep: '1y' }));
    localStorage.setItem('nubbo123.scan.Leo', 'mode=two');
  });
  try {
    await page.getByRole('dialog', { name: 'Who is playing?' }).waitFor();
    await waitForHighlight(page, 'choice-1');
    await page.keyboard.press('Enter');
    await page.getByRole('dialog', { name: 'Who is playing?' }).waitFor({ state: 'hidden' });
    assert.equal(await page.evaluate(() => NubboChildren.current().name), 'Mia');
    // Mia has no switch setting of her own, nor the device: she plays by the keys.
    await page.waitForFunction(() => !document.body.classList.contains('scanning'), null, { timeout: WAIT_MS });
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('the only child\'s switch access is on after a reload and after a rename', async () => {
  const { context, page, errors } = await openGamePage(browser, URL + QUERY, { viewport: TABLET }, () => {
    if (sessionStorage.getItem('set')) return;
    sessionStorage.setItem('set', '1');
    localStorage.setItem('nubbo123.children', JSON.stringify({
      children: [{ name: 'Leo', animal: 'fox', range: 20, gender: 0 }], current: 'Leo', keep: '1y'
    }));
    localStorage.setItem('nubbo123.scan.Leo', 'two 2 quiet');
  });
  try {
    await expectScreen(page, 'menu.png');
    await waitForHighlight(page, 'exercise-1,exercise-2,exercise-3');
    await page.reload();
    await expectScreen(page, 'menu.png');
    await waitForHighlight(page, 'exercise-1,exercise-2,exercise-3');
    assert.equal(await page.evaluate(() => NubboChildren.rename('Leo', 'Leon')), null);
    assert.equal(await page.evaluate(() => localStorage.getItem('nubbo123.scan.Leo')), null);
    await page.reload();
    await expectScreen(page, 'menu.png');
    await waitForHighlight(page, 'exercise-1,exercise-2,exercise-3');
    assert.equal(await page.evaluate(() => NubboScan.settings().mode), 'two');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('a child\'s switch settings and practice are kept with them: read from the older keys once, kept by a rename, gone with a removal', async () => {
  const { context, page, errors } = await openGamePage(browser, URL + QUERY, { viewport: TABLET }, () => {
    if (sessionStorage.getItem('set')) return;
    sessionStorage.setItem('set', '1');
    localStorage.setItem('nubbo123.children', JSON.stringify({
      children: [{ name: 'Leo', animal: 'fox', range: 20, gender: 0 }, { name: 'Mia', animal: 'owl', range: 10, gender: 0 }],
      current: 'Leo', keep: 'all'
    }));
    localStorage.setItem('nubbo123.scan.Leo', 'mode=two speed=3');
    localStorage.setItem('nubbo-practice', JSON.stringify({ Leo: { numbers: '6,9', missed: true }, '': { numbers: '3', missed: false } }));
  });
  try {
    await waitFor(page, 'the children read', () => !!window.NubboChildren && !!window.NubboPractice);
    const kept = () => page.evaluate(() => ({
      stored: JSON.parse(localStorage.getItem('nubbo123.children')),
      oldScan: localStorage.getItem('nubbo123.scan.Leo'),
      oldPractice: JSON.parse(localStorage.getItem('nubbo-practice')),
    }));
    // The older keys are read into the child once, and go; the unnamed player's practice stays.
    let now = await kept();
    assert.equal(now.stored.keep, 'always');
    assert.equal(now.stored.children[0].switches, 'mode=two speed=3');
    assert.deepEqual(now.stored.children[0].practice, { numbers: '6,9', missed: true });
    assert.equal(now.stored.children[1].switches, '');
    assert.equal(now.stored.children[1].practice, null);
    assert.equal(now.oldScan, null);
    assert.deepEqual(now.oldPractice, { '': { numbers: '3', missed: false } });

    // A rename keeps them, and the scanner reads them under the new name.
    assert.equal(await page.evaluate(() => NubboChildren.rename('Leo', 'Leon')), null);
    assert.equal(await page.evaluate(() => NubboChildren.switchesOf('Leon')), 'mode=two speed=3');
    assert.deepEqual(await page.evaluate(() => NubboPractice.settingOf('Leon')), { numbers: '6,9', missed: true });
    await page.reload();
    await waitFor(page, 'the children read', () => !!window.NubboChildren && !!window.NubboPractice);
    assert.equal(await page.evaluate(() => NubboChildren.current().name), 'Leon');
    await waitFor(page, 'switch access on', () => !!window.NubboScan && NubboScan.settings().mode === 'two');

    // Removed and added again under the name: a new child, with nothing of the one before.
    await page.evaluate(() => NubboChildren.remove('Leon'));
    assert.equal(await page.evaluate(() => NubboChildren.add('Leon', 'bear', 1)), null);
    assert.equal(await page.evaluate(() => NubboChildren.switchesOf('Leon')), '');
    assert.deepEqual(await page.evaluate(() => NubboPractice.settingOf('Leon')), { numbers: 'all', missed: false });
    now = await kept();
    assert.equal(now.stored.children.find((child) => child.name === 'Leon').switches, '');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('a parent\'s keyboard still opens the parents\' area: Enter held on "For parents" starts no exercise', async () => {
  const { context, page, errors } = await openGamePage(browser, URL + QUERY, { viewport: TABLET },
      () => localStorage.setItem('nubbo123.scan', 'two 2 quiet'));
  try {
    await expectScreen(page, 'menu.png');
    await waitForHighlight(page, 'exercise-1,exercise-2,exercise-3');
    await page.getByRole('button', { name: 'For parents' }).focus();
    await page.keyboard.down('Enter');
    await page.waitForTimeout(2300);
    await page.keyboard.up('Enter');
    await page.getByRole('dialog', { name: 'Grown-ups only' }).waitFor({ timeout: WAIT_MS });
    assert.deepEqual(await keysRead(page), []);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('the highlight on the menu and on the keypad, at a phone\'s and a tablet\'s size', async () => {
  for (const [size, viewport] of [['phone', PHONE], ['tablet', TABLET]]) {
    const { context, page, errors } = await openGamePage(browser, URL + QUERY,
        { viewport, hasTouch: true, isMobile: true }, () => localStorage.setItem('nubbo123.scan', 'mode=two pattern=line'));
    try {
      await expectScreen(page, 'menu.png');
      await waitForHighlight(page, 'exercise-1');
      await chooseWithTwoNoEnter(page, 'boy');
      // The highlight is the page's, over the picture: the game's own screen is unchanged under it.
      await expectScreen(page, 'menu.png');
      // The frame lies inside the game's picture, around the boy's region of the menu.
      const frame = await page.locator('[data-scan-current]').boundingBox();
      const screen = await page.locator('#screen').boundingBox();
      assert.ok(frame.width > 10 && frame.height > 10, `the frame is ${JSON.stringify(frame)}`);
      assert.ok(frame.x >= screen.x - 1 && frame.y >= screen.y - 1 && frame.x + frame.width <= screen.x + screen.width + 1 &&
                frame.y + frame.height <= screen.y + screen.height + 1, 'the frame lies outside the picture');
      // Assistive technology hears the framed item.
      assert.equal(await page.locator('#scan-live').textContent(), 'Boy');
      assert.equal(await page.locator('#scan-live').getAttribute('aria-live'), 'polite');
      if (SHOTS) {
        mkdirSync(SHOTS, { recursive: true });
        await page.screenshot({ path: join(SHOTS, `${size}-menu.png`) });
      }
      await chooseWithTwo(page, 'exercise-1');
      await shownNumber(page, 0);
      await waitForHighlight(page, 'menu');
      await chooseWithTwoNoEnter(page, 'digit-5');
      assert.ok(await page.locator('#keypad').isVisible(), 'the keypad shows while switch access is on');
      assert.equal(await page.locator('#keypad button[data-scan-current]').textContent(), '5');
      // "Say it again" shows a picture of our own, as the house does, not an emoji that a device
      // without an emoji font shows as an empty box.
      const again = page.locator('#keypad [data-scan-item="again"]');
      assert.ok(await again.isVisible(), 'no "Say it again" on the keypad');
      assert.equal((await again.textContent()).trim(), '');
      assert.ok((await again.locator('svg').boundingBox()).width >= 20, 'the picture of "Say it again" is missing');
      if (SHOTS) await page.screenshot({ path: join(SHOTS, `${size}-keypad.png`) });
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  }
});

async function chooseWithTwoNoEnter(page, name) {
  for (let presses = 0; (await highlighted(page)) !== name; presses++) {
    assert.ok(presses < 14, `Space never reached ${name}`);
    await page.keyboard.press(' ');
    await page.waitForTimeout(PRESS_GAP_MS);
  }
}

// Every sound the page makes, with the trace's length at that moment (the game's clip is made
// just after its "play" line, as the question said again just after its "again"): a buffer, or
// a tone (a buffer of 90 ms at the context's rate, scan.js's short sound). Every sound goes
// through the output stage as a buffer; an oscillator would play past it.
function recordSounds() {
  window.madeSounds = [];
  const Context = window.AudioContext;
  const createBuffer = Context.prototype.createBuffer;
  Context.prototype.createBuffer = function (channels, length, rate) {
    const kind = rate === this.sampleRate && length === Math.round(rate * 0.09) ? 'tone' : 'buffer';
    window.madeSounds.push({ kind, length, rate, traced: (window.nubboTrace || []).length });
    return createBuffer.call(this, channels, length, rate);
  };
  const createOscillator = Context.prototype.createOscillator;
  Context.prototype.createOscillator = function () {
    window.madeSounds.push({ kind: 'oscillator', traced: (window.nubboTrace || []).length });
    return createOscillator.call(this);
  };
}

test('say each choice: a highlighted digit is the cat\'s own number clip, the menu\'s choices a short sound', async () => {
  const { context, page, errors } = await openGamePage(browser, URL + QUERY, { viewport: TABLET },
      { content: `localStorage.setItem('nubbo123.scan', 'mode=two say=yes pattern=line'); (${recordSounds})();` });
  try {
    await expectScreen(page, 'menu.png');
    await waitForHighlight(page, 'exercise-1');
    const sounds = () => page.evaluate(() => window.madeSounds.slice());
    let before = (await sounds()).length;
    // "Two" for exercise two, in the cat's own clip; the girl has no clip: a tone.
    await chooseWithTwoNoEnter(page, 'exercise-2');
    assert.deepEqual((await sounds()).slice(before).map((sound) => sound.kind), ['buffer']);
    before = (await sounds()).length;
    await chooseWithTwoNoEnter(page, 'girl');
    assert.deepEqual((await sounds()).slice(before).map((sound) => sound.kind), ['buffer', 'tone']);
    await chooseWithTwoNoEnter(page, 'exercise-1');
    await page.keyboard.press('Enter');
    // A single-digit number the cat says: the buffer it said it with is the one the highlight's
    // digit must be said with.
    let from = 0;
    for (let turn = 0; ; turn++) {
      assert.ok(turn < 6, 'no single-digit number in six turns');
      const shown = await shownNumber(page, from);
      if (shown.number <= 9 && shown.number >= 3) {
        const made = await sounds();
        const spoken = made.filter((sound) => sound.kind === 'buffer' && sound.traced === shown.at + 1);
        assert.equal(spoken.length, 1, `the game's own buffers for its number: ${JSON.stringify(made)}`);
        await waitForHighlight(page, 'menu');
        before = (await sounds()).length;
        await chooseWithTwoNoEnter(page, `digit-${shown.number}`);
        const said = (await sounds()).slice(before);
        // Take back had its tone, then each digit on the way was said, the last the number the
        // cat asked, with its own clip in the preview voice: 1.15 times as fast
        // (switch_access::kPreviewPitch), so as much shorter at the same rate.
        assert.deepEqual(said.map((sound) => sound.kind),
            ['tone', ...Array(shown.number).fill('buffer')], JSON.stringify(said));
        assert.ok(Math.abs(said.at(-1).length - spoken[0].length / 1.15) <= 1,
            `${said.at(-1).length} samples said for the cat's ${spoken[0].length}`);
        assert.equal(said.at(-1).rate, spoken[0].rate);
        // 0 has no clip of its own: the short sound.
        await chooseWithTwoNoEnter(page, 'digit-0');
        assert.equal((await sounds()).at(-1).kind, 'tone');
        break;
      }
      for (const digit of String(shown.number)) await chooseWithTwo(page, `digit-${digit}`);
      await waitForEvents(page, 'the praise', (all) => all.indexOf('play 21', shown.at) > 0);
      from = shown.at + 1;
    }
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

// A gamepad the page can poll, its buttons set by the test (window.fakePad.press(n) / release(n)).
function fakeGamepad() {
  const buttons = Array.from({ length: 4 }, () => ({ pressed: false, value: 0 }));
  const pad = { index: 0, id: 'test pad', connected: true, buttons, axes: [] };
  window.fakePad = {
    press: (n) => { buttons[n].pressed = true; },
    release: (n) => { buttons[n].pressed = false; },
  };
  navigator.getGamepads = () => [pad];
}

test('gamepad buttons and taps are switches too, and the house goes home at once', async () => {
  // Two switches by gamepad, the same table as the desktop's: the first button chooses, the others
  // move on.
  {
    const { context, page, errors } = await openGamePage(browser, URL + QUERY, { viewport: TABLET },
        { content: `localStorage.setItem('nubbo123.scan', 'mode=two pattern=line'); (${fakeGamepad})();` });
    try {
      await expectScreen(page, 'menu.png');
      await waitForHighlight(page, 'exercise-1');
      for (const [button, expected] of [[1, 'exercise-2'], [2, 'exercise-3']]) {
        await page.evaluate((n) => window.fakePad.press(n), button);
        await page.waitForTimeout(200);
        await page.evaluate((n) => window.fakePad.release(n), button);
        await page.waitForTimeout(PRESS_GAP_MS);
        assert.equal(await highlighted(page), expected);
      }
      await page.evaluate(() => window.fakePad.press(0));
      await page.waitForTimeout(PRESS_GAP_MS);
      await waitForEvents(page, 'exercise three chosen', (list) => list.includes('key 51'));
      assert.deepEqual(await keysRead(page), ['key 51']);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  }
  // One switch by touch: a tap on the picture chooses what is framed; a tap on the house goes
  // home within 0.5 s and types no digit.
  {
    const { context, page, errors } = await openGamePage(browser, URL + QUERY,
        { viewport: TABLET, hasTouch: true, isMobile: true },
        () => localStorage.setItem('nubbo123.scan', 'mode=one speed=5 pattern=line'));
    try {
      await expectScreen(page, 'menu.png');
      await waitForHighlight(page, 'exercise-1');
      await page.locator('#screen').tap();
      await waitForEvents(page, 'exercise one chosen', (list) => list.includes('key 49'));
      await shownNumber(page, 0);
      await waitForHighlight(page, 'menu');
      await page.waitForTimeout(1200);  // the frame has moved on from the house
      // The tap's time and the time the game read its Esc, on the page's clock.
      await page.evaluate(() => {
        window.tapAt = null;
        window.homeAt = null;
        window.addEventListener('pointerdown', () => { if (window.tapAt === null) window.tapAt = performance.now(); }, true);
        const push = window.nubboTrace.push;
        window.nubboTrace.push = function (line) {
          if (/ key 27$/.test(line) && window.homeAt === null) window.homeAt = performance.now();
          return push.apply(this, arguments);
        };
      });
      await page.locator('#keypad [data-home]').tap();
      await waitForEvents(page, 'the way home', (list) => list.includes('key 27'));
      const ms = await page.evaluate(() => window.homeAt - window.tapAt);
      assert.ok(ms < 500, `home ${ms} ms after the tap`);
      assert.deepEqual(await keysRead(page), ['key 49', 'key 27']);
      await expectScreen(page, 'menu.png');
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  }
});

// The question said again by the switches plays out whole: the choices framed while it plays are
// not said over it (the preview would cut it, as one sound plays at a time), as while the cat asks.
test('say each choice: a question said again by a switch is not cut by the choices framed while it plays', async () => {
  const { context, page, errors } = await openGamePage(browser, URL + QUERY, { viewport: TABLET },
      { content: `localStorage.setItem('nubbo123.scan', 'mode=two say=yes pattern=line'); (${recordSounds})();` });
  try {
    await waitForHighlight(page, 'exercise-1');
    await chooseWithTwo(page, 'exercise-1');
    await shownNumber(page, 0);
    await waitForEvents(page, 'the question asked', (list) => list.at(-1) === 'idle');
    await chooseWithTwo(page, 'again');
    const at = await waitForEvents(page, 'the question said again', (list) => list.lastIndexOf('again') + 1);
    // On through the take back and the first digits, which have clips of their own, while it plays.
    await page.waitForTimeout(200);  // past the pause after a choice
    for (let i = 0; i < 3; i++) {
      await page.keyboard.press(' ');
      await page.waitForTimeout(PRESS_GAP_MS);
    }
    const end = await waitForEvents(page, 'the question said again to end', (list) => list.indexOf('idle', at) + 1);
    const list = await events(page);
    assert.ok(list.slice(at, end).every((line) => !line.startsWith('play')), list.join(', '));
    // The question said again is made just after its trace line; nothing else until it ends.
    const during = (await page.evaluate(() => window.madeSounds.slice()))
        .filter((sound) => sound.traced >= at && sound.traced < end);
    assert.equal(during[0]?.traced, at, 'the question said again was not played');
    assert.deepEqual(during.slice(1), [], 'a choice was said over the question said again');
    // Once it has ended, the choices are said again.
    const before = await page.evaluate(() => window.madeSounds.length);
    await page.keyboard.press(' ');
    await page.waitForFunction((before) => window.madeSounds.length > before, before, { timeout: WAIT_MS });
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
