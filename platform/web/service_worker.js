// The site's service worker. On the first visit it keeps every file of the site in a cache
// named for this build, and from then on serves them from there, with the network or without.
// A new build brings a new name: it fills a cache of its own, and once it takes over the page
// the old one goes. The build writes the name and the list of files into the placeholders.
'use strict';

// Caches of this site only, wherever on its server the site stands.
const kCachePrefix = `numerandia ${self.registration.scope} `;
const kCacheName = kCachePrefix + '@SITE_VERSION@';
const kSiteFiles = @SITE_FILES@;

self.addEventListener('install', (event) => {
  // Fresh from the server, past any copy the browser's own cache may hold.
  const requests = kSiteFiles.map((file) => new Request(file, { cache: 'no-cache' }));
  event.waitUntil(caches.open(kCacheName).then((cache) => cache.addAll(requests)));
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(kCachePrefix) && name !== kCacheName) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith((async () => {
    const cache = await caches.open(kCacheName);
    return (await cache.match(event.request, { ignoreSearch: true })) ?? fetch(event.request);
  })());
});
