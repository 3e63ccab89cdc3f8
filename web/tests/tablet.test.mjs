// The page as a children's app on tablets and phones, in Chromium with touch: taps on the menu's
// pictures, the game starting again after Esc Esc, the layout at many screen sizes, the parents'
// gate and area, the remembered menu choices, the screen kept awake while an exercise runs.
//
// Set by web/test.sh: NUBBO_WEB_URL (the served page), NUBBO_WEB_SNAPS (the runner's screens),
// CHROMIUM (the browser).
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { chromium } from 'playwright-core';

import { HOLD_MS, answerGate, askedDigits, gateQuestion, holdGate, openParents } from './gate.mjs';
import { CATS_SHOWN, numberWord, watchHomeScript } from './house.mjs';
import { CHROMIUM_ARGS, expectScreen, openGamePage } from './screens.mjs';

const URL = process.env.NUBBO_WEB_URL ?? 'http://127.0.0.1:8123/';
const BROWSER = process.env.CHROMIUM ?? '/usr/bin/chromium';
const WAIT_MS = 20000;

const TABLET = { name: 'tablet', viewport: { width: 1024, height: 768 } };
const PHONE = { name: 'phone', viewport: { width: 390, height: 844 } };

let browser;

before(async () => {
  browser = await chromium.launch({ executablePath: BROWSER, headless: true, args: CHROMIUM_ARGS });
});

after(async () => {
  await browser?.close();
});

function openPage({ viewport, touch = true, query = '', setUp = null }) {
  return openGamePage(browser, URL + query, { viewport, hasTouch: touch, isMobile: touch }, setUp);
}

async function events(page) {
  return (await page.evaluate(() => window.nubboTrace.slice())).map((line) => line.replace(/^\d+ /, ''));
}

async function waitForEvents(page, what, done) {
  const deadline = Date.now() + WAIT_MS;
  let list = [];
  while (Date.now() < deadline) {
    list = await events(page);
    if (done(list)) return list;
    await page.waitForTimeout(50);
  }
  assert.fail(`timed out waiting for ${what}; trace: ${list.join(', ')}`);
}

// The key events read since trace index `from`.
async function keysSince(page, from) {
  return (await events(page)).slice(from).filter((event) => event.startsWith('key '));
}

// Taps the game's screen at the game pixel (x, y) with a finger.
async function tapScreen(page, x, y) {
  const box = await page.locator('#screen').boundingBox();
  await page.touchscreen.tap(box.x + (x + 0.5) * box.width / 320, box.y + (y + 0.5) * box.height / 200);
}

// Each region of the menu by a point inside the picture (or digit) it stands for, the key it
// should give, and the runner's screen that follows where one is known.
for (const device of [TABLET, PHONE]) {
  test(`${device.name}: a tap on each of the menu's pictures acts as its key, and taps on an exercise do not`, async () => {
    const { context, page, errors } = await openPage({ viewport: device.viewport, query: '?time=1000' });
    try {
      await expectScreen(page, 'menu.png');
      // The points from the menu's own layout: the middle of a picture, or a corner inside a frame.
      const layout = await page.evaluate(() => window.NubboMenuLayout);
      const middle = (r) => [Math.floor((r[0] + r[2]) / 2), Math.floor((r[1] + r[3]) / 2)];
      const steps = [
        { what: 'the range picture, at 1-20', at: middle(layout.range.picture), key: 'key 208', screen: 'menu-down.png' },
        { what: 'the boy', at: middle(layout.genders[1].picture), key: 'key 205', screen: 'menu-down-right.png' },
        { what: 'the girl', at: middle(layout.genders[0].picture), key: 'key 203' },
        { what: 'the range picture, at 1-10 (its top arrow)', at: [middle(layout.range.picture)[0], layout.range.picture[1] + 4],
          key: 'key 200', screen: 'menu.png' },
        { what: 'exercise one\'s box', at: middle(layout.exercises[0].frame), key: 'key 49', screen: 'exercise-one.png' },
        { what: 'the digit 3', at: middle(layout.exercises[2].digit), key: 'key 51', screen: 'exercise-three.png' },
        { what: 'exercise two\'s box, at its corner', at: [layout.exercises[1].frame[0] + 1, layout.exercises[1].frame[1] + 1],
          key: 'key 50', screen: 'exercise-two.png' },
      ];
      for (const step of steps) {
        const from = (await events(page)).length;
        await tapScreen(page, ...step.at);
        await waitForEvents(page, `the key of ${step.what}`, (list) => list.length > from);
        assert.deepEqual(await keysSince(page, from), [step.key], step.what);
        if (step.screen) await expectScreen(page, step.screen);
        if (step.key === 'key 49' || step.key === 'key 51') {
          // On the exercise's screen a tap where the boxes were is no answer.
          await waitForEvents(page, 'the prompt to end', (list) => list.lastIndexOf('idle') > list.lastIndexOf('key 49'));
          const inExercise = (await events(page)).length;
          await tapScreen(page, 88, 140);
          await tapScreen(page, 159, 90);
          await page.waitForTimeout(300);
          assert.deepEqual(await keysSince(page, inExercise), [], `a tap on ${step.what}'s screen gave a key`);
          await page.getByRole('button', { name: 'Menu (Esc)' }).tap();
          await expectScreen(page, 'menu.png');
        }
      }
      // A tap outside every picture gives nothing.
      const from = (await events(page)).length;
      await tapScreen(page, 40, 60);
      await tapScreen(page, 300, 190);
      await page.waitForTimeout(300);
      assert.deepEqual(await keysSince(page, from), []);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test(`${device.name}: two taps on the house go to the menu and stay; Esc Esc from the keyboard ends the game, which starts again at the menu and answers 1`, async () => {
    const { context, page, errors } = await openPage({ viewport: device.viewport, query: '?time=1000' });
    try {
      await expectScreen(page, 'menu.png');
      const home = page.getByRole('button', { name: 'Menu (Esc)' });
      const ends = async () => (await events(page)).filter((event) => event === 'exit 0').length;
      // Two taps on the house 300 ms apart during exercise one's prompt: the menu, once.
      await page.keyboard.press('1');
      await waitForEvents(page, 'exercise one\'s prompt', (list) => list.includes('play 20'));
      await home.tap();
      await page.waitForTimeout(300);
      await home.tap();
      await expectScreen(page, 'menu.png');
      await page.waitForTimeout(500);
      assert.equal(await ends(), 0, 'a tap on the house ended the game');
      assert.equal((await events(page)).filter((event) => event === 'key 27').length, 1);
      // Esc Esc from the keyboard in the menu: the first ends the game, the second may end the
      // new one too (or come while it starts, and be dropped); the menu comes back either way.
      const before = await ends();
      await page.keyboard.press('Escape');
      await page.waitForTimeout(300);
      await page.keyboard.press('Escape');
      await waitForEvents(page, 'the end of the game', (list) => list.filter((event) => event === 'exit 0').length > before);
      await page.waitForTimeout(500);
      await expectScreen(page, 'menu.png');
      assert.ok(!(await page.locator('#again').isVisible()), 'the page shows an end instead of the menu');
      const from = (await events(page)).length;
      await page.keyboard.press('1');
      await waitForEvents(page, 'key 1 read', (list) => list.indexOf('key 49', from) >= 0);
      await expectScreen(page, 'exercise-one.png');
      assert.ok(await ends() >= before + 1);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
}

// The girl, the boy and the range picture stand 33 game pixels apart: each must still take a
// finger's tap over a square of 44 CSS pixels. The square nearest the picture's middle that lies in
// its region is tapped at its corners and its middle, and it must touch the picture.
for (const device of [PHONE, TABLET]) {
  test(`${device.name}: the girl, the boy and the range picture each take taps over 44 x 44 CSS pixels`, async () => {
    const { context, page, errors } = await openPage({ viewport: device.viewport });
    try {
      await expectScreen(page, 'menu.png');
      const { layout, regions } = await page.evaluate(() => ({ layout: window.NubboMenuLayout, regions: NubboShell.menuRegions() }));
      const box = await page.locator('#screen').boundingBox();
      const scale = box.width / 320;
      const side = 44 / scale;  // game pixels
      const pictures = { girl: layout.genders[0].picture, boy: layout.genders[1].picture, range: layout.range.picture };
      const keys = { girl: 'key 203', boy: 'key 205', range: 'key 208' };
      for (const name of ['girl', 'boy', 'range']) {
        const region = regions.find((r) => r.name === name).rect;
        const picture = pictures[name];
        const clampTo = (centre, low, high) => Math.min(Math.max(centre - side / 2, low), high + 1 - side);
        const x = clampTo((picture[0] + picture[2] + 1) / 2, region[0], region[2]);
        const y = clampTo((picture[1] + picture[3] + 1) / 2, region[1], region[3]);
        assert.ok(x >= region[0] && x + side <= region[2] + 1 && y >= region[1] && y + side <= region[3] + 1,
                  `${name}: a 44 px square does not fit in ${JSON.stringify(region)} at ${scale.toFixed(2)} CSS px a pixel`);
        assert.ok(x <= picture[2] && x + side > picture[0], `${name}: the square misses the picture`);
        const inset = 1 / scale;
        const points = [[x + inset, y + inset], [x + side - inset, y + inset], [x + inset, y + side - inset],
                        [x + side - inset, y + side - inset], [x + side / 2, y + side / 2]];
        for (const [px, py] of points) {
          const from = (await events(page)).length;
          await page.touchscreen.tap(box.x + px * scale, box.y + py * scale);
          await waitForEvents(page, `the key of ${name}`, (list) => list.length > from);
          const key = (await keysSince(page, from))[0];
          // The range picture gives Down at 1-20 and Up at 1-10.
          assert.ok(key === keys[name] || (name === 'range' && key === 'key 200'), `${name} at (${px.toFixed(1)}, ${py.toFixed(1)}): ${key}`);
        }
      }
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
}

// The house is the page's own control: at any moment of an exercise it brings the menu within half
// a second, once. Here during the praise, 0.3 s and 1.2 s after a right answer, when the game
// empties its key queue before the next question.
test('tablet: the house tapped 0.3 s and 1.2 s after a right answer in exercises one and three brings the menu within 0.5 s, once', async () => {
  const { context, page, errors } = await openPage({ viewport: TABLET.viewport, query: '?time=1000' });
  try {
    await expectScreen(page, 'menu.png');
    await page.evaluate(watchHomeScript());
    const home = page.getByRole('button', { name: 'Menu (Esc)' });
    for (const [exercise, key] of [[1, '1'], [3, '3']]) {
      for (const after of [300, 1200]) {
        const what = `exercise ${exercise}, ${after} ms after the answer`;
        const from = (await events(page)).length;
        await page.keyboard.press(key);
        let answer;
        if (exercise === 1) {
          const list = await waitForEvents(page, 'the number word', (events) => numberWord(events, from) !== null &&
                                           events.lastIndexOf('idle') > events.indexOf('play 20', from));
          answer = numberWord(list, from);
        } else {
          await waitForEvents(page, 'the prompt to end', (list) => list.indexOf('idle', list.indexOf('play 27', from)) > 0);
          answer = await page.evaluate(CATS_SHOWN);
        }
        assert.ok(answer >= 1 && answer <= 20, `${what}: the answer ${answer}`);
        for (const digit of String(answer)) await page.keyboard.press(digit);
        const answeredAt = Date.now();
        await waitForEvents(page, 'the praise', (list) => list.indexOf('play 21', from) > 0);
        await page.waitForTimeout(Math.max(0, after - (Date.now() - answeredAt)));
        const tapped = (await events(page)).length;
        await home.tap();
        await page.waitForFunction(() => window.homeWatch.ms !== null, null, { timeout: WAIT_MS, polling: 50 });
        const ms = await page.evaluate(() => window.homeWatch.ms);
        assert.ok(ms <= 500, `${what}: the menu came ${Math.round(ms)} ms after the tap`);
        await expectScreen(page, 'menu.png');
        // A second tap at the menu does nothing: the game neither ends nor reads a key.
        await home.tap();
        await page.waitForTimeout(400);
        const list = (await events(page)).slice(tapped);
        assert.deepEqual(list.filter((event) => event.startsWith('key ') || event.startsWith('exit')), ['key 27'], what);
        await expectScreen(page, 'menu.png');
      }
    }
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

// The controls' boxes and the picture's, in CSS pixels.
async function measure(page) {
  return page.evaluate(() => {
    const box = (element) => {
      const r = element.getBoundingClientRect();
      return { x: r.left, y: r.top, width: r.width, height: r.height, right: r.right, bottom: r.bottom };
    };
    const canvas = document.getElementById('screen');
    const stage = document.getElementById('stage');
    const controls = Array.from(document.querySelectorAll('#tools button, #keypad button'))
      .filter((button) => button.offsetParent !== null)
      .map((button) => ({ name: button.getAttribute('aria-label') || button.textContent.trim(), ...box(button) }));
    return { canvas: box(canvas), stage: { width: stage.clientWidth, height: stage.clientHeight },
             view: { width: innerWidth, height: innerHeight }, controls,
             keypad: document.getElementById('keypad').offsetParent !== null };
  });
}

const SIZES = [
  [320, 568], [568, 320], [360, 640], [640, 360], [390, 844], [844, 390], [768, 1024], [1024, 768],
  [1366, 768], [1920, 1080],
];

test('at ten screen sizes, both ways round, with and without touch: the whole picture at 4:3 and as large as it fits, every control on the screen and off the picture', async () => {
  for (const touch of [true, false]) {
    for (const [width, height] of SIZES) {
      const label = `${width} x ${height}${touch ? ' touch' : ''}`;
      const { context, page, errors } = await openPage({ viewport: { width, height }, touch });
      try {
        await expectScreen(page, 'menu.png');
        const m = await measure(page);
        const { canvas } = m;
        assert.ok(Math.abs(canvas.width * 3 - canvas.height * 4) <= 4, `${label}: the picture is ${canvas.width} x ${canvas.height}`);
        assert.ok(canvas.x >= -0.5 && canvas.y >= -0.5 && canvas.right <= width + 0.5 && canvas.bottom <= height + 0.5,
                  `${label}: the picture is cut: ${JSON.stringify(canvas)}`);
        // As large as the space beside the controls allows: it fills that space one way.
        assert.ok(Math.abs(canvas.width - m.stage.width) <= 1 || Math.abs(canvas.height - m.stage.height) <= 1,
                  `${label}: the picture ${canvas.width} x ${canvas.height} in a space of ${m.stage.width} x ${m.stage.height}`);
        assert.ok(canvas.width >= Math.min(width, height * 4 / 3) * 0.55, `${label}: the picture is only ${canvas.width} wide`);
        // A tablet on its side: the keypad's column no wider than four 44 px keys need.
        if (touch && width === 1024 && height === 768) {
          assert.ok(canvas.width >= 800, `${label}: the picture is only ${canvas.width} x ${canvas.height}`);
        }
        assert.equal(m.keypad, touch, `${label}: keypad shown ${m.keypad}`);
        assert.ok(m.controls.length >= (touch ? 18 : 2), `${label}: ${m.controls.length} controls`);
        for (const c of m.controls) {
          assert.ok(c.x >= -0.5 && c.y >= -0.5 && c.right <= width + 0.5 && c.bottom <= height + 0.5,
                    `${label}: "${c.name}" is off the screen: ${JSON.stringify(c)}`);
          const overlaps = c.x < canvas.right - 0.5 && c.right > canvas.x + 0.5 && c.y < canvas.bottom - 0.5 && c.bottom > canvas.y + 0.5;
          assert.ok(!overlaps, `${label}: "${c.name}" lies over the picture`);
          assert.ok(c.width >= 44 - 0.01 && c.height >= 44 - 0.01, `${label}: "${c.name}" is ${c.width} x ${c.height}`);
        }
        assert.deepEqual(errors, [], label);
      } finally {
        await context.close();
      }
    }
  }
});

for (const device of [TABLET, PHONE]) {
  test(`${device.name}: a tap on "For parents" says to hold; a hold, even of 4 s, only asks three number words; a wrong digit closes the question, the right ones open the area`, async () => {
    const requests = [];
    const { context, page, errors } = await openPage({ viewport: device.viewport });
    page.on('request', (request) => requests.push(new globalThis.URL(request.url()).pathname.slice(1)));
    try {
      await expectScreen(page, 'menu.png');
      const gate = page.getByRole('button', { name: 'For parents' });
      const dialog = page.getByRole('dialog', { name: 'For parents' });
      const question = gateQuestion(page);
      await gate.tap();
      await page.getByText('Hold for 2 seconds').waitFor({ state: 'visible', timeout: 2000 });
      // Held too short, by a finger: nothing opens either.
      await holdGate(page, 900, { touch: true });
      await page.waitForTimeout(HOLD_MS);
      assert.ok(!(await question.isVisible()) && !(await dialog.isVisible()), 'a tap or a short press opened the gate');

      // While held, the button fills; a hold of 4 s asks the question and opens nothing more.
      const held = holdGate(page, 4000, { touch: true });
      await page.waitForTimeout(1000);
      const fill = await page.evaluate(() => {
        const bar = document.querySelector('#gate .gate-fill');
        return new DOMMatrix(getComputedStyle(bar).transform).a;
      });
      assert.ok(fill > 0.2 && fill < 0.9, `the fill is at ${fill} after a second`);
      await held;
      await question.waitFor({ state: 'visible', timeout: 5000 });
      await page.waitForTimeout(1000);
      assert.ok(!(await dialog.isVisible()), 'a hold alone opened the parents\' area');
      const asked = [];
      asked.push(askedDigits(await question.locator('#parents-gate-words').textContent()));
      // The game behind gets no keys while the question is open; a wrong digit closes it.
      const from = (await events(page)).length;
      await page.keyboard.press('ArrowDown');
      const wrong = String((Number(asked[0][0]) + 1) % 10);
      await question.getByRole('button', { name: wrong, exact: true }).tap();
      await question.waitFor({ state: 'hidden', timeout: 2000 });
      assert.ok(!(await dialog.isVisible()));
      assert.deepEqual(await keysSince(page, from), []);
      // Each hold asks other words; the right digits, tapped, open the area.
      await holdGate(page, HOLD_MS + 300, { touch: true });
      asked.push(await answerGate(page, { touch: true }));
      assert.notEqual(asked[1], asked[0]);
      await dialog.waitFor({ state: 'visible', timeout: 5000 });
      // The recorder and its packer wait for "Record a voice".
      assert.ok(!requests.some((file) => /^(recorder|voxpack)/.test(file)), `loaded early: ${requests.join(' ')}`);
      for (const name of ['Record a voice', 'Back to the game']) {
        assert.ok(await dialog.getByRole('button', { name }).isVisible(), name);
      }
      assert.ok(await dialog.getByRole('checkbox', { name: /keypad/ }).isChecked());
      assert.match(await dialog.locator('#parents-offline').textContent(), /offline/);
      // The game behind gets no keys while the area is open.
      const inside = (await events(page)).length;
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('Escape');
      await dialog.waitFor({ state: 'hidden' });
      assert.deepEqual(await keysSince(page, inside), []);
      await expectScreen(page, 'menu.png');

      await openParents(page, { touch: true });
      await dialog.getByRole('button', { name: 'Record a voice' }).tap();
      await page.locator('#recorder').waitFor({ state: 'visible' });
      assert.ok(requests.includes('recorder.js'));
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
}

test('the keypad hidden from the parents\' area: only its digits and arrows go, through taps and reloads, and the house still leaves an exercise by touch', async () => {
  const { context, page, errors } = await openPage({ viewport: TABLET.viewport, query: '?time=1000' });
  try {
    await expectScreen(page, 'menu.png');
    const keypad = page.getByRole('group', { name: 'Keypad' });
    const digit = keypad.getByRole('button', { name: '5', exact: true });
    const home = keypad.getByRole('button', { name: 'Menu (Esc)' });
    assert.ok(await digit.isVisible());
    const dialog = await openParents(page, { touch: true });
    assert.match(await dialog.locator('#parents-keypad-note').textContent(), /house/);
    await dialog.getByRole('checkbox', { name: /keypad/ }).tap();
    await dialog.getByRole('button', { name: 'Back to the game' }).tap();
    await tapScreen(page, 40, 60);
    await tapScreen(page, 300, 30);
    await page.waitForTimeout(200);
    assert.ok(!(await digit.isVisible()), 'the digits came back on a tap');
    assert.ok(await home.isVisible(), 'the house went with the digits');
    await page.reload();
    await expectScreen(page, 'menu.png');
    await tapScreen(page, 40, 60);
    assert.ok(!(await digit.isVisible()), 'the digits came back after a reload');
    // In and out of exercise one by touch alone.
    const from = (await events(page)).length;
    await tapScreen(page, 88, 140);
    await expectScreen(page, 'exercise-one.png');
    await home.tap();
    await expectScreen(page, 'menu.png');
    assert.deepEqual(await keysSince(page, from), ['key 49', 'key 27']);
    const again = await openParents(page, { touch: true });
    await again.getByRole('checkbox', { name: /keypad/ }).tap();
    assert.ok(await digit.isVisible());
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('the range and the girl or boy chosen last are on the menu after a reload, and after the game starts again', async () => {
  const { context, page, errors } = await openPage({ viewport: PHONE.viewport });
  try {
    await expectScreen(page, 'menu.png');
    await tapScreen(page, 192, 88);
    await tapScreen(page, 159, 90);
    await expectScreen(page, 'menu-down-right.png');
    await page.reload();
    // Every frame painted from the first menu on shows the choices: none of 1-20 or the girl.
    await page.evaluate(() => {
      window.paintedMenus = [];
      const put = CanvasRenderingContext2D.prototype.putImageData;
      CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
        // The boy's frame (149, 66) and the twentieth step (176, 124): [frame lit, step lit].
        const at = (x, y) => image.data[(y * 320 + x) * 4 + 0] + image.data[(y * 320 + x) * 4 + 1] > 0;
        window.paintedMenus.push([at(149, 66), at(176, 124)]);
        return put.call(this, image, ...rest);
      };
    });
    await expectScreen(page, 'menu-down-right.png');
    assert.deepEqual((await events(page)).slice(0, 2), ['key 208', 'key 205']);
    // The page stays on the last choice: the boy and 1-10.
    await page.keyboard.press('Escape');
    await waitForEvents(page, 'the end', (list) => list.includes('exit 0'));
    await expectScreen(page, 'menu-down-right.png');
    // Back to 1-20 and the girl: the next start shows the game's own start.
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowLeft');
    await expectScreen(page, 'menu.png');
    await page.reload();
    await expectScreen(page, 'menu.png');
    await page.waitForTimeout(300);
    assert.deepEqual(await events(page), []);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('the screen is kept awake while an exercise runs, and let go in the menu; no browser menu over the game', async () => {
  const wakeLock = () => {
    window.wakeEvents = [];
    Object.defineProperty(navigator, 'wakeLock', {
      value: {
        request(type) {
          window.wakeEvents.push(`request ${type}`);
          const lock = new EventTarget();
          lock.release = () => { window.wakeEvents.push('release'); return Promise.resolve(); };
          return Promise.resolve(lock);
        },
      },
    });
  };
  const { context, page, errors } = await openPage({ viewport: TABLET.viewport, setUp: wakeLock });
  try {
    await expectScreen(page, 'menu.png');
    assert.deepEqual(await page.evaluate(() => window.wakeEvents), []);
    await tapScreen(page, 88, 140);
    await page.waitForFunction(() => window.wakeEvents.length >= 1, null, { timeout: WAIT_MS, polling: 100 });
    await page.waitForTimeout(500);
    assert.deepEqual(await page.evaluate(() => window.wakeEvents), ['request screen']);
    await page.getByRole('button', { name: 'Menu (Esc)' }).tap();
    await expectScreen(page, 'menu.png');
    await page.waitForFunction(() => window.wakeEvents.length === 2, null, { timeout: WAIT_MS, polling: 100 });
    assert.deepEqual(await page.evaluate(() => window.wakeEvents), ['request screen', 'release']);

    const prevented = await page.evaluate(() => {
      const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
      document.getElementById('screen').dispatchEvent(event);
      return event.defaultPrevented;
    });
    assert.equal(prevented, true);
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('app')).userSelect), 'none');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
