// The web page's figures, printed as rows "| what | figure | goal |" for bench/run.sh: the
// gzipped size of the site (everything it loads) and of the single file, the time from opening
// the page to its first screen from the network (127.0.0.1), from the service worker's cache
// with the network cut, and from disk as the single file; the grid's size on a phone's and a
// laptop's viewport; the tab's CPU while it waits at a prompt; a typed key to its pixels on
// the canvas. The page runs in Debian's headless Chromium, served by the server of
// `make web-serve`.
//
//   NUMERANDIA_SITE=build-web/site NUMERANDIA_FRAMES_TOOL=build/tests/web_expected_frames \
//     node bench/web_page.mjs
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';

import { launchBrowser } from '../tests/web/support/browser.mjs';
import {
  expectedGame, keyNames, loadFrames, openGamePage, singleFilePath, sitePath, waitForCanvas,
  waitForFirstFrame, waitForText,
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

function gzippedSize(bytes) {
  return gzipSync(bytes, { level: 9 }).length;
}

const kib = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;

function sizes() {
  // Every file of the site is loaded on the first visit: by the page, or by its service worker
  // for the offline cache.
  const files = readdirSync(sitePath()).sort();
  let gzipped = 0;
  let raw = 0;
  for (const file of files) {
    const bytes = readFileSync(join(sitePath(), file));
    raw += bytes.length;
    gzipped += gzippedSize(bytes);
  }
  row(`web page: the site, all it loads, gzipped (${files.join(', ')})`,
      `${kib(gzipped)} (${kib(raw)} as stored)`, 'under 300 KB');
  const single = readFileSync(singleFilePath());
  row('web page: the whole game in one file (numerandia.html), gzipped',
      `${kib(gzippedSize(single))} (${kib(single.length)} as stored)`, 'under 400 KB');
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

// The time from the start of a navigation to the frame that shows the menu and its prompt.
async function timeToMenu(page, menu, frames) {
  await waitForCanvas(page, menu);
  return page.evaluate(`numerandiaProbe.drawLog[${frames - 1}].at`);
}

function rowOfTimes(what, times, goal = '') {
  row(what, `median ${median(times).toFixed(0)} ms (${times.length} openings, ${Math.min(...times).toFixed(0)} to ${Math.max(...times).toFixed(0)} ms)`, goal);
}

// From the start of the navigation to the frame that shows the menu and its prompt: in a
// fresh browser from the network (nothing cached), again on a reload (the browser's caches
// warm), from the service worker's cache with the server gone and the network cut, and the
// single file from disk.
async function openingTimes() {
  const menu = expectedGame('').frames;
  const frames = await framesUpToMenu(menu);
  const cold = [];
  const warm = [];
  const offline = [];
  const fromDisk = [];
  for (let i = 0; i < kOpenings; ++i) {
    const game = await openGamePage();
    try {
      const { page, site } = game;
      cold.push(await timeToMenu(page, menu, frames));
      await page.goto(site.url);
      warm.push(await timeToMenu(page, menu, frames));
      await page.evaluate('navigator.serviceWorker.ready');
      await site.close();
      await page.send('Network.enable');
      await page.send('Network.emulateNetworkConditions', { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
      await page.goto(site.url);
      await waitForFirstFrame(page);
      offline.push(await timeToMenu(page, menu, frames));
    } finally {
      await game.close();
    }
    const single = await openGamePage({ singleFile: true });
    try {
      fromDisk.push(await timeToMenu(single.page, menu, frames));
    } finally {
      await single.close();
    }
  }
  rowOfTimes('web page: opening it from the network (127.0.0.1) to its first screen, new browser', cold, 'under 150 ms');
  rowOfTimes('web page: the same on a reload', warm);
  rowOfTimes('web page: the same from the service worker\'s cache, the network cut', offline, 'under 150 ms');
  rowOfTimes('web page: the single file opened from disk to its first screen', fromDisk, 'under 250 ms');
}

// The grid's size in device pixels once the game has started (the header's room given up).
async function gridSizes() {
  const viewports = [
    { what: 'a phone upright, 390 x 844 CSS px at 3 device px each', width: 390, height: 844, ratio: 3, touch: true, goal: 'at least 370 CSS px wide' },
    { what: 'the same phone sideways, 844 x 390', width: 844, height: 390, ratio: 3, touch: true, goal: '' },
    { what: 'a laptop, 1366 x 768', width: 1366, height: 768, ratio: 1, touch: false, goal: 'at least 1200 device px wide' },
    { what: 'a desktop, 1920 x 1080', width: 1920, height: 1080, ratio: 1, touch: false, goal: '' },
  ];
  for (const { what, goal, ...viewport } of viewports) {
    const game = await openGamePage(viewport);
    try {
      const { page } = game;
      if (viewport.touch) {
        const { x, y } = await page.centreOf('#keypad button[data-key="1"]');
        await page.tap(x, y);
      } else {
        await page.press('1');
      }
      await waitForText(page, 8, '>? 1');
      const grid = await page.evaluate(`(() => {
        const canvas = document.getElementById('screen');
        const [, , width, height] = canvas.dataset.frameArea.split(' ').map(Number);
        const grid = { width: canvas.width * 640 / width, height: canvas.height * 400 / height };
        return { ...grid, css: grid.width / devicePixelRatio, scale: grid.width / 640 };
      })()`);
      row(`web page: the grid on ${what}`,
          `${grid.width.toFixed(0)} x ${grid.height.toFixed(0)} device px (${grid.css.toFixed(0)} CSS px wide, ${grid.scale.toFixed(2)} device px a PC pixel)`, goal);
    } finally {
      await game.close();
    }
  }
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
await gridSizes();
await idleCpu('at a prompt, the cursor blinking', '');
await idleCpu('for any key, nothing blinking', '1\r9\r');
await bareCanvasCpu();
await keyToPixels();
