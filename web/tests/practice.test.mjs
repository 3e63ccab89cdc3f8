// Practice on the page in Chromium: a parent keeps a set of numbers in the parents' area and
// exercise one then asks only those; a tap on the cat says the question again and the digit typed
// before it stays; with the missed ones sooner a number missed in the record comes back often; the
// record view lists the numbers a child missed most, for a fixture record.
//
// Set by web/test.sh: NUBBO_WEB_DIR (the built page folder), CHROMIUM.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { useChromium, waitFor as waitWithin } from './chromium.mjs';
import { openParents } from './gate.mjs';

const WAIT_MS = 20000;

const chrome = useChromium();
const waitFor = (what, check) => waitWithin(what, check, WAIT_MS);

async function open(setUp = null, query = '?time=1000') {
  const context = await chrome.browser.newContext({ viewport: { width: 1000, height: 700 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  if (setUp) await page.addInitScript(setUp);
  await page.goto(chrome.server.url + query);
  return { context, page, errors };
}

const events = async (page) =>
  (await page.evaluate(() => (window.nubboTrace || []).slice())).map((line) => line.replace(/^\d+ /, ''));

// The menu is on the screen: its outermost border in colour 148.
const menuShown = (page) => page.evaluate(() => window.NubboPage && NubboPage.screenByte(0, 0) === 148);

// The number words said after exercise one's prompt (clip 20), in order.
function numbersAsked(list) {
  const numbers = [];
  for (let i = 1; i < list.length; i++) {
    const play = /^play (\d+)$/.exec(list[i]);
    if (!play || Number(play[1]) >= 20) continue;
    const before = list.slice(0, i).filter((e) => e.startsWith('play ') || e === 'again').pop();
    if (before === 'play 20') numbers.push(Number(play[1]) + 1);
  }
  return numbers;
}

// Waits until exercise one has said its number `count` times and waits for the answer.
async function asked(page, count) {
  return waitFor(`number ${count} said`, async () => {
    const list = await events(page);
    const numbers = numbersAsked(list);
    return numbers.length >= count && list[list.length - 1] === 'idle' ? numbers : null;
  });
}

test('a set kept in the parents\' area is all exercise one asks', async () => {
  const { context, page, errors } = await open();
  try {
    await waitFor('the menu', () => menuShown(page));
    const dialog = await openParents(page);
    const numbers = dialog.locator('#parents-practice-numbers');
    await numbers.fill('25');
    await dialog.locator('#parents-practice-save').click();
    await waitFor('the refusal', async () =>
      /from 1 to 20/.test(await dialog.locator('#parents-practice-note').textContent()));
    await numbers.fill(' 9, 6 ');
    await dialog.locator('#parents-practice-save').click();
    assert.equal(await numbers.inputValue(), '6,9');
    assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('nubbo-practice'))),
      { '': { numbers: '6,9', missed: false } });
    await dialog.locator('#parents-close').click();

    await waitFor('the menu', () => menuShown(page));
    await page.keyboard.press('1');
    for (let turn = 1; turn <= 4; turn++) {
      const numbers = await asked(page, turn);
      await page.keyboard.press(String(numbers[turn - 1]));
    }
    const all = numbersAsked(await events(page));
    assert.ok(all.length >= 4 && all.every((n) => n === 6 || n === 9), `asked ${all}`);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('a tap on the cat says the question again and the digit typed stays', async () => {
  const { context, page, errors } = await open(() => {
    localStorage.setItem('nubbo-practice', JSON.stringify({ '': { numbers: '14', missed: false } }));
  });
  try {
    await waitFor('the menu', () => menuShown(page));
    // A tap on the menu's border is no cat: nothing is said again.
    const box = await page.locator('#screen').boundingBox();
    const tap = (x, y) => page.mouse.click(box.x + (x + 0.5) * box.width / 320, box.y + (y + 0.5) * box.height / 200);
    await page.keyboard.press('1');
    assert.deepEqual(await asked(page, 1), [14]);
    await page.keyboard.press('1');
    await waitFor('the first digit read', async () => (await events(page)).includes('key 49', 1));
    // A point of the cat's head (a coloured pixel inside its picture at 71, 0).
    const [x, y] = await page.evaluate(() => {
      for (let y = 20; y < 60; y++) for (let x = 100; x < 190; x++) if (NubboPage.screenByte(x, y) > 0) return [x, y];
      return [-1, -1];
    });
    assert.ok(x >= 0, 'no cat on the screen');
    await tap(5, 190);  // beside the cat: nothing
    await tap(x, y);
    await waitFor('the question again', async () => (await events(page)).includes('again'));
    await waitFor('its end', async () => (await events(page)).slice(-1)[0] === 'idle');
    await page.keyboard.press('4');
    await waitFor('the praise', async () => (await events(page)).includes('play 21'));
    const list = (await events(page)).filter((e) => e !== 'idle');
    assert.deepEqual(list.slice(0, 7), ['key 49', 'play 20', 'play 13', 'key 49', 'again', 'key 52', 'play 21']);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('the missed ones sooner: a number missed lately comes back often', async () => {
  const { context, page, errors } = await open(() => {
    localStorage.setItem('nubbo-practice', JSON.stringify({ '': { numbers: 'all', missed: true } }));
  });
  try {
    await waitFor('the menu', () => menuShown(page));
    // Yesterday 7 was missed four times, then sixteen other numbers were right.
    await page.evaluate(async () => {
      const d = new Date(Date.now() - 86400000);
      const two = (n) => String(n).padStart(2, '0');
      const day = `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
      const rows = [7, 7, 7, 7, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17];
      for (let i = 0; i < rows.length; i++) {
        const n = rows[i];
        const answer = n === 7 ? 8 : n;
        await NubboProgressStore.add(`${day} 10:${two(i)}:00,1,${n},${answer},${n === 7 ? 0 : 1},`);
      }
    });
    await page.reload();  // the child's rows are read as the page starts
    await waitFor('the menu', () => menuShown(page));
    await page.keyboard.press('1');
    const turns = 10;
    for (let turn = 1; turn <= turns; turn++) {
      const numbers = await asked(page, turn);
      const n = numbers[turn - 1];
      // The child still misses 7 (8 for it); every other number is right.
      await page.keyboard.press(n === 7 ? '8' : String(n).charAt(0));
      if (n >= 10) await page.keyboard.press(String(n).charAt(1));
    }
    const all = numbersAsked(await events(page)).slice(0, turns);
    // Drawn plainly, 7 would come about once in twenty turns.
    assert.ok(all.filter((n) => n === 7).length >= 2, `asked ${all}`);
    assert.ok(all.every((n) => n >= 1 && n <= 20), `asked ${all}`);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('the record view lists the numbers a child missed most', async () => {
  // The wall clock, not a fixed calendar: the rows are of the last two weeks.
  const { context, page, errors } = await open(null, '');
  try {
    await waitFor('the menu', () => menuShown(page));
    // Rows of this week and the week before, in the page's local time.
    await page.evaluate(async () => {
      const stamp = (daysAgo, minute) => {
        const d = new Date(Date.now() - daysAgo * 86400000);
        const two = (n) => String(n).padStart(2, '0');
        return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} 10:${two(minute)}:00`;
      };
      const rows = [
        [9, 1, 9, 6, 0, 'Mia'], [9, 2, 9, 6, 0, 'Mia'], [9, 3, 6, 9, 0, 'Mia'],
        [2, 1, 6, 9, 0, 'Mia'], [1, 2, 6, 9, 0, 'Mia'], [1, 3, 13, 31, 0, 'Mia'],
        [1, 4, 4, 4, 1, 'Mia'], [1, 5, 12, 21, 0, 'Leo'],
      ];
      for (const [days, minute, asked, answer, right, child] of rows) {
        await NubboProgressStore.add(`${stamp(days, minute)},1,${asked},${answer},${right},${child}`);
      }
    });
    const dialog = await openParents(page);
    const missed = dialog.locator('#progress-missed');
    await missed.waitFor({ timeout: WAIT_MS });
    const lines = await missed.locator('p').allTextContents();
    assert.deepEqual(lines, [
      'Mia missed most: 6 (2 this week, 1 the week before), 13 (1 this week, 0 the week before), ' +
        '9 (0 this week, 2 the week before).',
      'Leo missed most: 12 (1 this week, 0 the week before).',
    ]);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
