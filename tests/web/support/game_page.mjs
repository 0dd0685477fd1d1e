// The game's page in headless Chromium for the end-to-end tests, and what the tests compare it
// with: the native build's renderer frames of the same game on the simulated machine
// (web_expected_frames), and its glyphs for reading the canvas back as text.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { kWaitMillis, launchBrowser } from './browser.mjs';
import { serveSite } from './site_server.mjs';

const here = dirname(fileURLToPath(import.meta.url));

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the web tests through ctest in build-web`);
  return value;
}

export const sitePath = () => required('NUMERANDIA_SITE');
const framesTool = () => required('NUMERANDIA_FRAMES_TOOL');

function runFramesTool(...args) {
  return JSON.parse(execFileSync(framesTool(), args, { maxBuffer: 64 << 20 }).toString('utf8'));
}

let cachedGeometry = null;
// The frame's size, its border, the cells and the 256 glyphs of the renderer.
export function geometry() {
  cachedGeometry ??= runFramesTool('geometry');
  return cachedGeometry;
}

// The game on the simulated machine with `keys` typed ahead ("\r" for Enter): the rows of its
// screen as text, its frames (base64 RGB) in every blink phase, the tones it sounded. The
// screen is the last one, or with `atMillis` the one shown that long after the start.
export function expectedGame(keys, atMillis = undefined) {
  const game = runFramesTool('game', keys, ...(atMillis === undefined ? [] : [String(atMillis)]));
  game.text = game.rows.map((codes) => String.fromCharCode(...codes));
  return game;
}

// Key values of the page for the characters of a script.
export function keyNames(keys) {
  const named = { '\r': 'Enter', '\x1b': 'Escape', '\b': 'Backspace' };
  return [...keys].map((c) => named[c] ?? c);
}

// A fresh browser with the site served from 127.0.0.1, the probe in place and the page
// loaded; `touch` makes it a touch screen; `beforeLoad` is a script run before the probe.
export async function openGamePage({ touch = false, width = 1024, height = 768, beforeLoad = '' } = {}) {
  const site = await serveSite(sitePath());
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage();
    await page.send('Emulation.setDeviceMetricsOverride', {
      width, height, deviceScaleFactor: 1, mobile: touch,
    });
    if (touch) {
      await page.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
    }
    await page.addInitScript(beforeLoad + readFileSync(join(here, 'page_probe.js'), 'utf8'));
    await page.goto(site.url);
    await waitForFirstFrame(page);
    return {
      page, browser, site,
      async close() {
        await browser.close();
        await site.close();
      },
    };
  } catch (error) {
    await browser.close();
    await site.close();
    throw error;
  }
}

export function waitForFirstFrame(page) {
  return page.evaluate(`numerandiaProbe.afterDraws(() => numerandiaProbe.draws > 0, ${kWaitMillis})`);
}

// Hands `frames` (base64 RGB) to the page under `name`, decoded there once, so that a later
// waitForCanvas costs the page little while the game runs.
export function loadFrames(page, name, frames) {
  return page.call(async (key, frameList) => {
    numerandiaProbe.frames ??= {};
    numerandiaProbe.frames[key] = await Promise.all(frameList.map(numerandiaProbe.decodeBase64));
  }, name, frames);
}

// Waits until the canvas shows exactly one of the frames loaded under `name` (or of `frames`,
// base64 RGB), pixel for pixel; resolves with its index.
export async function waitForCanvas(page, frames) {
  const name = typeof frames === 'string' ? frames : '(awaited)';
  if (typeof frames !== 'string') await loadFrames(page, name, frames);
  try {
    return await page.call((key, millis) => {
      const decoded = numerandiaProbe.frames[key];
      return numerandiaProbe.afterDraws(() => {
        const index = decoded.findIndex(numerandiaProbe.canvasShows);
        return index >= 0 ? index : undefined;
      }, millis);
    }, name, kWaitMillis);
  } catch (error) {
    const rows = await screenText(page);
    throw new Error(`${error.message}; the canvas shows:\n${rows.join('\n')}`);
  }
}

// The canvas read back as the 25 rows of codes it shows, and the count of frames drawn by
// then: each cell matched against the glyphs in its own two colours (printable characters
// first where glyphs look alike). A cell no glyph matches (under the cursor, say) reads 0.
export function readCanvas(page) {
  return page.call((geo) => {
    const canvas = document.getElementById('screen');
    const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const pixel = (x, y) => {
      const at = (y * canvas.width + x) * 4;
      return (rgba[at] << 16) | (rgba[at + 1] << 8) | rgba[at + 2];
    };
    const codesInOrder = [];
    for (let code = 32; code < 127; ++code) codesInOrder.push(code);
    for (let code = 0; code < 256; ++code) if (code < 32 || code >= 127) codesInOrder.push(code);
    const byPattern = new Map();
    for (const code of codesInOrder) {
      const key = geo.glyphs[code].join(',');
      if (!byPattern.has(key)) byPattern.set(key, code);
    }
    const fullRow = (1 << geo.cellWidth) - 1;
    const rows = [];
    for (let row = 0; row < geo.rows; ++row) {
      const codes = [];
      for (let column = 0; column < geo.columns; ++column) {
        const left = geo.borderX + column * geo.cellWidth;
        const top = geo.borderY + row * geo.cellHeight;
        const background = pixel(left, top);
        const pattern = [];
        for (let y = 0; y < geo.cellHeight; ++y) {
          let bits = 0;
          for (let x = 0; x < geo.cellWidth; ++x) {
            bits = (bits << 1) | (pixel(left + x, top + y) !== background ? 1 : 0);
          }
          pattern.push(bits);
        }
        const inverse = pattern.map((bits) => fullRow & ~bits);
        codes.push(byPattern.get(pattern.join(',')) ?? byPattern.get(inverse.join(',')) ?? 0);
      }
      rows.push(String.fromCharCode(...codes));
    }
    return { rows, draws: numerandiaProbe.draws };
  }, geometry());
}

// The canvas read back as text, one string per row.
export async function screenText(page) {
  return (await readCanvas(page)).rows;
}

// Waits until the canvas, read as text, holds `text` on row `row` (1-based); resolves with
// the rows.
export async function waitForText(page, row, text) {
  const started = Date.now();
  for (;;) {
    const { rows, draws } = await readCanvas(page);
    if (rows[row - 1].includes(text)) return rows;
    if (Date.now() - started > kWaitMillis) {
      throw new Error(`row ${row} never showed "${text}"; the screen:\n${rows.join('\n')}`);
    }
    // The next frame on the canvas is the next chance.
    await page.evaluate(`numerandiaProbe.afterDraws(() => numerandiaProbe.draws > ${draws}, ${kWaitMillis})`);
  }
}
