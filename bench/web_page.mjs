// The web page's figures, printed as rows "| what | figure | goal |" for bench/run.sh: the
// gzipped size of what the page loads, the time from opening the page on 127.0.0.1 to its
// first screen, the tab's CPU while it waits at a prompt, and a typed key to its pixels on the
// canvas. The page runs in Debian's headless Chromium, served by the tests' static server.
//
//   NUMERANDIA_SITE=build-web/site NUMERANDIA_FRAMES_TOOL=build/tests/web_expected_frames \
//     node bench/web_page.mjs
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';

import { launchBrowser } from '../tests/web/support/browser.mjs';
import {
  expectedGame, keyNames, loadFrames, openGamePage, sitePath, waitForCanvas,
} from '../tests/web/support/game_page.mjs';

const kOpenings = 7;
const kIdleSeconds = 20;
const kKeys = 120;

function row(what, figure, goal = '') {
  console.log(`| ${what} | ${figure} | ${goal} |`);
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function spread(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return `median ${at(0.5).toFixed(1)} ms, p99 ${at(0.99).toFixed(1)} ms, max ${sorted[sorted.length - 1].toFixed(1)} ms (${values.length} keys)`;
}

function sizes() {
  const files = ['index.html', 'numerandia.js', 'numerandia.wasm'];
  let gzipped = 0;
  let raw = 0;
  for (const file of files) {
    const bytes = readFileSync(join(sitePath(), file));
    raw += bytes.length;
    gzipped += gzipSync(bytes, { level: 9 }).length;
  }
  row('web page: what it loads, gzipped (index.html, numerandia.js, numerandia.wasm)',
      `${(gzipped / 1024).toFixed(1)} KiB (${(raw / 1024).toFixed(1)} KiB as stored)`, 'under 300 KB');
}

// The same digest of a frame as the page probe's canvasDigest, from base64 RGB.
function frameDigest(base64) {
  let hash = 0x811c9dc5;
  for (const byte of Buffer.from(base64, 'base64')) hash = Math.imul(hash ^ byte, 0x01000193) >>> 0;
  return hash;
}

// How many frames the page puts on its canvas up to the menu with its prompt, found once with
// a digest of every frame (too slow to time), to be counted in the runs that are timed.
async function framesUpToMenu(menu) {
  const digests = new Set(menu.map(frameDigest));
  const game = await openGamePage({ beforeLoad: 'window.numerandiaDigestFrames = true;' });
  try {
    await waitForCanvas(game.page, menu);
    const seen = await game.page.evaluate('numerandiaProbe.frameDigests');
    const index = seen.findIndex((digest) => digests.has(digest));
    if (index < 0) throw new Error('no frame was the menu');
    return index + 1;
  } finally {
    await game.close();
  }
}

// From the start of the navigation to the frame that shows the menu and its prompt, in a
// fresh browser (nothing cached) and again on a reload (the browser's caches warm).
async function openingTimes() {
  const menu = expectedGame('').frames;
  const frames = await framesUpToMenu(menu);
  const cold = [];
  const warm = [];
  for (let i = 0; i < kOpenings; ++i) {
    const game = await openGamePage();
    try {
      for (const times of [cold, warm]) {
        if (times === warm) await game.page.goto(game.site.url);
        await waitForCanvas(game.page, menu);
        times.push(await game.page.evaluate(`numerandiaProbe.drawLog[${frames - 1}].at`));
      }
    } finally {
      await game.close();
    }
  }
  row('web page: opening it on 127.0.0.1 to its first screen, new browser',
      `median ${median(cold).toFixed(0)} ms (${kOpenings} openings, ${Math.min(...cold).toFixed(0)} to ${Math.max(...cold).toFixed(0)} ms)`,
      'under 150 ms');
  row('web page: the same on a reload',
      `median ${median(warm).toFixed(0)} ms (${Math.min(...warm).toFixed(0)} to ${Math.max(...warm).toFixed(0)} ms)`, '');
}

// The CPU time of the tab's renderer process and of its main thread, in seconds.
async function tabCpu(page) {
  const { metrics } = await page.send('Performance.getMetrics');
  const value = (name) => metrics.find((metric) => metric.name === name).value;
  return { process: value('ProcessTime'), thread: value('ThreadTime') };
}

// The page waiting for a key for kIdleSeconds after `keys` (typed ahead).
async function idleCpu(what, keys) {
  const game = await openGamePage();
  try {
    await game.page.send('Performance.enable', { timeDomain: 'threadTicks' });
    await waitForCanvas(game.page, expectedGame('').frames);
    if (keys) {
      await game.page.call((names) => numerandiaProbe.typeAhead(names), keyNames(keys));
      await waitForCanvas(game.page, expectedGame(keys).frames);
    }
    const before = await tabCpu(game.page);
    const drawsBefore = await game.page.evaluate('numerandiaProbe.draws');
    const started = process.hrtime.bigint();
    await game.page.evaluate(`new Promise((resolve) => setTimeout(resolve, ${kIdleSeconds * 1000}))`);
    const seconds = Number(process.hrtime.bigint() - started) / 1e9;
    const after = await tabCpu(game.page);
    const draws = (await game.page.evaluate('numerandiaProbe.draws')) - drawsBefore;
    const percent = (used) => `${((100 * used) / seconds).toFixed(2)} %`;
    row(`web page: the tab's CPU while it waits ${what}`,
        `${percent(after.process - before.process)} of a core (its main thread ${percent(after.thread - before.thread)}; ${(draws / seconds).toFixed(1)} frames a second)`,
        'under 1 % of a core');
  } finally {
    await game.close();
  }
}

// What the browser itself spends on that many frames: a bare page whose canvas, set up as
// the game's is, blinks a cursor-sized rectangle at the cursor's rate.
async function bareCanvasCpu() {
  const html = `<!doctype html><canvas width="704" height="448"></canvas><script>
    const context = document.querySelector('canvas').getContext('2d', { alpha: false, desynchronized: true });
    let shown = false;
    setInterval(() => {
      shown = !shown;
      context.fillStyle = shown ? '#ffff55' : '#aa0000';
      context.fillRect(100, 100, 8, 2);
    }, 1000 / 7.5);
  </script>`;
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage();
    await page.send('Performance.enable', { timeDomain: 'threadTicks' });
    await page.goto(`data:text/html;base64,${Buffer.from(html).toString('base64')}`);
    const before = await tabCpu(page);
    const started = process.hrtime.bigint();
    await page.evaluate(`new Promise((resolve) => setTimeout(resolve, ${kIdleSeconds * 1000}))`);
    const seconds = Number(process.hrtime.bigint() - started) / 1e9;
    const after = await tabCpu(page);
    row('web page, for comparison: a bare canvas blinking a cursor-sized rectangle as often',
        `${((100 * (after.process - before.process)) / seconds).toFixed(2)} % of a core`, '');
  } finally {
    await browser.close();
  }
}

// Digits typed at the menu's prompt, one at a time as the keyboard sends them, each from its
// key event to the frame that shows it (the cursor's blink puts smaller frames in between).
async function keyToPixels() {
  const game = await openGamePage();
  try {
    await loadFrames(game.page, 'menu', expectedGame('').frames);
    await waitForCanvas(game.page, 'menu');
    const latencies = [];
    while (latencies.length < kKeys) {
      for (let i = 0; i < 30 && latencies.length < kKeys; ++i) {
        const drawsBefore = await game.page.evaluate('numerandiaProbe.draws');
        await game.page.press(String(i % 10));
        const latency = await game.page.call((seen, millis) => numerandiaProbe.afterDraws(() => {
          const key = numerandiaProbe.keyTimes[numerandiaProbe.keyTimes.length - 1];
          const echo = numerandiaProbe.drawLog.slice(seen).find((draw) => draw.at >= key && draw.height >= 16);
          return echo ? echo.at - key : undefined;
        }, millis), drawsBefore, 60_000);
        latencies.push(latency);
      }
      await game.page.press('Escape');
      await waitForCanvas(game.page, 'menu');
    }
    row('web page: a typed key to its pixels on the canvas', spread(latencies), 'median under 20 ms');
  } finally {
    await game.close();
  }
}

sizes();
await openingTimes();
await idleCpu('at a prompt, the cursor blinking', '');
await idleCpu('for any key, nothing blinking', '1\r9\r');
await bareCanvasCpu();
await keyToPixels();
