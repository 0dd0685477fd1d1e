// Debian's Firefox ESR, headless, driven over WebDriver BiDi, which Firefox serves itself (no
// driver program): node's own WebSocket, a port of the kernel's choosing, a fresh profile, and
// a PulseAudio server of its own to play into (without a sound server Firefox's audio output
// never starts). The same Page as Chromium's in browser.mjs, as far as the tests use it.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const kFirefox = process.env.NUMERANDIA_FIREFOX ?? '/usr/bin/firefox-esr';

// The profile's settings: nothing of Firefox's own reaches out to the network (this machine's
// tests talk to their own servers only), nothing opens on its own, pages play sound at once.
const kPreferences = {
  'app.update.auto': false,
  'app.update.enabled': false,
  'browser.shell.checkDefaultBrowser': false,
  'browser.startup.homepage_override.mstone': 'ignore',
  'browser.startup.page': 0,
  'browser.safebrowsing.malware.enabled': false,
  'browser.safebrowsing.phishing.enabled': false,
  'browser.safebrowsing.downloads.enabled': false,
  'datareporting.policy.dataSubmissionEnabled': false,
  'datareporting.healthreport.uploadEnabled': false,
  'toolkit.telemetry.enabled': false,
  'extensions.update.enabled': false,
  'network.captive-portal-service.enabled': false,
  'network.connectivity-service.enabled': false,
  'network.dns.disablePrefetch': true,
  'network.prefetch-next': false,
  'services.settings.server': 'http://127.0.0.1:9/',
  'media.autoplay.default': 0,
  // Every address but this machine's own goes to a proxy that is not there.
  'network.proxy.type': 1,
  'network.proxy.http': '127.0.0.1',
  'network.proxy.http_port': 9,
  'network.proxy.ssl': '127.0.0.1',
  'network.proxy.ssl_port': 9,
  'network.proxy.no_proxies_on': 'localhost, 127.0.0.1, [::1]',
};

function userJs() {
  return Object.entries(kPreferences)
    .map(([name, value]) => `user_pref(${JSON.stringify(name)}, ${JSON.stringify(value)});`)
    .join('\n') + '\n';
}

// Key values of the tests ("5", "Enter") as WebDriver's keys.
const kSpecialKeys = {
  Enter: '\uE007', Escape: '\uE00C', Backspace: '\uE003', Tab: '\uE004',
  ArrowLeft: '\uE012', ArrowUp: '\uE013', ArrowRight: '\uE014', ArrowDown: '\uE015',
};
export const webDriverKey = (key) => kSpecialKeys[key] ?? key;

// An expression's value as JSON text, so that any value comes back whole.
const asJson = (expression) =>
  `(async () => JSON.stringify(await (${expression})))().then((json) => json === undefined ? 'null' : json)`;

class BiDiPage {
  constructor(browser, context) {
    this.engine = 'firefox';
    this.browser = browser;
    this.context = context;
    this.errors = [];
  }

  send(method, params = {}) {
    return this.browser.send(method, params);
  }

  noteEvent(message) {
    if (message.method !== 'log.entryAdded' || message.params.source?.context !== this.context) return;
    const entry = message.params;
    if (entry.type === 'javascript' || (entry.type === 'console' && entry.level === 'error')) {
      this.errors.push(entry.text ?? entry.args?.map((arg) => arg.value).join(' '));
    }
  }

  async pageErrors() {
    return this.errors;
  }

  addInitScript(source) {
    return this.send('script.addPreloadScript', {
      functionDeclaration: `() => {\n${source}\n}`, contexts: [this.context],
    });
  }

  async goto(url) {
    await this.send('browsingContext.navigate', { context: this.context, url, wait: 'complete' });
  }

  async evaluate(expression) {
    const reply = await this.send('script.evaluate', {
      expression: asJson(expression), target: { context: this.context }, awaitPromise: true,
    });
    if (reply.type === 'exception') {
      throw new Error(reply.exceptionDetails.text ?? JSON.stringify(reply.exceptionDetails));
    }
    return JSON.parse(reply.result.value);
  }

  call(fn, ...args) {
    return this.evaluate(`(${fn})(...${JSON.stringify(args)})`);
  }

  async setViewport({ width, height, ratio = 1 }) {
    await this.send('browsingContext.setViewport', {
      context: this.context, viewport: { width, height }, devicePixelRatio: ratio,
    });
  }

  async press(...keys) {
    const actions = [];
    for (const key of keys) {
      actions.push({ type: 'keyDown', value: webDriverKey(key) }, { type: 'keyUp', value: webDriverKey(key) });
    }
    await this.send('input.performActions', {
      context: this.context, actions: [{ type: 'key', id: 'keyboard', actions }],
    });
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
    await this.send('input.performActions', {
      context: this.context,
      actions: [{
        type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', x: Math.round(x), y: Math.round(y) },
          { type: 'pointerDown', button: 0 },
          { type: 'pointerUp', button: 0 },
        ],
      }],
    });
  }

  // A PNG of the page's viewport, or of `clip` (CSS pixels) in it.
  async screenshot(clip = undefined) {
    const params = { context: this.context };
    if (clip) params.clip = { type: 'box', ...clip };
    const { data } = await this.send('browsingContext.captureScreenshot', params);
    return Buffer.from(data, 'base64');
  }
}

// A PulseAudio server with a null sink, its socket in `folder`; null where PulseAudio is not
// installed (the page then plays silent, its tones keeping their time all the same).
async function startSoundServer(folder) {
  if (spawnSync('pulseaudio', ['--version']).status !== 0) return null;
  const socket = join(folder, 'pulse-native');
  const child = spawn('pulseaudio', [
    '-n', '--daemonize=no', '--system=false', '--exit-idle-time=-1', '--use-pid-file=no',
    '-L', `module-native-protocol-unix socket=${socket}`, '-L', 'module-null-sink',
  ], { stdio: 'ignore', env: { ...process.env, HOME: folder, XDG_RUNTIME_DIR: folder, PULSE_RUNTIME_PATH: folder } });
  const started = Date.now();
  while (!existsSync(socket)) {
    if (child.exitCode !== null || Date.now() - started > 30_000) {
      child.kill('SIGKILL');
      return null;
    }
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  return { child, server: `unix:${socket}` };
}

class FirefoxBrowser {
  constructor(child, profile, sound) {
    this.engine = 'firefox';
    this.child = child;
    this.sound = sound;
    this.profile = profile;
    this.nextId = 1;
    this.pending = new Map();
    this.pages = [];
    this.exited = new Promise((resolve) => child.once('exit', resolve));
  }

  async connect(url) {
    this.socket = new WebSocket(url);
    await new Promise((resolve, reject) => {
      this.socket.addEventListener('open', resolve, { once: true });
      this.socket.addEventListener('error', () => reject(new Error(`cannot reach Firefox at ${url}`)), { once: true });
    });
    this.socket.addEventListener('message', (event) => this.receive(JSON.parse(event.data)));
    this.socket.addEventListener('close', () => this.failAll(new Error('Firefox closed the connection')));
    await this.send('session.new', { capabilities: {} });
    await this.send('session.subscribe', { events: ['log.entryAdded'] });
  }

  receive(message) {
    const waiting = message.id !== undefined && this.pending.get(message.id);
    if (!waiting) {
      for (const page of this.pages) page.noteEvent(message);
      return;
    }
    this.pending.delete(message.id);
    if (message.type === 'error') {
      waiting.reject(new Error(`${waiting.method}: ${message.error}: ${message.message}`));
    } else {
      waiting.resolve(message.result);
    }
  }

  send(method, params = {}) {
    const id = this.nextId++;
    this.socket.send(JSON.stringify({ id, method, params }));
    return new Promise((resolve, reject) => this.pending.set(id, { resolve, reject, method }));
  }

  failAll(error) {
    for (const waiting of this.pending.values()) waiting.reject(error);
    this.pending.clear();
  }

  async newPage() {
    const { context } = await this.send('browsingContext.create', { type: 'tab' });
    const page = new BiDiPage(this, context);
    this.pages.push(page);
    return page;
  }

  async close() {
    try {
      if (this.socket?.readyState === WebSocket.OPEN) {
        await Promise.race([this.send('browser.close'), this.exited]);
      }
    } catch {
      // Gone already, or going: the kill below makes sure.
    }
    const killed = setTimeout(() => this.child.kill('SIGKILL'), 10_000);
    this.child.kill('SIGTERM');
    await this.exited;
    clearTimeout(killed);
    if (this.sound) {
      const gone = new Promise((resolve) => this.sound.child.once('exit', resolve));
      this.sound.child.kill('SIGKILL');
      if (this.sound.child.exitCode === null && this.sound.child.signalCode === null) await gone;
    }
    rmSync(this.profile, { recursive: true, force: true });
  }
}

// Starts a fresh headless Firefox with a new profile; resolves once its BiDi session is open.
export async function launchFirefox() {
  const profile = mkdtempSync(join(tmpdir(), 'numerandia-firefox-'));
  writeFileSync(join(profile, 'user.js'), userJs());
  const sound = await startSoundServer(profile);
  const env = { ...process.env, MOZ_CRASHREPORTER_DISABLE: '1' };
  if (sound) env.PULSE_SERVER = sound.server;
  const child = spawn(kFirefox, ['--headless', '--no-remote', '--profile', profile,
                                 '--remote-debugging-port=0', 'about:blank'], {
    stdio: ['ignore', 'ignore', 'pipe'], env,
  });
  const browser = new FirefoxBrowser(child, profile, sound);
  try {
    let log = '';
    const url = await new Promise((resolve, reject) => {
      child.stderr.on('data', (chunk) => {
        log = (log + chunk).slice(-4000);
        const found = log.match(/WebDriver BiDi listening on (ws:\/\/\S+)/);
        if (found) resolve(found[1]);
      });
      child.once('exit', (code) => reject(new Error(`Firefox ended (${code}): ${log}`)));
    });
    await browser.connect(`${url}/session`);
    return browser;
  } catch (error) {
    await browser.close();
    throw error;
  }
}
