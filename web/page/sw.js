// The page's service worker: after one visit the page opens and runs
// without a network. Each build has a cache of its own, named by the
// build's fingerprint, which the build writes into this file (so that a new
// build is a new worker); the worker of a new build fills its cache, then
// drops the older ones. The network comes first, so that a page online is
// always the server's; the cache answers when the network does not.
'use strict';
const BUILD = '@BUILD@';
const FILES = @FILES@;
const CACHE = `quilla-${BUILD}`;

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    // Asked of the server anew (revalidated), not taken from the browser's cache unasked.
    await cache.addAll(FILES.map((file) => new Request(file, { cache: 'no-cache' })));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith('quilla-') && name !== CACHE) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    try {
      const response = await fetch(request);
      if (response.ok && response.type === 'basic') {
        // Kept once for every query: the address's query only chooses the program.
        const copy = response.clone();
        event.waitUntil(caches.open(CACHE).then((cache) =>
            cache.put(new URL(request.url).pathname, copy)));
      }
      return response;
    } catch (error) {
      const cached = await caches.match(request, { ignoreSearch: true, cacheName: CACHE });
      if (cached) return cached;
      throw error;
    }
  })());
});
