// The page as it is served, in headless Chromium and over plain HTTP:
//   node web/tests/serving_test.mjs --page build-web/page --pcsim build/pcsim
// - every text and wasm file goes out brotli- or gzip-compressed as asked,
//   with its type and validator, and decodes to the file itself;
// - what a first visit transfers (the server's bytes, headers and the
//   service worker's own requests included) stays within the budget;
// - a missing file is named with its status, and a script that fails with
//   its error; without JavaScript the page says what it needs, and the
//   address follows the choices;
// - the page can be installed as an app; after one visit it runs without
//   the server, and a new build replaces the one kept.
// Exits 77 (skipped) when Chromium or its driver is not installed.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';

import { Keys, PAGE_FILES, Rig, startServer } from './rig.mjs';

const BUDGET_BYTES = 300 * 1000;
const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm', '.bin': 'application/octet-stream',
  '.txt': 'text/plain; charset=utf-8', '.svg': 'image/svg+xml',
  '.webmanifest': 'application/manifest+json',
};

const rig = await Rig.open('serving_test');
const { browser } = rig;

// One request as it goes over the wire: status, headers, the body as sent.
function get(url, headers = {}) {
  return new Promise((resolve, reject) => {
    http.get(url, { headers }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers,
                                         body: Buffer.concat(chunks) }));
    }).on('error', reject);
  });
}

const DECODE = { br: zlib.brotliDecompressSync, gzip: zlib.gunzipSync };

async function encodings() {
  const files = [...PAGE_FILES, 'font-licence.txt'];
  for (const file of files) {
    const original = fs.readFileSync(path.join(rig.pageDir, file));
    for (const [accept, coding] of [['gzip, deflate, br', 'br'], ['gzip', 'gzip'],
                                    ['identity', undefined], ['br;q=0, gzip', 'gzip']]) {
      const what = `${file} for Accept-Encoding "${accept}"`;
      const got = await get(`${rig.server.url}${file}`, { 'Accept-Encoding': accept });
      rig.check(got.status === 200 && got.headers['content-encoding'] === coding, `${what}: sent ${coding || 'as it is'}`,
                `${got.status} ${got.headers['content-encoding']}`);
      rig.check(got.headers['content-type'] === TYPES[path.extname(file)], `${what}: type`,
                got.headers['content-type']);
      rig.check(got.headers.vary === 'Accept-Encoding' && got.headers['cache-control'] === 'no-cache' &&
                /^"[^"]+"$/.test(got.headers.etag || ''), `${what}: cache headers`,
                JSON.stringify(got.headers));
      const body = coding ? DECODE[coding](got.body) : got.body;
      rig.check(body.equals(original), `${what}: decodes to the file`);
      const again = await get(`${rig.server.url}${file}`,
                              { 'Accept-Encoding': accept, 'If-None-Match': got.headers.etag });
      rig.check(again.status === 304 && again.body.length === 0, `${what}: unchanged, 304`, `${again.status}`);
    }
  }
  // "*" stands for every coding the header does not name.
  for (const [accept, coding] of [['*', 'br'], ['br;q=0, *', 'gzip'], ['gzip, *;q=0', 'gzip'],
                                  ['*;q=0', undefined], ['br;q=0, gzip;q=0, *', undefined]]) {
    const got = await get(`${rig.server.url}page.js`, { 'Accept-Encoding': accept });
    rig.check(got.status === 200 && got.headers['content-encoding'] === coding,
              `Accept-Encoding "${accept}": sent ${coding || 'as it is'}`,
              `${got.status} ${got.headers['content-encoding']}`);
  }
  const root = await get(rig.server.url, { 'Accept-Encoding': 'br' });
  rig.check(root.headers['content-encoding'] === 'br' &&
            DECODE.br(root.body).equals(fs.readFileSync(path.join(rig.pageDir, 'index.html'))),
            'the folder\'s address is index.html, compressed');
  const missing = await get(`${rig.server.url}nothing.js`);
  rig.check(missing.status === 404 && missing.body.toString() === 'Not found: /nothing.js\n',
            'a missing file: 404 and its name', `${missing.status} ${missing.body}`);
  const above = await get(`${rig.server.url}..%2fCMakeCache.txt`);
  rig.check(above.status === 404, 'nothing above the folder is served', `${above.status}`);
}

// If-None-Match as HTTP has it: "*", a list, weak tags (compared weakly);
// and a request line as long as a shared link of the page's older form.
async function conditionalAndLong() {
  const url = `${rig.server.url}quilla.wasm`;
  const { headers } = await get(url, { 'Accept-Encoding': 'br' });
  const tag = headers.etag;
  for (const [ifNoneMatch, status] of [
    ['*', 304], [`"other", ${tag}`, 304], [`W/${tag}`, 304], [`W/"other",W/${tag}`, 304],
    ['"other"', 200], [`${tag.slice(0, -1)}x"`, 200],
  ]) {
    const got = await get(url, { 'Accept-Encoding': 'br', 'If-None-Match': ifNoneMatch });
    rig.check(got.status === status, `If-None-Match ${ifNoneMatch}: ${status}`, `${got.status}`);
  }
  // A link of almost 2 MiB, the longest a browser sends: '12+3=' is 9
  // characters encoded.
  const link = `${rig.server.url}?program=calc&host=sample&keys=` +
               encodeURIComponent('12+3='.repeat(Math.floor(2 * 1024 * 1024 / 9) - 8));
  const long = await get(link);
  rig.check(long.status === 200 && long.body.length > 0,
            `a link of ${link.length} characters is served`, `${long.status}`);
}

// A first visit in a fresh origin: the page's own transfers (resource
// timing) and all the server sent once the service worker is ready.
async function transferBudget() {
  const server = await startServer(rig.pageDir);
  try {
    await browser.go(`${server.url}?program=calc&host=sample`);
    await rig.settle('the first visit');
    const page = await browser.run(`return navigator.serviceWorker.ready.then(() => {
      const entries = [...performance.getEntriesByType('navigation'),
                       ...performance.getEntriesByType('resource')];
      return entries.map((e) => ({ name: new URL(e.name).pathname, transfer: e.transferSize,
                                   body: e.encodedBodySize, decoded: e.decodedBodySize,
                                   coding: e.contentEncoding }));
    });`);
    const total = page.reduce((sum, e) => sum + e.transfer, 0);
    const sent = server.bytesSent();
    console.log(`budget: a first visit transfers ${(sent / 1000).toFixed(1)} KB (limit ` +
                `${BUDGET_BYTES / 1000} KB), of it the page's own requests ` +
                `${(total / 1000).toFixed(1)} KB: ` +
                page.map((e) => `${e.name} ${e.transfer} (${e.decoded})`).join(', '));
    rig.check(sent <= BUDGET_BYTES, 'budget: the bytes a first visit transfers');
    const plain = page.filter((e) => e.coding !== undefined && !['br', 'gzip'].includes(e.coding));
    rig.check(plain.length === 0, 'the browser received every file compressed', JSON.stringify(plain));
  } finally {
    server.closeAllConnections();
    server.close();
  }
}

// The page over a copy of the build without `file`, or with `content` in
// its place (a script that fails as it runs): the problem it says, and
// whether calc still runs.
function serveWithout(file, content) {
  const dir = fs.mkdtempSync(path.join(rig.work, 'without-'));
  for (const name of fs.readdirSync(rig.pageDir)) {
    if (name.split('.').slice(0, 2).join('.') !== file) {
      fs.symlinkSync(path.resolve(rig.pageDir, name), path.join(dir, name));
    }
  }
  if (content !== null) fs.writeFileSync(path.join(dir, file), content);
  return startServer(dir);
}

async function failsWithout(file, content = null) {
  const server = await serveWithout(file, content);
  try {
    await browser.go(`${server.url}?program=calc&host=sample`);
    return await browser.run(`return new Promise((resolve) => {
      const start = performance.now();
      (function look() {
        const problem = document.getElementById('problem');
        if (!problem.hidden || performance.now() - start > 5000) {
          resolve({ problem: problem.textContent,
                    runs: !!window.quilla && quilla.state === 'input' });
        } else {
          setTimeout(look, 10);
        }
      })();
    });`);
  } finally {
    server.closeAllConnections();
    server.close();
  }
}

async function missingFiles() {
  for (const file of ['quilla.wasm', 'quilla.js', 'vga-font.bin', 'page.js']) {
    const { problem } = await failsWithout(file);
    const want = `The PC could not start: ${file} could not be fetched: 404 Not Found.`;
    rig.check(problem === want, `without ${file}: the page says so`, JSON.stringify(problem));
  }
  const broken = await failsWithout('page.js', "throw new Error('broken');\n");
  rig.check(broken.problem === 'The PC could not start: page.js failed: Uncaught Error: broken.',
            'a page.js that fails: the page says so', JSON.stringify(broken.problem));
  // A part of the page that is missing is said; the PC runs without it.
  const part = await failsWithout('session_link.js');
  rig.check(part.problem === 'Part of the page could not be loaded: session_link.js.',
            'without session_link.js: the page says so', JSON.stringify(part.problem));
  await rig.until("quilla.state === 'input'", 'calc without session_link.js');
}

// A part of the page whose script arrives after the run has begun (a slow
// network, a busy server) still hears of that run: the screen reader
// then knows the host's screen and says only the end after Esc.
async function lateReader() {
  const reader = fs.readFileSync(path.join(rig.pageDir, 'reader.js'), 'utf8');
  const late = `(function wait() {
    if (!window.quilla || quilla.state !== 'input') { setTimeout(wait, 10); return; }
    ${reader}
  })();\n`;
  const server = await serveWithout('reader.js', late);
  try {
    await browser.go(`${server.url}?program=calc&host=sample`);
    await rig.settle('a late reader: loading');
    await browser.run(`return new Promise((resolve) => {
      (function look() { if (quilla.announcement) resolve(); else setTimeout(look, 10); })();
    });`);
    await browser.press(Keys.Escape);
    await rig.settle('a late reader: Esc');
    const said = await browser.run('return quilla.announcement();');
    rig.check(said === 'calc /QX ended with exit code 0.',
              'a reader that loaded during the run says only the end after Esc', JSON.stringify(said));
  } finally {
    server.closeAllConnections();
    server.close();
  }
}

async function noScript() {
  await browser.cdp('Emulation.setScriptExecutionDisabled', { value: true });
  try {
    await browser.go(rig.server.url);
    const text = await browser.text('main');
    rig.check(text.includes('turn JavaScript on for this site') && !text.includes('Loading the PC'),
              'without JavaScript: the page says what it needs', JSON.stringify(text));
  } finally {
    await browser.cdp('Emulation.setScriptExecutionDisabled', { value: false });
  }
}

// The address follows the choices, and a reload opens what they were.
async function addressFollows() {
  await browser.go(`${rig.server.url}?program=orderform&host=blank&other=kept`);
  await rig.settle('the address: loading');
  await browser.run(`const choice = document.getElementById('program');
    choice.value = 'calc';
    choice.dispatchEvent(new Event('change'));`);
  await rig.settle('the address: calc chosen');
  const search = await browser.run('return location.search;');
  rig.check(search === '?program=calc&host=blank&other=kept', 'the address follows the choice', search);
  await browser.go(`${rig.server.url}${search}`);
  await rig.settle('the address: reloaded');
  const chosen = await browser.run(`return [document.getElementById('program').value,
    document.getElementById('host').value, quilla.state];`);
  rig.check(JSON.stringify(chosen) === '["calc","blank","input"]', 'a reload opens the same choices',
            JSON.stringify(chosen));
}

// A copy of the build as a new build would be: a changed page and a worker
// with another fingerprint.
function newBuild() {
  const dir = fs.mkdtempSync(path.join(rig.work, 'new-build-'));
  for (const name of fs.readdirSync(rig.pageDir)) {
    if (!/^(index\.html|sw\.js)/.test(name)) {
      fs.symlinkSync(path.resolve(rig.pageDir, name), path.join(dir, name));
    }
  }
  const page = fs.readFileSync(path.join(rig.pageDir, 'index.html'), 'utf8');
  fs.writeFileSync(path.join(dir, 'index.html'),
                   page.replace('<title>', '<meta name="build" content="new">\n<title>'));
  const worker = fs.readFileSync(path.join(rig.pageDir, 'sw.js'), 'utf8');
  fs.writeFileSync(path.join(dir, 'sw.js'), worker.replace(/const BUILD = '[^']*'/, "const BUILD = 'new'"));
  return dir;
}

async function calcTo42(what) {
  await rig.settle(`${what}: loading`);
  await browser.press(...[...'40+2='].map((c) => [c]));
  await rig.settle(`${what}: keys`);
  await rig.compareScreen(rig.pcsim('calc', 'sample', '40+2='), what);
  const display = await browser.run('return quilla.screenText().find((row) => row.includes("42.00"));');
  rig.check(display !== undefined, `${what}: the display shows 42.00`);
}

async function offline() {
  let server = await startServer(rig.pageDir);
  const { port } = server.address();
  const url = `${server.url}?program=calc&host=sample`;
  const stop = () => {
    server.closeAllConnections();
    server.close();
  };
  try {
    await browser.go(url);
    await rig.settle('online');
    await browser.run('return navigator.serviceWorker.ready.then(() => true);');
    const manifest = await browser.cdp('Page.getAppManifest');
    const install = await browser.cdp('Page.getInstallabilityErrors');
    rig.check(manifest.errors.length === 0 && install.installabilityErrors.length === 0,
              'the page can be installed as an app',
              JSON.stringify([manifest.errors, install.installabilityErrors]));
    stop();
    const down = await get(url).then(() => false, () => true);
    rig.check(down, 'offline: the server is gone');
    await browser.go(url);
    await calcTo42('offline, reloaded');

    // A new build at the same address: the visit opens it (the page reloads
    // itself once its worker takes over), and its cache alone is kept.
    server = await startServer(newBuild(), port);
    await browser.go(url);
    // Asked again and again from here: the page may reload in between.
    let visit = { marked: false, names: [] };
    for (const start = Date.now(); Date.now() - start < 5000;) {
      try {
        visit = await browser.run(`return caches.keys().then((names) => ({ names,
          marked: document.querySelector('meta[name="build"]') !== null }));`);
      } catch {
        // the page was going away
      }
      if (visit.marked && JSON.stringify(visit.names) === '["quilla-new"]') break;
      await new Promise((r) => setTimeout(r, 20));
    }
    rig.check(visit.marked, 'the new build: the next visit opens it');
    rig.check(JSON.stringify(visit.names) === '["quilla-new"]', 'the new build: its cache alone is kept',
              JSON.stringify(visit.names));
    stop();
    await browser.go(url);
    const marked = await browser.run('return document.querySelector(\'meta[name="build"]\') !== null;');
    rig.check(marked, 'the new build: offline, the page is the new one');
    await calcTo42('the new build, offline');
  } finally {
    stop();
  }
}

await rig.part('served encodings, types and cache headers', encodings);
await rig.part('conditional requests and long request lines', conditionalAndLong);
await rig.part('the bytes a first visit transfers', transferBudget);
await rig.part('a page without one of its files, or with a script that fails', missingFiles);
await rig.part('a part of the page that loads after the run began', lateReader);
await rig.part('the page without JavaScript', noScript);
await rig.part('the address follows the choices', addressFollows);
await rig.part('installable, offline, and a new build', offline);
await rig.finish();
