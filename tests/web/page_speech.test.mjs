// engines: chromium firefox webkit
// The screen's words reach assistive technology: the hidden mirror holds the rows the canvas
// shows, the question's among them while it shows, and the live region says the verdict when
// it comes. In Chromium through the accessibility tree itself, over the DevTools protocol; in
// the other engines through the page's text.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { kWaitMillis } from './support/browser.mjs';
import { openGamePage, testEngines, waitForText } from './support/game_page.mjs';

// The page's text as a screen reader gets it: the names in the accessibility tree (Chromium),
// and the text of the live region.
async function readAloud(page) {
  const live = await page.evaluate('document.getElementById("speech").innerText');
  if (page.engine !== 'chromium') {
    return { all: await page.evaluate('document.getElementById("screen-text").innerText'), live };
  }
  const { nodes } = await page.send('Accessibility.getFullAXTree');
  const names = nodes.filter((node) => !node.ignored).map((node) => node.name?.value ?? '');
  // The live region's own words, from the tree.
  const byId = new Map(nodes.map((node) => [node.nodeId, node]));
  const region = nodes.find((node) => (node.properties ?? []).some(
    (property) => property.name === 'live' && property.value.value === 'polite'));
  assert.ok(region, 'the page has a polite live region');
  const words = [];
  const walk = (node) => {
    if (node.role?.value === 'StaticText') words.push(node.name.value);
    for (const child of node.childIds ?? []) if (byId.has(child)) walk(byId.get(child));
  };
  walk(region);
  return { all: names.join('\n'), live, liveInTree: words.join('\n') };
}

async function waitForReading(page, check, what) {
  const started = Date.now();
  for (;;) {
    const reading = await readAloud(page);
    if (check(reading)) return reading;
    if (Date.now() - started > kWaitMillis) throw new Error(`${what}; read aloud: ${JSON.stringify(reading)}`);
    await page.evaluate('new Promise((resolve) => setTimeout(resolve, 50))');
  }
}

for (const engine of testEngines()) {
  test(`${engine}: the question is in the page's words while it shows, the verdict in its live region`, { timeout: 240_000 }, async () => {
    const game = await openGamePage({ engine });
    try {
      const { page } = game;
      if (engine === 'chromium') await page.send('Accessibility.enable');
      await page.type('1');
      await page.press('Enter');
      await page.type('9');
      await page.press('Enter');
      await waitForText(page, 10, 'Premi un tasto qualsiasi...');
      await page.type('x');
      const rows = await waitForText(page, 8, '?');
      const [, first, second] = rows[7].match(/QUANTO FA\s+(\d+)\s*\+\s*(\d+)\s*\?/);
      const question = `QUANTO FA ${first} + ${second} ?`;
      const asked = await waitForReading(page, (reading) => reading.all.includes(question), 'no question');
      assert.match(asked.live, new RegExp(question.replace(/[+?]/g, '\\$&')));
      if (engine === 'chromium') assert.ok(asked.liveInTree.includes(question));

      await page.type(String(Number(first) + Number(second)));
      await page.press('Enter');
      const judged = await waitForReading(page, (reading) => reading.live.includes('Bravo!Risposta esatta!'), 'no verdict');
      assert.notEqual(judged.live, asked.live);
      assert.match(judged.live, /Ancora\(S\/N\)\?/);
      if (engine === 'chromium') assert.ok(judged.liveInTree.includes('Bravo!Risposta esatta!'));
      assert.ok(judged.all.includes('Bravo!Risposta esatta!'), 'the mirror holds the verdict');
      // The page's language is the game's.
      assert.equal(await page.evaluate('document.documentElement.lang'), 'it');
      assert.deepEqual(await page.pageErrors(), []);
    } finally {
      await game.close();
    }
  });
}
