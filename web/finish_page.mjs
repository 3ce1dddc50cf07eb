// The page's last build step, over the built page folder:
//   node web/finish_page.mjs PAGE_DIR SW_TEMPLATE FILE...
// writes PAGE_DIR/sw.js from the template with the build's fingerprint (a
// hash of the template and every FILE) and the files it keeps for offline
// use, then writes beside each file, sw.js among them, its brotli (.br) and
// gzip (.gz) forms at their best compression, which web/serve.mjs sends by
// Accept-Encoding.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

const [pageDir, template, ...files] = process.argv.slice(2);
if (!pageDir || !template || files.length === 0) {
  console.error('usage: node web/finish_page.mjs PAGE_DIR SW_TEMPLATE FILE...');
  process.exit(2);
}

// Written only when the content differs, so that an unchanged file keeps its
// time (the server's validator).
function writeIfChanged(file, bytes) {
  if (fs.existsSync(file) && fs.readFileSync(file).equals(bytes)) return;
  fs.writeFileSync(file, bytes);
}
const hash = crypto.createHash('sha256');
hash.update(fs.readFileSync(template));
for (const file of files) {
  hash.update(file);
  hash.update(fs.readFileSync(path.join(pageDir, file)));
}
const build = hash.digest('hex').slice(0, 16);
const worker = fs.readFileSync(template, 'utf8')
  .replace('@BUILD@', build)
  .replace('@FILES@', JSON.stringify(['./', ...files]));
writeIfChanged(path.join(pageDir, 'sw.js'), Buffer.from(worker));

for (const file of [...files, 'sw.js']) {
  const full = path.join(pageDir, file);
  const bytes = fs.readFileSync(full);
  writeIfChanged(`${full}.br`, zlib.brotliCompressSync(bytes, {
    params: {
      [zlib.constants.BROTLI_PARAM_QUALITY]: zlib.constants.BROTLI_MAX_QUALITY,
      [zlib.constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
    },
  }));
  writeIfChanged(`${full}.gz`, zlib.gzipSync(bytes, { level: 9 }));
}
console.log(`page: build ${build}, ${files.length + 1} files with their .br and .gz`);
