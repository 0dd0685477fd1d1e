// The browsers the page's tests run in. Debian's Chromium, headless, driven over the DevTools
// protocol on a pipe (no driver, no network port): pages, scripts in them, trusted key and
// touch events, and every error the page reports. Firefox (firefox.mjs) and WebKit
// (webkit.mjs) give the same Page, as far as the tests use it.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { launchFirefox } from './firefox.mjs';
import { launchWebKit } from './webkit.mjs';

const kChromium = process.env.NUMERANDIA_CHROMIUM ?? '/usr/bin/chromium';
// Generous: a busy machine with two cores may take its time, and a test that waits for an
// event must not fail for a slow one.
export const kWaitMillis = 60_000;

function chromiumArguments(profile) {
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profile}`, '--remote-debugging-pipe',
  ];
  // Chromium's sandbox refuses to run as root.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  args.push('about:blank');
  return args;
}

// The protocol's messages on file descriptors 3 (to the browser) and 4 (from it), each a JSON
// text ended by a NUL byte.
class Connection {
  constructor(toBrowser, fromBrowser) {
    this.toBrowser = toBrowser;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = new Set();
    let buffered = Buffer.alloc(0);
    fromBrowser.on('data', (chunk) => {
      buffered = Buffer.concat([buffered, chunk]);
      for (let end = buffered.indexOf(0); end >= 0; end = buffered.indexOf(0)) {
        const message = JSON.parse(buffered.subarray(0, end).toString('utf8'));
        buffered = buffered.subarray(end + 1);
        this.receive(message);
      }
    });
  }

  receive(message) {
    const waiting = message.id !== undefined && this.pending.get(message.id);
    if (!waiting) {
      for (const listener of this.listeners) listener(message);
      return;
    }
    this.pending.delete(message.id);
    if (message.error) {
      waiting.reject(new Error(`${waiting.method}: ${message.error.message}`));
    } else {
      waiting.resolve(message.result);
    }
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    this.toBrowser.write(JSON.stringify(message) + '\0');
    return new Promise((resolve, reject) => this.pending.set(id, { resolve, reject, method }));
  }

  failAll(error) {
    for (const waiting of this.pending.values()) waiting.reject(error);
    this.pending.clear();
  }
}

// Key events as the browser's own input gives them: key value, physical key, Windows key
// code and the text the key types.
function keyDescription(key) {
  const named = {
    Enter: { code: 'Enter', keyCode: 13, text: '\r' },
    Escape: { code: 'Escape', keyCode: 27 },
    Backspace: { code: 'Backspace', keyCode: 8 },
    Tab: { code: 'Tab', keyCode: 9 },
    ArrowLeft: { code: 'ArrowLeft', keyCode: 37 },
    ArrowUp: { code: 'ArrowUp', keyCode: 38 },
    ArrowRight: { code: 'ArrowRight', keyCode: 39 },
    ArrowDown: { code: 'ArrowDown', keyCode: 40 },
  };
  if (named[key]) return { key, ...named[key] };
  if (/^[0-9]$/.test(key)) return { key, code: `Digit${key}`, keyCode: key.charCodeAt(0), text: key };
  if (/^[a-zA-Z]$/.test(key)) {
    const upper = key.toUpperCase();
    return { key, code: `Key${upper}`, keyCode: upper.charCodeAt(0), text: key };
  }
  if (key === ' ') return { key, code: 'Space', keyCode: 32, text: key };
  return { key, code: '', keyCode: 0, text: key };
}

export class Page {
  constructor(connection, sessionId) {
    this.engine = 'chromium';
    this.connection = connection;
    this.sessionId = sessionId;
    this.errors = [];
    this.listeners = new Map();
    connection.listeners.add((message) => {
      if (message.sessionId !== sessionId) return;
      this.noteError(message);
      for (const listener of this.listeners.get(message.method) ?? []) listener(message.params);
    });
  }

  // Everything the page reports as an error: console.error, uncaught exceptions, the
  // browser's own error messages (a failed load, a refused feature).
  noteError(message) {
    const { method, params } = message;
    if (method === 'Runtime.exceptionThrown') {
      this.errors.push(params.exceptionDetails.exception?.description ?? params.exceptionDetails.text);
    } else if (method === 'Runtime.consoleAPICalled' && ['error', 'assert'].includes(params.type)) {
      this.errors.push(params.args.map((arg) => arg.value ?? arg.description).join(' '));
    } else if (method === 'Log.entryAdded' && params.entry.level === 'error') {
      this.errors.push(params.entry.text);
    }
  }

  send(method, params = {}) {
    return this.connection.send(method, params, this.sessionId);
  }

  async pageErrors() {
    return this.errors;
  }

  // The page `width` x `height` CSS pixels at `ratio` device pixels each, a phone's or a
  // tablet's (touch events, a coarse pointer) with `touch`.
  async setViewport({ width, height, ratio = 1, touch = false }) {
    await this.send('Emulation.setDeviceMetricsOverride', {
      width, height, deviceScaleFactor: ratio, mobile: touch,
    });
    if (touch) await this.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
  }

  // A PNG of the page's viewport, or of `clip` (CSS pixels) in it, in device pixels.
  async screenshot(clip = undefined) {
    const params = { format: 'png' };
    if (clip) params.clip = { ...clip, scale: 1 };
    const { data } = await this.send('Page.captureScreenshot', params);
    return Buffer.from(data, 'base64');
  }

  on(method, listener) {
    if (!this.listeners.has(method)) this.listeners.set(method, new Set());
    this.listeners.get(method).add(listener);
    return () => this.listeners.get(method).delete(listener);
  }

  nextEvent(method) {
    return new Promise((resolve) => {
      const stop = this.on(method, (params) => {
        stop();
        resolve(params);
      });
    });
  }

  // Runs `source` in every document the page opens from now on, before the page's own scripts.
  addInitScript(source) {
    return this.send('Page.addScriptToEvaluateOnNewDocument', { source });
  }

  async goto(url) {
    const loaded = this.nextEvent('Page.loadEventFired');
    const { errorText } = await this.send('Page.navigate', { url });
    if (errorText) throw new Error(`loading ${url}: ${errorText}`);
    await loaded;
  }

  // The value of `expression` in the page; a promise is awaited. Throws the page's exception.
  async evaluate(expression) {
    const { result, exceptionDetails } = await this.send('Runtime.evaluate', {
      expression, awaitPromise: true, returnByValue: true,
    });
    if (exceptionDetails) {
      throw new Error(exceptionDetails.exception?.description ?? exceptionDetails.text);
    }
    return result.value;
  }

  // Calls `fn` in the page with `args` (JSON values) and returns its value.
  call(fn, ...args) {
    return this.evaluate(`(${fn})(...${JSON.stringify(args)})`);
  }

  // Types each key of `keys` (a key value: "5", "s", "Enter"...) as the keyboard would.
  async press(...keys) {
    for (const key of keys) {
      const { code, keyCode, text } = keyDescription(key);
      const common = { key, code, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode };
      await this.send('Input.dispatchKeyEvent', { type: text ? 'keyDown' : 'rawKeyDown', text, unmodifiedText: text, ...common });
      await this.send('Input.dispatchKeyEvent', { type: 'keyUp', ...common });
    }
  }

  // Types every character of `text` as a key.
  type(text) {
    return this.press(...text);
  }

  // The centre of the element `selector` picks, in CSS pixels of the page.
  async centreOf(selector) {
    const box = await this.call((chosen) => {
      const rect = document.querySelector(chosen).getBoundingClientRect();
      return { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 };
    }, selector);
    return box;
  }

  // A click of the mouse's main button at the centre of the element `selector` picks.
  async click(selector) {
    const { x, y } = await this.centreOf(selector);
    for (const type of ['mousePressed', 'mouseReleased']) {
      await this.send('Input.dispatchMouseEvent', { type, x, y, button: 'left', clickCount: 1 });
    }
  }

  // A finger's tap at (x, y) in CSS pixels of the page.
  async tap(x, y) {
    await this.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
    await this.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  }
}

export class Browser {
  constructor(process, connection, profile) {
    this.engine = 'chromium';
    this.process = process;
    this.connection = connection;
    this.profile = profile;
    this.exited = new Promise((resolve) => process.once('exit', resolve));
  }

  // A new tab, with the page's errors collected from the start.
  async newPage() {
    const { targetId } = await this.connection.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await this.connection.send('Target.attachToTarget', { targetId, flatten: true });
    const page = new Page(this.connection, sessionId);
    await page.send('Page.enable');
    await page.send('Runtime.enable');
    await page.send('Log.enable');
    return page;
  }

  // The browser's processes and what CPU time each has used, in seconds.
  async processes() {
    const { processInfo } = await this.connection.send('SystemInfo.getProcessInfo');
    return processInfo;
  }

  async close() {
    try {
      await Promise.race([this.connection.send('Browser.close'), this.exited]);
    } catch {
      this.process.kill('SIGKILL');
    }
    await this.exited;
    rmSync(this.profile, { recursive: true, force: true });
  }
}

// The engines, by the names the tests give them.
export const kEngines = ['chromium', 'firefox', 'webkit'];

// Starts a fresh browser of `engine`, with a new empty profile.
export function launchBrowser(engine = 'chromium') {
  if (engine === 'firefox') return launchFirefox();
  if (engine === 'webkit') return launchWebKit();
  if (engine !== 'chromium') throw new Error(`no browser engine ${engine}`);
  return launchChromium();
}

// Starts a fresh headless Chromium with a new empty profile.
async function launchChromium() {
  const profile = mkdtempSync(join(tmpdir(), 'numerandia-chromium-'));
  const child = spawn(kChromium, chromiumArguments(profile), {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'],
  });
  let log = '';
  child.stderr.on('data', (chunk) => { log = (log + chunk).slice(-4000); });
  const connection = new Connection(child.stdio[3], child.stdio[4]);
  child.once('exit', (code) => connection.failAll(new Error(`Chromium ended (${code}): ${log}`)));
  const browser = new Browser(child, connection, profile);
  await connection.send('Browser.getVersion');
  return browser;
}
