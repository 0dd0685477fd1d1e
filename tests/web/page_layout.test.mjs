// engines: chromium firefox webkit
// The screen as large as the page allows, and crisp: on a phone held upright (390 x 844 CSS
// pixels at 3 device pixels each) the PC's 640-pixel grid is at least 370 CSS pixels wide; on
// a 1366 x 768 laptop at least 1200 device pixels. The canvas is sized in whole device pixels
// and shows, as a screenshot of it does, none but the PC's 16 colours. On a touch screen the
// keypad is on the page, below the screen held upright and beside it held sideways, and in
// full screen the keys and the keypad go on reaching the game.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { kWaitMillis } from './support/browser.mjs';
import { geometry, openGamePage, testEngines, waitForText } from './support/game_page.mjs';
import { decodePng } from './support/png.mjs';

const kPcColours = new Set([
  0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
  0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff,
]);

// The canvas's pixels and where it stands, once the header has made room for it.
function measure(page) {
  return page.call(() => {
    const canvas = document.getElementById('screen');
    const box = canvas.getBoundingClientRect();
    const keypad = document.getElementById('keypad');
    const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const colours = new Set();
    for (let i = 0; i < rgba.length; i += 4) colours.add((rgba[i] << 16) | (rgba[i + 1] << 8) | rgba[i + 2]);
    const keys = keypad.getBoundingClientRect();
    return {
      ratio: devicePixelRatio, viewport: { width: innerWidth, height: innerHeight },
      canvas: { width: canvas.width, height: canvas.height },
      box: { left: box.left, top: box.top, right: box.right, bottom: box.bottom, width: box.width, height: box.height },
      area: canvas.dataset.frameArea.split(' ').map(Number),
      colours: [...colours],
      keypad: keypad.hidden ? null : { left: keys.left, top: keys.top, right: keys.right, bottom: keys.bottom },
      headerShown: document.getElementById('header').getBoundingClientRect().height > 0,
    };
  });
}

// Whether `value` device pixels is a whole number, give or take the layout's own steps (1/64 of
// a CSS pixel in Chromium), which the browser snaps to device pixels as it paints.
const whole = (value, ratio = 1) => Math.abs(value - Math.round(value)) <= ratio / 64 + 1e-9;

async function startGame(page, touch) {
  if (touch) {
    const { x, y } = await page.centreOf('#keypad button[data-key="1"]');
    await page.tap(x, y);
  } else {
    await page.press('1');
  }
  await waitForText(page, 8, '>? 1');
}

// Checks what every viewport must hold; returns the grid's width in device and CSS pixels.
async function checkCrisp(page, label) {
  const shown = await measure(page);
  assert.equal(shown.headerShown, false, `${label}: the header gives its room up once the game has started`);
  assert.ok(whole(shown.box.width * shown.ratio) && whole(shown.box.height * shown.ratio) &&
            Math.round(shown.box.width * shown.ratio) === shown.canvas.width &&
            Math.round(shown.box.height * shown.ratio) === shown.canvas.height,
            `${label}: the canvas is ${shown.canvas.width} x ${shown.canvas.height} pixels shown on ` +
            `${shown.box.width * shown.ratio} x ${shown.box.height * shown.ratio} device pixels`);
  assert.ok(whole(shown.box.left * shown.ratio, shown.ratio) && whole(shown.box.top * shown.ratio, shown.ratio),
            `${label}: the canvas stands at ${shown.box.left}, ${shown.box.top}, between device pixels`);
  assert.deepEqual(shown.colours.filter((colour) => !kPcColours.has(colour)), [],
                   `${label}: the canvas holds colours that are not the PC's`);
  assert.ok(shown.box.right <= shown.viewport.width && shown.box.bottom <= shown.viewport.height,
            `${label}: the screen is on the page`);

  // A screenshot of the canvas, in device pixels: what the browser puts on the screen, once it
  // has put there what the page holds now.
  await page.evaluate('new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)))');
  const clip = { x: shown.box.left, y: shown.box.top, width: shown.box.width, height: shown.box.height };
  const picture = decodePng(await page.screenshot(page.engine === 'webkit' ? undefined : clip));
  const colours = new Set(picture.pixels);
  if (page.engine === 'webkit') {
    // The whole page: the canvas's part of it.
    colours.clear();
    for (let y = Math.round(shown.box.top); y < Math.round(shown.box.bottom); ++y) {
      for (let x = Math.round(shown.box.left); x < Math.round(shown.box.right); ++x) colours.add(picture.pixels[y * picture.width + x]);
    }
  }
  assert.deepEqual([...colours].filter((colour) => !kPcColours.has(colour)).map((c) => c.toString(16)), [],
                   `${label}: the screenshot holds colours that are not the PC's: the canvas was smoothed`);
  const { frameWidth, gridWidth = 640 } = { ...geometry(), gridWidth: geometry().columns * geometry().cellWidth };
  assert.ok(frameWidth > gridWidth);
  return {
    shown,
    gridDevice: (shown.canvas.width * gridWidth) / shown.area[2],
    gridCss: (shown.box.width * gridWidth) / shown.area[2],
  };
}

for (const engine of testEngines()) {
  test(`${engine}: at 1366 x 768 the grid is at least 1200 device pixels wide, crisp`, { timeout: 240_000 }, async () => {
    const game = await openGamePage({ engine, width: 1366, height: 768 });
    try {
      await startGame(game.page, false);
      const { gridDevice } = await checkCrisp(game.page, '1366 x 768');
      assert.ok(gridDevice >= 1200, `the grid is ${gridDevice} device pixels wide`);
      assert.deepEqual(await game.page.pageErrors(), []);
    } finally {
      await game.close();
    }
  });

  // WebKitGTK shows pages at the display's ratio only, 1 under Xvfb.
  if (engine === 'webkit') continue;
  test(`${engine}: on a 390 x 844 phone at 3 device pixels a CSS pixel the grid is at least 370 CSS pixels wide, crisp`, { timeout: 240_000 }, async () => {
    const touch = engine === 'chromium';
    const game = await openGamePage({ engine, width: 390, height: 844, ratio: 3, touch });
    try {
      await startGame(game.page, touch);
      const { shown, gridCss } = await checkCrisp(game.page, '390 x 844');
      assert.ok(gridCss >= 370, `the grid is ${gridCss} CSS pixels wide`);
      if (touch) {
        assert.ok(shown.keypad.top >= shown.box.bottom, 'the keypad is below the screen');
        assert.ok(shown.keypad.bottom <= 844 && shown.keypad.right <= 390, 'the keypad is on the page');
      }
      assert.deepEqual(await game.page.pageErrors(), []);
    } finally {
      await game.close();
    }
  });
}

// Chromium alone emulates a touch screen here.
if (testEngines().includes('chromium')) {
test('chromium: a phone held sideways has the keypad beside the screen; in full screen keys and keypad play', { timeout: 240_000 }, async () => {
  const game = await openGamePage({ engine: 'chromium', width: 844, height: 390, ratio: 3, touch: true });
  try {
    const { page } = game;
    await startGame(page, true);
    const { shown } = await checkCrisp(page, '844 x 390');
    assert.ok(shown.keypad.left >= shown.box.right, 'the keypad is beside the screen');
    assert.ok(shown.keypad.bottom <= 390 && shown.keypad.right <= 844, 'the keypad is on the page');

    const { x, y } = await page.centreOf('#fullscreen');
    await page.tap(x, y);
    await page.evaluate(`new Promise((resolve, reject) => {
      const pressed = () => document.getElementById('fullscreen').getAttribute('aria-pressed') === 'true';
      const check = () => (document.fullscreenElement && pressed() ? resolve() : setTimeout(check, 20));
      setTimeout(() => reject(new Error('no full screen')), ${kWaitMillis});
      check();
    })`);
    // A key typed, a key tapped: both reach the game's prompt.
    await page.press('2');
    await waitForText(page, 8, '>? 12');
    const key = await page.centreOf('#keypad button[data-key="3"]');
    await page.tap(key.x, key.y);
    await waitForText(page, 8, '>? 123');
    await checkCrisp(page, 'full screen');
    assert.deepEqual(await page.pageErrors(), []);
  } finally {
    await game.close();
  }
});
}
