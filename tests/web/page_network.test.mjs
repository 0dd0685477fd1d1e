// engines: chromium
// network: own
// The site served to a class as `make web-serve WEB_HOST=0.0.0.0` serves it: the server lists
// an address for each network of the machine (here a network of the test's own, see
// support/with_test_network.sh) with its QR code, sends each file with its type and no folder,
// and the page opened at an address that is not the loopback one plays a level-0 time-out.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { get } from 'node:http';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { launchBrowser } from './support/browser.mjs';
import {
  copyWithScript, expectedGame, keyNames, probeSource, sitePath, waitForCanvas, waitForFirstFrame,
} from './support/game_page.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const kServer = join(here, '..', '..', 'tools', 'web', 'serve.mjs');
const kQrModules = /[█▀▄]{10}/;

// The server started as make web-serve starts it, on a port of the kernel's choosing; resolves
// once it has printed its addresses, to { output, stop() }.
async function startServer(root) {
  const child = spawn(process.execPath, [kServer, '--root', root, '--host', '0.0.0.0', '--port', '0'],
                      { stdio: ['ignore', 'pipe', 'pipe'] });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
    await exited;
  };
  let output = '';
  try {
    await new Promise((resolve, reject) => {
      child.stdout.on('data', (chunk) => {
        output += chunk;
        if (output.includes('Ctrl-C')) resolve();
      });
      child.stderr.on('data', (chunk) => { output += chunk; });
      child.once('exit', (code) => reject(new Error(`the server ended (${code}): ${output}`)));
    });
  } catch (error) {
    await stop();
    throw error;
  }
  return { output, stop };
}

// The status and body of a GET of `path` exactly as written (fetch would tidy it first).
function rawGet(base, path) {
  const { hostname, port } = new URL(base);
  return new Promise((resolve, reject) => {
    get({ hostname, port, path }, (response) => {
      let body = '';
      response.on('data', (chunk) => { body += chunk; });
      response.on('end', () => resolve({ status: response.statusCode, body }));
    }).on('error', reject);
  });
}

// The addresses the server printed, one a network, as { name, url }.
function printedAddresses(output) {
  return [...output.matchAll(/^ {2}(\S+): (http:\/\/\S+)$/gm)].map(([, name, url]) => ({ name, url }));
}

test('served to the local network, the page plays at an address that is not the loopback one', { timeout: 240_000 }, async (t) => {
  // A folder in the site, to see that none is listed.
  const copy = copyWithScript(sitePath(), 'index.html', '');
  mkdirSync(join(copy.folder, 'notes'));
  writeFileSync(join(copy.folder, 'notes', 'secret.txt'), 'not for the pupils');
  const server = await startServer(copy.folder);
  let browser = null;
  try {
    const addresses = printedAddresses(server.output);
    const outside = addresses.find(({ url }) => !/^http:\/\/(127\.|\[::1\])/.test(url));
    if (!outside) {
      t.skip(`the machine is on no network but the loopback one (the server said: ${server.output.trim()})`);
      return;
    }
    if (process.env.NUMERANDIA_TEST_NETWORK === 'namespace') {
      assert.deepEqual(addresses.map(({ name }) => name), ['numerandia0']);
      assert.match(outside.url, /^http:\/\/198\.51\.100\.1:\d+\/$/);
    }
    if (spawnSync('qrencode', ['--version']).status === 0) {
      assert.match(server.output, kQrModules, 'a QR code for each address');
    }

    // Each file with its type; no folder listed; nothing outside the site.
    const typeOf = async (path) => (await fetch(new URL(path, outside.url))).headers.get('content-type');
    assert.equal(await typeOf('numerandia.wasm'), 'application/wasm');
    assert.equal(await typeOf('manifest.webmanifest'), 'application/manifest+json');
    assert.match(await typeOf('sw.js'), /^text\/javascript/);
    assert.match(await typeOf('./'), /^text\/html/);
    const notes = await fetch(new URL('notes', outside.url), { redirect: 'follow' });
    assert.equal(notes.status, 404);
    assert.ok(!(await notes.text()).includes('secret'), 'the folder is listed');
    for (const path of ['/notes/', '/%2e%2e/%2e%2e/etc/passwd', '/notes/..%2f..%2f..%2fetc%2fpasswd',
                        '/../../etc/passwd', '/.hidden']) {
      const { status, body } = await rawGet(outside.url, path);
      assert.equal(status, 404, path);
      assert.ok(!body.includes('secret') && !body.includes('root:'), `${path} gives away ${body}`);
    }

    browser = await launchBrowser('chromium');
    const page = await browser.newPage();
    await page.addInitScript(probeSource());
    await page.goto(outside.url);
    await waitForFirstFrame(page);
    const keys = '1\r0\rx';
    await waitForCanvas(page, expectedGame('').frames);
    await page.call((names) => numerandiaProbe.typeAhead(names), keyNames(keys));
    await waitForCanvas(page, expectedGame(keys).frames);
    // A plain address on a local network is no secure context: no service worker there, and
    // the page plays without one.
    assert.equal(await page.evaluate('window.isSecureContext'), false);
    assert.deepEqual(await page.pageErrors(), []);
  } finally {
    if (browser) await browser.close();
    await server.stop();
    copy.remove();
  }
});
