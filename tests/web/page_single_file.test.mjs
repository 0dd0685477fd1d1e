// engines: chromium firefox webkit
// The whole game in one file (numerandia.html), alone in a folder and opened from disk as a
// double-click opens it, in each browser engine: it plays a level-0 time-out to the screen
// the renderer draws for the same game on the simulated machine, with no error on the page.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  expectedGame, keyNames, openGamePage, testEngines, waitForCanvas,
} from './support/game_page.mjs';

for (const engine of testEngines()) {
  test(`${engine}: the single file plays a level-0 time-out from disk`, { timeout: 240_000 }, async () => {
    const keys = '1\r0\rx';
    const expected = expectedGame(keys);
    assert.ok(expected.text.some((row) => row.includes("Mi dispiace,il tempo e' scaduto.")));
    const game = await openGamePage({ engine, singleFile: true });
    try {
      assert.match(await game.page.evaluate('location.href'), /^file:/);
      await waitForCanvas(game.page, expectedGame('').frames);
      await game.page.call((names) => numerandiaProbe.typeAhead(names), keyNames(keys));
      await waitForCanvas(game.page, expected.frames);
      // What only a site has is not asked for from disk.
      assert.equal(await game.page.evaluate('document.querySelector("link[rel=manifest]")'), null);
      assert.deepEqual(await game.page.pageErrors(), []);
    } finally {
      await game.close();
    }
  });
}
