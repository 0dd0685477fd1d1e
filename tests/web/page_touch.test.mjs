// engines: chromium
// The page on a tablet, end to end in headless Chromium with a touch screen: the keypad below
// the screen plays a whole question with taps alone, the cancel key included.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { openGamePage, waitForText } from './support/game_page.mjs';

async function tapKey(page, key) {
  const { x, y } = await page.centreOf(`#keypad button[data-key="${key}"]`);
  await page.tap(x, y);
}

async function tapKeys(page, ...keys) {
  for (const key of keys) await tapKey(page, key);
}

test('the keypad plays a question on a touch screen', { timeout: 240_000 }, async () => {
  const game = await openGamePage({ touch: true, width: 768, height: 1024 });
  try {
    const { page } = game;
    assert.equal(await page.evaluate('document.getElementById("keypad").hidden'), false);
    // The canvas is sized in whole device pixels, one of its pixels on each, and the keypad
    // is on the page.
    const size = await page.evaluate(
      '(() => { const c = document.getElementById("screen"); const r = c.getBoundingClientRect(); ' +
      'return { canvas: [c.width, c.height], shown: [r.width * devicePixelRatio, r.height * devicePixelRatio], ' +
      'keypadBottom: document.getElementById("keypad").getBoundingClientRect().bottom }; })()');
    assert.deepEqual(size.shown, size.canvas);
    assert.ok(size.keypadBottom <= 1024, 'the keypad is on the page');

    await tapKeys(page, '1', 'Enter');
    await waitForText(page, 9, 'Scegli il livello');
    await tapKeys(page, '9', 'Enter');
    await waitForText(page, 10, 'Premi un tasto qualsiasi...');
    await tapKey(page, 'S');
    const rows = await waitForText(page, 8, 'QUANTO FA');
    const [, first, second] = rows[7].match(/QUANTO FA\s+(\d+)\s*\+\s*(\d+)/);
    const sum = String(Number(first) + Number(second));

    // A wrong digit first, taken back with the cancel key.
    await tapKeys(page, sum[0] === '9' ? '8' : '9', 'C');
    await tapKeys(page, ...sum, 'Enter');
    await waitForText(page, 15, 'Bravo!Risposta esatta!');
    assert.deepEqual(await page.pageErrors(), []);
  } finally {
    await game.close();
  }
});
