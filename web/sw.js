// The page offline: this worker keeps every file of one build of the page and
// serves the page from them, so that after a first visit the show plays
// without the network. The build writes the list below: the version and each
// file's SHA-256 (web/tools/finish_page.mjs).
//
// A page runs wholly on one build. A new build's worker takes every file of
// its list from the server and checks it against its SHA-256 before it is
// installed; if any is missing or not that build's (a server half updated),
// the install fails and the older build's copy keeps serving. The new build
// takes over when no page of the older one is left open: the next visit.
// Until then the older worker serves its own files only; the names of the
// program's files carry their content's hash, so no file of one build is
// ever taken for another's. A visitor without this worker (private modes,
// storage cleared) gets the same files from the network.
const BUILD = null;

const scope = self.registration.scope;
// Caches are the origin's: another copy of the page elsewhere on the same
// site keeps its own.
const PREFIX = `vantor ${scope} `;
const CACHE = PREFIX + BUILD.version;
const here = (name) => new URL(name, scope).href;
const names = new Map(Object.keys(BUILD.files).map((name) => [here(name), name]));

const hex = (buffer) => [...new Uint8Array(buffer)].map((b) => b.toString(16).padStart(2, '0')).join('');

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    const results = await Promise.allSettled(Object.entries(BUILD.files).map(async ([name, sha]) => {
      // Past the HTTP cache: it may hold an older index.html.
      const response = await fetch(here(name), { cache: 'no-cache' });
      if (!response.ok) throw new Error(`${name}: the server answers ${response.status}`);
      const body = await response.clone().arrayBuffer();
      if (hex(await crypto.subtle.digest('SHA-256', body)) !== sha)
        throw new Error(`${name} is not the file of version ${BUILD.version}`);
      await cache.put(here(name), response);
    }));
    const failed = results.find((r) => r.status === 'rejected');
    if (failed) {
      await caches.delete(CACHE);
      throw failed.reason;
    }
  })());
});

// Older builds' copies go once this one serves: no page of theirs is open.
self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const key of await caches.keys())
      if (key.startsWith(PREFIX) && key !== CACHE) await caches.delete(key);
  })());
});

// A page that opens while this build waits asks for it (see page.js): when
// that page is the only one open, and so nothing of the older build runs,
// this build takes over at once and the page loads again from it. A reload
// is then a next visit too.
self.addEventListener('message', (event) => {
  // The page sends this to the waiting worker only.
  if (event.data !== 'take-over-if-alone') return;
  event.waitUntil((async () => {
    const open = await self.clients.matchAll({ type: 'window', includeUncontrolled: true });
    if (open.length === 1 && event.source && open[0].id === event.source.id) await self.skipWaiting();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  // The page itself, with any address options (?embed, ?probe): its one file.
  let name = null;
  if (request.mode === 'navigate' && (url.origin + url.pathname === scope || url.origin + url.pathname === here('index.html')))
    name = 'index.html';
  else if (!url.search) name = names.get(url.href) || null;
  if (!name) return;
  // A copy that cannot be read (a newer build, taking over, has just removed
  // this one) leaves the file to the network, like one never kept.
  event.respondWith((async () => {
    const kept = await caches.match(here(name), { cacheName: CACHE }).catch(() => undefined);
    return kept || fetch(request);
  })());
});
