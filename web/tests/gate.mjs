// The parents' gate in Chromium: a press held on "For parents", by mouse or by a finger (touch
// events sent through the DevTools protocol, as Playwright's touchscreen only taps).
export const HOLD_MS = 2000;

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

// Opens the parents' area (unless it is open) and waits for it.
export async function openParents(page, options = {}) {
  const dialog = page.getByRole('dialog', { name: 'For parents' });
  if (await dialog.isVisible()) return dialog;
  await holdGate(page, HOLD_MS + 300, options);
  await dialog.waitFor({ state: 'visible', timeout: 10000 });
  // A person's next tap comes later than the click the long press makes, which the gate eats.
  await page.waitForTimeout(400);
  return dialog;
}
