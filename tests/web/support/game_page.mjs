// The game's page in a real browser for the end-to-end tests, and what the tests compare it
// with: the native build's renderer frames of the same game on the simulated machine
// (web_expected_frames), and its glyphs for reading the canvas back as text.
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { kWaitMillis, launchBrowser } from './browser.mjs';
import { serveSite } from './site_server.mjs';

const here = dirname(fileURLToPath(import.meta.url));

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the web tests through ctest in build-web`);
  return value;
}

export const sitePath = () => required('NUMERANDIA_SITE');
// The whole game in one file, beside the site.
export const singleFilePath = () => join(sitePath(), '..', 'numerandia.html');

// The engines this run of a test plays the page in (ctest names them, one run each).
export function testEngines() {
  return (process.env.NUMERANDIA_ENGINES ?? 'chromium').split(/\s+/).filter(Boolean);
}

export const probeSource = () => readFileSync(join(here, 'page_probe.js'), 'utf8');

// A copy of `files` of `folder` (all its files unless told) in a new temporary folder, with
// `script` put into the HTML file `page` before any script of its own: for the browsers whose
// driver cannot put a script into a page first. Returns { folder, remove() }.
export function copyWithScript(folder, page, script, files = undefined) {
  const copy = mkdtempSync(join(tmpdir(), 'numerandia-probed-'));
  const names = files ?? readdirSync(folder, { withFileTypes: true })
    .filter((entry) => entry.isFile()).map((entry) => entry.name);
  for (const name of names) copyFileSync(join(folder, name), join(copy, name));
  if (!script) return { folder: copy, remove: () => rmSync(copy, { recursive: true, force: true }) };
  const html = readFileSync(join(folder, page), 'utf8');
  const at = html.indexOf('<meta charset="utf-8">\n') + '<meta charset="utf-8">\n'.length;
  if (at < '<meta charset="utf-8">\n'.length) throw new Error(`${page} has no <meta charset> to put the probe after`);
  writeFileSync(join(copy, page), `${html.slice(0, at)}<script>${script}</script>\n${html.slice(at)}`);
  return { folder: copy, remove: () => rmSync(copy, { recursive: true, force: true }) };
}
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

// A fresh browser of `engine` with the page opened and the probe in it: the site served from
// 127.0.0.1 (from `host` where told), or with `singleFile` the one-file game opened from disk,
// or with `fromDisk` the site's own page opened from disk. `siteChanges(folder)` changes a
// copy of the site before it is served. `width` x `height` CSS pixels at `ratio` device pixels
// each, a touch screen with `touch`; `beforeLoad` is a script run before the probe. Resolves
// to { page, browser, site, url, close() }, where site is null for a page opened from disk.
export async function openPage({
  engine = 'chromium', touch = false, width = 1024, height = 768, ratio = 1, beforeLoad = '',
  singleFile = false, fromDisk = false, siteChanges = null, host = '127.0.0.1',
} = {}) {
  const script = beforeLoad + probeSource();
  const browser = await launchBrowser(engine);
  const cleanups = [() => browser.close()];
  const close = async () => {
    for (const cleanup of cleanups.reverse()) await cleanup();
  };
  try {
    const page = await browser.newPage();
    await page.setViewport({ width, height, ratio, touch });
    // Where the driver cannot put the probe into every page, the page itself holds it.
    const injects = engine !== 'webkit';
    if (injects) await page.addInitScript(script);
    const pageScript = injects ? '' : script;
    let site = null;
    let url;
    if (singleFile) {
      // Alone in a folder, as on a USB stick: nothing beside it to fetch.
      const copy = copyWithScript(dirname(singleFilePath()), 'numerandia.html', pageScript,
                                  ['numerandia.html']);
      cleanups.push(copy.remove);
      url = pathToFileURL(join(copy.folder, 'numerandia.html')).href;
    } else {
      let folder = sitePath();
      if (pageScript || siteChanges || fromDisk) {
        const copy = copyWithScript(folder, 'index.html', pageScript);
        cleanups.push(copy.remove);
        if (siteChanges) siteChanges(copy.folder);
        folder = copy.folder;
      }
      if (fromDisk) {
        url = pathToFileURL(join(folder, 'index.html')).href;
      } else {
        site = await serveSite(folder, { host });
        cleanups.push(site.close);
        url = site.url;
      }
    }
    await page.goto(url);
    return { page, browser, site, url, close };
  } catch (error) {
    await close();
    throw error;
  }
}

// The same, once the game has drawn its first frame.
export async function openGamePage(options = {}) {
  const opened = await openPage(options);
  try {
    await waitForFirstFrame(opened.page);
    return opened;
  } catch (error) {
    await opened.close();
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
  return typeAheadAndWaitForCanvas(page, [], frames);
}

// Types `keys` (key values) ahead, as numerandiaProbe.typeAhead does, and waits as
// waitForCanvas does; the watch begins before the first key, so that a screen the game shows
// only for a moment (a countdown's first second) is seen however long a busy machine takes to
// pass the next command to the page.
export async function typeAheadAndWaitForCanvas(page, keys, frames) {
  const name = typeof frames === 'string' ? frames : '(awaited)';
  if (typeof frames !== 'string') await loadFrames(page, name, frames);
  try {
    return await page.call((key, names, millis) => {
      const decoded = numerandiaProbe.frames[key];
      const shown = numerandiaProbe.afterDraws(() => {
        const index = decoded.findIndex(numerandiaProbe.canvasShows);
        return index >= 0 ? index : undefined;
      }, millis);
      if (names.length > 0) numerandiaProbe.typeAhead(names);
      return shown;
    }, name, keys, kWaitMillis);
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
    const shown = numerandiaProbe.frameShown();
    const pixel = (x, y) => (shown ? shown.pixels[y * shown.width + x] : 0);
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
