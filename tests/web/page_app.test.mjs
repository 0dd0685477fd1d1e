// engines: chromium
// The site as an app, in Chromium, which tells over the DevTools protocol what a browser makes
// of it: installable with no error, its manifest and icons as a home screen wants them, its
// service worker keeping it under a name that holds the build's version, and, once opened, a
// reload with the network cut plays the game.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { kWaitMillis } from './support/browser.mjs';
import {
  expectedGame, geometry, keyNames, openGamePage, sitePath, waitForCanvas, waitForFirstFrame,
} from './support/game_page.mjs';
import { pngSize } from './support/png.mjs';

const kTestMillis = 240_000;

// The service worker in control and its cache filled.
function waitForServiceWorker(page) {
  return page.evaluate(`(async () => {
    const registration = await navigator.serviceWorker.ready;
    if (!navigator.serviceWorker.controller) {
      await new Promise((resolve) => navigator.serviceWorker.addEventListener('controllerchange', resolve, { once: true }));
    }
    return registration.scope;
  })()`);
}

// The colour of frame pixel (x, y) of base64 RGB frame `frame`, as "#rrggbb".
function colourAt(frame, x, y) {
  const bytes = Buffer.from(frame, 'base64');
  const at = (y * geometry().frameWidth + x) * 3;
  return '#' + [...bytes.subarray(at, at + 3)].map((b) => b.toString(16).padStart(2, '0')).join('');
}

test('the site is installable: its manifest, icons and service worker', { timeout: kTestMillis }, async () => {
  const game = await openGamePage();
  try {
    const { page, site } = game;
    await waitForServiceWorker(page);
    const { installabilityErrors } = await page.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);

    const { url, errors, data } = await page.send('Page.getAppManifest');
    assert.deepEqual(errors, []);
    assert.equal(url, `${site.url}manifest.webmanifest`);
    const manifest = JSON.parse(data);
    assert.equal(manifest.name, 'Numerandia');
    assert.equal(manifest.short_name, 'Numerandia');
    assert.equal(manifest.lang, 'it');
    assert.match(manifest.description, /moltiplicazioni e divisioni/);
    assert.equal(new URL(manifest.start_url, url).href, site.url);
    assert.equal(new URL(manifest.scope, url).href, site.url);
    assert.ok(['fullscreen', 'standalone'].includes(manifest.display));
    assert.match(manifest.orientation, /^landscape/);
    // The PC screen's colours: the game's screen and its border.
    const menu = expectedGame('').frames[0];
    const { borderX, borderY } = geometry();
    assert.equal(manifest.theme_color, colourAt(menu, borderX, borderY));
    assert.equal(manifest.background_color, colourAt(menu, 0, 0));

    // Each icon is a picture of the size it claims; one is maskable; the favicon is a picture.
    const icons = [...manifest.icons.map((icon) => icon.src),
                   await page.evaluate('document.querySelector("link[rel=icon]").getAttribute("href")')];
    for (const icon of manifest.icons) {
      const [width, height] = icon.sizes.split('x').map(Number);
      assert.deepEqual(pngSize(readFileSync(join(sitePath(), icon.src))), { width, height }, icon.src);
    }
    for (const size of ['192x192', '512x512']) {
      assert.ok(manifest.icons.some((icon) => icon.sizes === size && icon.purpose.includes('any')), size);
    }
    assert.ok(manifest.icons.some((icon) => icon.purpose.includes('maskable')));
    for (const icon of icons) {
      assert.ok(site.requests.includes(`/${icon}`) || (await page.evaluate(`fetch(${JSON.stringify(icon)}).then((r) => r.ok)`)), icon);
    }
    assert.deepEqual(pngSize(readFileSync(join(sitePath(), 'favicon.png'))), { width: 64, height: 64 });

    // The cache is the one of this build: its name holds the version the build wrote.
    const version = readFileSync(join(sitePath(), 'sw.js'), 'utf8').match(/kCachePrefix \+ '([^']+)'/)[1];
    assert.match(version, /^\d+\.\d+\.\d+-[0-9a-f]{16}$/);
    assert.deepEqual(await page.evaluate('caches.keys()'), [`numerandia ${site.url} ${version}`]);
    assert.deepEqual(await page.pageErrors(), []);
  } finally {
    await game.close();
  }
});

test('once opened, the page plays with the network cut', { timeout: kTestMillis }, async () => {
  const keys = '1\r0\rx';
  const expected = expectedGame(keys);
  const game = await openGamePage();
  try {
    const { page, site } = game;
    await waitForServiceWorker(page);
    // No server any more, and no network for the page either.
    await site.close();
    await page.send('Network.enable');
    await page.send('Network.emulateNetworkConditions', {
      offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1,
    });
    const loaded = page.nextEvent('Page.loadEventFired');
    await page.send('Page.reload', { ignoreCache: false });
    await loaded;
    await waitForFirstFrame(page);
    await waitForCanvas(page, expectedGame('').frames);
    await page.call((names) => numerandiaProbe.typeAhead(names), keyNames(keys));
    await waitForCanvas(page, expected.frames);
    assert.equal(await page.evaluate('navigator.onLine'), false);
    assert.deepEqual(await page.pageErrors(), []);
  } finally {
    await game.close();
  }
});
