// The page's service worker: after one visit the page opens and runs
// without a network, and at once from the cache. Each build has a cache of
// its own, named by the build's fingerprint, which the build writes into
// this file, so that a new build is a new worker: the browser finds it when
// the page opens, the new worker fills its cache from the server, takes
// over and drops the older caches, and the page then opens the new build
// (page.js). One worker answers every file from one build's cache.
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
    // The address's query only chooses the program: one page for every query.
    const cached = await caches.match(request, { ignoreSearch: true, cacheName: CACHE });
    if (cached) return cached;
    const response = await fetch(request);
    if (response.ok && response.type === 'basic') {
      const copy = response.clone();
      event.waitUntil(caches.open(CACHE).then((cache) =>
          cache.put(new URL(request.url).pathname, copy)));
    }
    return response;
  })());
});
