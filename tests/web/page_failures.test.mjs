// engines: chromium firefox webkit
// A page that cannot start its game says so, in Italian, with what to try, on the page itself,
// in each browser engine: the program missing, cut short or not a program at all, a browser
// without WebAssembly, the site's page opened from disk. Its header stays readable.
import assert from 'node:assert/strict';
import { readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { kWaitMillis } from './support/browser.mjs';
import { openPage, testEngines } from './support/game_page.mjs';

const kNotLoaded = 'Il gioco non si è caricato.';
const wasm = (folder) => join(folder, 'numerandia.wasm');

const kCases = [
  { what: 'the program missing', siteChanges: (folder) => rmSync(wasm(folder)),
    title: kNotLoaded, advice: /numerandia\.wasm manca sul server/ },
  { what: 'the program cut short',
    siteChanges: (folder) => writeFileSync(wasm(folder), readFileSync(wasm(folder)).subarray(0, 40_000)),
    title: kNotLoaded, advice: /danneggiato o incompleto/ },
  { what: 'no program at all', siteChanges: (folder) => writeFileSync(wasm(folder), '<html>Not Found</html>'),
    title: kNotLoaded, advice: /danneggiato o incompleto/ },
  { what: 'a browser without WebAssembly', beforeLoad: 'delete window.WebAssembly;',
    title: 'Questo browser non può far partire il gioco.', advice: /versione recente di Firefox/ },
  // Firefox lets a page from disk load the files beside it, and there the game plays.
  { what: 'the site\'s page opened from disk', fromDisk: true, orPlays: true,
    title: 'Il gioco non parte da questa pagina aperta dal disco.', advice: /Apri invece numerandia\.html/ },
];

// The contrast of two colours "rgb(r, g, b)", as the accessibility guidelines count it.
function contrast(a, b) {
  const luminance = (color) => {
    const [r, g, b] = color.match(/\d+(\.\d+)?/g).slice(0, 3).map((c) => {
      const v = Number(c) / 255;
      return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

for (const engine of testEngines()) {
  for (const { what, title, advice, orPlays, ...how } of kCases) {
    test(`${engine}: ${what}: the page says so in words`, { timeout: 120_000 }, async () => {
      const opened = await openPage({ engine, ...how });
      try {
        const shown = await opened.page.call((millis) => new Promise((resolve, reject) => {
          const failure = document.getElementById('failure');
          const started = performance.now();
          const look = () => {
            if (numerandiaProbe.draws > 0) {
              resolve({ plays: true });
            } else if (!failure.hidden) {
              const box = failure.getBoundingClientRect();
              const style = getComputedStyle(document.querySelector('header p'));
              resolve({
                title: document.getElementById('failure-title').textContent,
                advice: document.getElementById('failure-advice').textContent,
                visible: box.width > 0 && box.height > 0 && getComputedStyle(failure).display !== 'none',
                header: { color: style.color, background: getComputedStyle(document.body).backgroundColor,
                          shown: document.querySelector('header').getBoundingClientRect().height > 0 },
              });
            } else if (performance.now() - started > millis) {
              reject(new Error('no message came'));
            } else {
              setTimeout(look, 20);
            }
          };
          look();
        }), kWaitMillis);
        if (shown.plays && orPlays) return;
        assert.equal(shown.title, title);
        assert.match(shown.advice, advice);
        assert.ok(shown.visible, 'the message is on the page');
        assert.ok(shown.header.shown, 'the header is on the page');
        assert.ok(contrast(shown.header.color, shown.header.background) >= 4.5,
                  `the header reads ${shown.header.color} on ${shown.header.background}`);
      } finally {
        await opened.close();
      }
    });
  }
}
