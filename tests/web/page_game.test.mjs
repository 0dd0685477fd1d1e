// engines: chromium firefox webkit
// The whole game in the page, end to end in each browser engine: the start screen and a game
// typed ahead to its score, each compared pixel for pixel with the renderer's frame of the
// same game on the simulated machine; a new game from its start state; no error on the page.
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import { test } from 'node:test';

import {
  expectedGame, keyNames, loadFrames, openGamePage, screenText, sitePath, testEngines,
  typeAheadAndWaitForCanvas, waitForCanvas,
} from './support/game_page.mjs';

const kTestMillis = 240_000;

// The first question of an addition typed ahead at level 9, and its sum, as the simulated
// machine draws it.
function firstAdditionAndSum() {
  const keys = '1\r9\rx';
  const question = expectedGame(keys, 0).text.find((row) => row.includes('QUANTO FA'));
  const [, first, second] = question.match(/QUANTO FA\s+(\d+)\s*\+\s*(\d+)/);
  return { keys, sum: String(Number(first) + Number(second)) };
}

for (const engine of testEngines()) {
test(`${engine}: the start screen is the renderer's frame of the menu, and only the site's files are loaded`, { timeout: kTestMillis }, async () => {
  const game = await openGamePage({ engine });
  try {
    await waitForCanvas(game.page, expectedGame('').frames);
    const siteFiles = new Set(['/', ...readdirSync(sitePath()).map((file) => `/${file}`)]);
    for (const file of ['/', '/numerandia.js', '/numerandia.wasm']) {
      assert.ok(game.site.requests.includes(file), `${file} was not loaded: ${game.site.requests}`);
    }
    assert.deepEqual(game.site.requests.filter((file) => !siteFiles.has(file)), []);
    assert.equal(await game.page.evaluate('document.getElementById("keypad").hidden'), true);
    assert.deepEqual(await game.page.pageErrors(), []);
  } finally {
    await game.close();
  }
});

test(`${engine}: a whole game typed ahead ends on the score, pixel for pixel; a new game starts afresh`, { timeout: kTestMillis }, async () => {
  const { keys, sum } = firstAdditionAndSum();
  // One right answer, no other question, no other operation: the score and the farewell.
  const script = `${keys}${sum}\rn\rn\r`;
  const expected = expectedGame(script);
  assert.equal(expected.ended, true);
  assert.ok(expected.text.some((row) => row.includes('Grazie per la partita!')));

  const game = await openGamePage({ engine });
  try {
    await waitForCanvas(game.page, expectedGame('').frames);
    await game.page.call((names) => numerandiaProbe.typeAhead(names), keyNames(script));
    await waitForCanvas(game.page, expected.frames);
    assert.equal(await game.page.evaluate('document.getElementById("new-game").hidden'), false);

    // Keys after the end belong to no game, and the score stays; the button starts a game
    // from the start state, with the same first question.
    await loadFrames(game.page, 'start', expectedGame('').frames);
    await loadFrames(game.page, 'question', expectedGame(keys, 0).frames);
    await game.page.press('5', 'Enter');
    await game.page.click('#new-game');
    await waitForCanvas(game.page, 'start');
    assert.equal(await game.page.evaluate('document.getElementById("new-game").hidden'), true);
    // Shown for the countdown's first second.
    await typeAheadAndWaitForCanvas(game.page, keyNames(keys), 'question');
    assert.ok((await screenText(game.page)).some((row) => row.includes('QUANTO FA')));
    assert.deepEqual(await game.page.pageErrors(), []);
  } finally {
    await game.close();
  }
});
}
