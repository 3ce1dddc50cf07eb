// A small static server for the built page, on 127.0.0.1 only:
//   node web/serve.mjs build-web/page [PORT]
// The page's tests start it themselves (startServer). A file goes out in
// the precompressed form the build wrote beside it (FILE.br, FILE.gz) that
// the browser accepts, brotli first; each answer carries its type and a
// validator, and the browser asks again every time (the page's names carry
// no version), which costs a 304 when nothing changed. A request line may be
// long (a shared link of the page's older form holds its keys in the query).
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.txt': 'text/plain; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.webmanifest': 'application/manifest+json',
  '.bin': 'application/octet-stream',
};
const ENCODINGS = [['br', '.br'], ['gzip', '.gz']];
// Room for a request line and headers: the longest link a browser sends
// (Chromium's limit, 2 MiB), such as an old-form shared link with its keys
// in the query, and the usual headers.
const MAX_HEADER_BYTES = 2 * 1024 * 1024 + 64 * 1024;

// Whether an Accept-Encoding header allows `coding`: named with q > 0, or
// not named while "*" (any other coding) has q > 0.
function accepts(header, coding) {
  let named = null;
  let any = null;
  for (const part of String(header || '').split(',')) {
    const [name, ...params] = part.trim().toLowerCase().split(';');
    const q = params.map((p) => p.trim()).find((p) => p.startsWith('q='));
    const weight = q ? Number(q.slice(2)) : 1;
    const allowed = Number.isFinite(weight) && weight > 0;
    if (name.trim() === coding) named = allowed;
    if (name.trim() === '*') any = allowed;
  }
  return named !== null ? named : any === true;
}

// Whether an If-None-Match header matches the entity tag `tag`: "*", or a
// list of tags any of which is `tag` by the weak comparison (a W/ prefix on
// either side does not count).
function matches(header, tag) {
  if (header === undefined) return false;
  const value = String(header).trim();
  if (value === '*') return true;
  const opaque = (t) => t.trim().replace(/^W\//, '');
  const tags = value.match(/(?:W\/)?"[^"]*"/g) || [];
  return tags.some((t) => opaque(t) === opaque(tag));
}

function stat(file) {
  try {
    const info = fs.statSync(file);
    return info.isFile() ? info : null;
  } catch {
    return null;
  }
}

function notFound(response, name) {
  const body = `Not found: ${name}\n`;
  response.writeHead(404, { 'Content-Type': 'text/plain; charset=utf-8',
                            'Content-Length': Buffer.byteLength(body), 'Cache-Control': 'no-cache' });
  response.end(body);
}

// Serves the files of `folder` (and nothing above it); resolves to the
// server once it listens, its URL in server.url, and server.bytesSent()
// counting every byte it has sent (headers too).
export function startServer(folder, port = 0) {
  const root = path.resolve(folder);
  const server = http.createServer({ maxHeaderSize: MAX_HEADER_BYTES }, (request, response) => {
    let name;
    try {
      name = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    } catch {
      response.writeHead(400).end();
      return;
    }
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      response.writeHead(405, { Allow: 'GET, HEAD' }).end();
      return;
    }
    const file = path.resolve(root, '.' + (name.endsWith('/') ? name + 'index.html' : name));
    const original = stat(file);
    if ((file !== root && !file.startsWith(root + path.sep)) || !original) {
      notFound(response, name);
      return;
    }
    const acceptEncoding = request.headers['accept-encoding'];
    let sent = { file, info: original, coding: null };
    for (const [coding, suffix] of ENCODINGS) {
      const info = accepts(acceptEncoding, coding) && stat(file + suffix);
      if (info) {
        sent = { file: file + suffix, info, coding };
        break;
      }
    }
    const tag = `"${sent.info.size.toString(36)}-${Math.floor(sent.info.mtimeMs).toString(36)}` +
                `${sent.coding ? `-${sent.coding}` : ''}"`;
    const headers = {
      'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
      'Cache-Control': 'no-cache',
      'ETag': tag,
      'Vary': 'Accept-Encoding',
      'X-Content-Type-Options': 'nosniff',
    };
    if (sent.coding) headers['Content-Encoding'] = sent.coding;
    if (matches(request.headers['if-none-match'], tag)) {
      response.writeHead(304, headers).end();
      return;
    }
    headers['Content-Length'] = sent.info.size;
    response.writeHead(200, headers);
    if (request.method === 'HEAD') {
      response.end();
      return;
    }
    fs.createReadStream(sent.file).on('error', () => response.destroy()).pipe(response);
  });
  const sockets = new Set();
  server.on('connection', (socket) => sockets.add(socket));
  server.bytesSent = () => [...sockets].reduce((sum, socket) => sum + socket.bytesWritten, 0);
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      server.url = `http://127.0.0.1:${server.address().port}/`;
      resolve(server);
    });
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const folder = process.argv[2] || 'build-web/page';
  const server = await startServer(folder, Number(process.argv[3] || 8080));
  console.log(`serving ${folder} at ${server.url} (Ctrl-C ends)`);
}
