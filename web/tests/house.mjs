// The house in every engine's tests: how long a tap on it takes to bring the menu to the screen,
// measured inside the page (from the tap's pointerdown to the first painted frame that shows the
// menu), and the answers a test types in exercises one and three.
import { runnerScreen } from './screens.mjs';

// Points of the menu that no exercise screen shares: the stepped border and the three box frames.
const MENU_POINTS = [[0, 0], [5, 5], [314, 194], [59, 120], [130, 120], [201, 120], [88, 30]];

// Run in the page once: from then on window.homeWatch.ms is the time from the last tap on the house
// to the menu on the canvas (null until it shows).
export function watchHomeScript() {
  const menu = runnerScreen('menu.png');
  const expected = MENU_POINTS.map(([x, y]) => [x, y, ...menu.rgba.slice((y * 320 + x) * 4, (y * 320 + x) * 4 + 3)]);
  return `(() => {
    const expected = ${JSON.stringify(expected)};
    const context = document.getElementById('screen').getContext('2d');
    const watch = window.homeWatch = { tapAt: null, ms: null };
    document.addEventListener('pointerdown', (event) => {
      if (event.target.closest && event.target.closest('[data-home]')) {
        watch.tapAt = performance.now();
        watch.ms = null;
      }
    }, true);
    const menuShown = () => expected.every(([x, y, r, g, b]) => {
      const p = context.getImageData(x, y, 1, 1).data;
      return p[0] === r && p[1] === g && p[2] === b;
    });
    const look = () => {
      if (watch.tapAt !== null && watch.ms === null && menuShown()) watch.ms = performance.now() - watch.tapAt;
      requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
    return true;
  })()`;
}

// The right answer on the screen: exercise one's from the number word after its prompt (the trace's
// events from `from` on), exercise three's from the palette index of the last cat's label, which is
// 231 plus the number of cats.
export const CATS_SHOWN = `(() => {
  let most = 0;
  for (let y = 36; y < 166; y++) {
    for (let x = 10; x < 166; x++) {
      const index = NubboPage.screenByte(x, y);
      if (index >= 232 && index <= 251 && index > most) most = index;
    }
  }
  return most > 0 ? most - 231 : null;
})()`;

export function numberWord(events, from) {
  const prompt = events.indexOf('play 20', from);
  if (prompt < 0) return null;
  for (let i = prompt + 1; i < events.length; i++) {
    const match = /^play (\d+)$/.exec(events[i]);
    if (match && Number(match[1]) < 20) return Number(match[1]) + 1;
  }
  return null;
}
