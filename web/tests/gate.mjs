// The parents' gate in Chromium: a press held on "For parents", by mouse or by a finger (touch
// events sent through the DevTools protocol, as Playwright's touchscreen only taps), then the
// question it asks: three number words in letters, typed as digits.
export const HOLD_MS = 2000;

const WORDS = ['zero', 'one', 'two', 'three', 'four', 'five', 'six', 'seven', 'eight', 'nine'];

async function gateCentre(page) {
  const box = await page.getByRole('button', { name: 'For parents' }).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

// Holds the gate for `ms` with a finger (touch) or the mouse.
export async function holdGate(page, ms, { touch = false } = {}) {
  const { x, y } = await gateCentre(page);
  if (touch) {
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
    await page.waitForTimeout(ms);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await cdp.detach();
  } else {
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.waitForTimeout(ms);
    await page.mouse.up();
  }
}

// The gate's question after a hold, as a locator.
export function gateQuestion(page) {
  return page.getByRole('dialog', { name: 'Grown-ups only' });
}

// The digits the question's words ask for ("Type seven, one, four" -> "714").
export function askedDigits(sentence) {
  const match = /^Type ([a-z]+(?:, [a-z]+)*)$/.exec(sentence.trim());
  if (!match) throw new Error(`the gate asks "${sentence}"`);
  return match[1].split(', ').map((word) => {
    const digit = WORDS.indexOf(word);
    if (digit < 0) throw new Error(`"${word}" is no number word`);
    return String(digit);
  }).join('');
}

// Answers the question on the screen with the digit buttons (touch) or the keyboard.
export async function answerGate(page, { touch = false } = {}) {
  const question = gateQuestion(page);
  await question.waitFor({ state: 'visible', timeout: 10000 });
  // A person's next tap comes later than the click the long press makes, which the gate eats.
  await page.waitForTimeout(400);
  const digits = askedDigits(await question.locator('#parents-gate-words').textContent());
  for (const digit of digits) {
    if (touch) await question.getByRole('button', { name: digit, exact: true }).tap();
    else await page.keyboard.press(digit);
  }
  return digits;
}

// Opens the parents' area (unless it is open) through the hold and the question, and waits for it.
export async function openParents(page, options = {}) {
  const dialog = page.getByRole('dialog', { name: 'For parents' });
  if (await dialog.isVisible()) return dialog;
  await holdGate(page, HOLD_MS + 300, options);
  await answerGate(page, options);
  await dialog.waitFor({ state: 'visible', timeout: 10000 });
  return dialog;
}
