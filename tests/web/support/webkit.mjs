// WebKit, the engine of Safari and of every browser on an iPad: Debian's WebKitGTK MiniBrowser
// on an X server of its own (Xvfb), driven by WebKitWebDriver over classic WebDriver with
// node's own fetch. The same Page as Chromium's in browser.mjs, as far as the tests use it,
// but for scripts run before the page's own, which WebDriver cannot put in a page: the page
// reports its errors through the tests' probe, which game_page.mjs puts into the page itself.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { webDriverKey } from './firefox.mjs';

const kDriver = process.env.NUMERANDIA_WEBKIT_DRIVER ?? '/usr/bin/WebKitWebDriver';
const kMiniBrowser = process.env.NUMERANDIA_MINIBROWSER ??
                     '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const kStartMillis = 60_000;
const kScriptMillis = 600_000;

// An X server on a display number it picks itself (-displayfd), so no two runs share one.
async function startXServer() {
  const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1200x24', '-nolisten', 'tcp'],
                      { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
  let log = '';
  child.stderr.on('data', (chunk) => { log = (log + chunk).slice(-2000); });
  const display = await new Promise((resolve, reject) => {
    let text = '';
    child.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(`:${text.trim()}`);
    });
    child.once('exit', (code) => reject(new Error(`Xvfb ended (${code}): ${log}`)));
  });
  return { child, display };
}

// A port the kernel says is free now; WebKitWebDriver takes a number, not 0. Should another
// program take it in between, the driver fails to start and says so.
function freePort() {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

function stopped(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) resolve();
    else child.once('exit', resolve);
  });
}

class WebDriverPage {
  constructor(browser) {
    this.engine = 'webkit';
    this.browser = browser;
  }

  send(method, path, body) {
    return this.browser.command(method, path, body);
  }

  // The page's errors, as the probe in it has noted them.
  async pageErrors() {
    return (await this.evaluate('window.numerandiaProbe ? numerandiaProbe.errors : ["the probe is missing"]'));
  }

  addInitScript() {
    throw new Error('WebDriver puts no script into a page before its own');
  }

  async goto(url) {
    await this.send('POST', '/url', { url });
  }

  async evaluate(expression) {
    const script = `const done = arguments[arguments.length - 1];
      (async () => JSON.stringify(await (${expression})))().then(
        (json) => done({ json: json === undefined ? 'null' : json }),
        (error) => done({ error: String(error && error.stack ? error.message + '\\n' + error.stack : error) }));`;
    const reply = await this.send('POST', '/execute/async', { script, args: [] });
    if (reply.error) throw new Error(reply.error);
    return JSON.parse(reply.json);
  }

  call(fn, ...args) {
    return this.evaluate(`(${fn})(...${JSON.stringify(args)})`);
  }

  // The window sized so that its page is `width` x `height` CSS pixels. WebKitGTK has no
  // other ratio than the display's, 1 under Xvfb.
  async setViewport({ width, height, ratio = 1 }) {
    if (ratio !== 1) throw new Error('WebKit here shows pages at 1 device pixel per CSS pixel only');
    let outer = { width, height };
    for (let attempt = 0; attempt < 3; ++attempt) {
      await this.send('POST', '/window/rect', outer);
      const inner = await this.evaluate('({ width: innerWidth, height: innerHeight })');
      if (inner.width === width && inner.height === height) return;
      outer = { width: outer.width + width - inner.width, height: outer.height + height - inner.height };
    }
    throw new Error(`the window does not give a page of ${width} x ${height}`);
  }

  async performActions(actions) {
    await this.send('POST', '/actions', { actions });
    await this.send('DELETE', '/actions');
  }

  async press(...keys) {
    const actions = [];
    for (const key of keys) {
      actions.push({ type: 'keyDown', value: webDriverKey(key) }, { type: 'keyUp', value: webDriverKey(key) });
    }
    await this.performActions([{ type: 'key', id: 'keyboard', actions }]);
  }

  type(text) {
    return this.press(...text);
  }

  async centreOf(selector) {
    return this.call((chosen) => {
      const rect = document.querySelector(chosen).getBoundingClientRect();
      return { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 };
    }, selector);
  }

  async click(selector) {
    const { x, y } = await this.centreOf(selector);
    await this.performActions([{
      type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
      actions: [
        { type: 'pointerMove', x: Math.round(x), y: Math.round(y), origin: 'viewport' },
        { type: 'pointerDown', button: 0 },
        { type: 'pointerUp', button: 0 },
      ],
    }]);
  }

  // A PNG of the page's viewport.
  async screenshot() {
    return Buffer.from(await this.send('GET', '/screenshot'), 'base64');
  }
}

class WebKitBrowser {
  constructor() {
    this.engine = 'webkit';
    this.children = [];
    this.home = mkdtempSync(join(tmpdir(), 'numerandia-webkit-'));
  }

  async request(method, path, body) {
    const response = await fetch(`${this.base}${path}`, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const reply = await response.json();
    if (!response.ok || reply.value?.error) {
      throw new Error(`${method} ${path}: ${reply.value?.error}: ${reply.value?.message}`);
    }
    return reply.value;
  }

  command(method, path, body) {
    return this.request(method, `/session/${this.session}${path}`, body);
  }

  async start() {
    const x = await startXServer();
    this.children.push(x.child);
    const port = await freePort();
    this.base = `http://127.0.0.1:${port}`;
    // A home of its own: the browser keeps its caches and storage there, not in the user's.
    const env = { ...process.env, DISPLAY: x.display, HOME: this.home, XDG_CACHE_HOME: join(this.home, 'cache'),
                  XDG_DATA_HOME: join(this.home, 'data'), XDG_CONFIG_HOME: join(this.home, 'config') };
    // A process group of its own, which the browser it starts joins: closing ends them all.
    const driver = spawn(kDriver, [`--port=${port}`, '--host=local'],
                         { stdio: ['ignore', 'ignore', 'pipe'], env, detached: true });
    this.children.push(driver);
    let log = '';
    driver.stderr.on('data', (chunk) => { log = (log + chunk).slice(-2000); });
    const started = Date.now();
    for (;;) {
      if (driver.exitCode !== null) throw new Error(`WebKitWebDriver ended (${driver.exitCode}): ${log}`);
      try {
        if ((await this.request('GET', '/status')).ready) break;
      } catch {
        // Not listening yet.
      }
      if (Date.now() - started > kStartMillis) throw new Error(`WebKitWebDriver did not start: ${log}`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    const { sessionId } = await this.request('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: kMiniBrowser, args: ['--automation'] } } },
    });
    this.session = sessionId;
    await this.command('POST', '/timeouts', { script: kScriptMillis, pageLoad: kStartMillis });
  }

  // The one page of the session.
  async newPage() {
    if (this.page) throw new Error('WebKit here has one page a browser');
    this.page = new WebDriverPage(this);
    return this.page;
  }

  async close() {
    try {
      if (this.session) await this.request('DELETE', `/session/${this.session}`);
    } catch {
      // Gone already: the processes are stopped below all the same.
    }
    for (const child of [...this.children].reverse()) {
      const group = (signal) => {
        try {
          process.kill(child.spawnargs[0] === kDriver ? -child.pid : child.pid, signal);
        } catch {
          // Gone already.
        }
      };
      group('SIGTERM');
      const killed = setTimeout(() => group('SIGKILL'), 10_000);
      await stopped(child);
      clearTimeout(killed);
    }
    // The browser's own processes may still be leaving their caches.
    rmSync(this.home, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
  }
}

// Starts an X server, WebKitWebDriver and a MiniBrowser session in it.
export async function launchWebKit() {
  const browser = new WebKitBrowser();
  try {
    await browser.start();
    return browser;
  } catch (error) {
    await browser.close();
    throw error;
  }
}
