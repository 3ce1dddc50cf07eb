// What the page's browser tests share: their options, the tools they need
// (a missing browser skips a test with 77, and fails it under CI=true), the
// page served from 127.0.0.1 and Chromium driven over WebDriver, pcsim of
// the native build for the same keys, and the comparison of the page's video
// memory with pcsim's screen.
//   node web/tests/NAME_test.mjs --page build-web/page --pcsim build/pcsim
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { startServer } from '../serve.mjs';
import { decodePng } from './png.mjs';
import { Browser, Keys } from './webdriver.mjs';

export { Keys, startServer };

export const PAGE_FILES = ['index.html', 'page.js', 'fit.js', 'keystrip.js', 'reader.js', 'session_link.js',
                           'quilla.js', 'quilla.wasm', 'vga-font.bin', 'host-screen.bin', 'sw.js',
                           'manifest.webmanifest', 'icon.svg'];

function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
}

// A key step: keys pressed on the page (WebDriver codes, arrays held
// together) and the same in pcsim's key language.
export const key = (k, script = k) => ({ press: [k], script });
export const keys = (text) => [...text].map((c) => key(c));
export const named = (name) =>
  key(Keys[name], `{${name === 'Escape' ? 'Esc' : name.replace('Arrow', '')}}`);

export class Rig {
  // Checks the tools and the built files, then starts the server and the browser.
  static async open(name, browserOptions = {}) {
    const rig = new Rig(name);
    const { chromium, chromedriver } = rig;
    for (const tool of [chromium, chromedriver]) {
      if (!fs.existsSync(tool)) {
        if (process.env.CI === 'true') {
          console.error(`${name}: ${tool} is not installed, and CI must run the page's tests`);
          process.exit(1);
        }
        console.log(`${name}: skipped: ${tool} is not installed (bash scripts/setup web installs it)`);
        process.exit(77);
      }
    }
    for (const file of [rig.pcsimPath, ...PAGE_FILES.map((f) => path.join(rig.pageDir, f))]) {
      if (!fs.existsSync(file)) {
        console.error(`${name}: ${file} is missing (build the default and the web presets)`);
        process.exit(1);
      }
    }
    rig.work = fs.mkdtempSync(path.join(os.tmpdir(), `quilla-${name}-`));
    rig.downloads = path.join(rig.work, 'downloads');
    fs.mkdirSync(rig.downloads);
    const hostFile = fs.readFileSync(path.join(rig.pageDir, 'host-screen.bin'));
    rig.hostCells = path.join(rig.work, 'host.bin');
    fs.writeFileSync(rig.hostCells, hostFile.subarray(0, 4000));
    rig.hostCursor = `${hostFile[4000] + 1},${hostFile[4001] + 1}`;
    rig.server = await startServer(rig.pageDir);
    rig.browser = await Browser.start({ chromium, chromedriver, downloads: rig.downloads,
                                        ...browserOptions });
    return rig;
  }

  constructor(name) {
    this.name = name;
    this.pageDir = option('page', 'build-web/page');
    this.pcsimPath = option('pcsim', 'build/pcsim');
    this.chromium = option('chromium', process.env.QA_CHROMIUM || '/usr/bin/chromium');
    this.chromedriver = option('chromedriver',
                               process.env.QA_CHROMEDRIVER || '/usr/bin/chromedriver');
    this.passed = 0;
    this.failed = 0;
    this.glyphOfByte = null;
  }

  // Runs `body` with another browser as the rig's (one of another pixel
  // ratio: `options.ratio`), then quits it.
  async withBrowser(options, body) {
    const own = this.browser;
    const other = await Browser.start({ chromium: this.chromium, chromedriver: this.chromedriver,
                                        downloads: this.downloads, ...options });
    this.browser = other;
    try {
      return await body(other);
    } finally {
      this.browser = own;
      await other.quit();
    }
  }

  check(ok, what, detail = '') {
    if (ok) {
      this.passed += 1;
    } else {
      this.failed += 1;
      console.log(`FAIL ${what}${detail ? `: ${detail}` : ''}`);
    }
    return ok;
  }

  // Time budgets are figures to read, not checks: how long a load or a frame
  // takes depends on what else the machine is doing, so an over-budget time
  // is reported plainly and does not fail the run.
  measured(ok, what, detail = '') {
    console.log(`${ok ? 'within' : 'OVER'} ${what}${detail ? `: ${detail}` : ''}`);
  }

  // Runs `part` (async), reporting it as one part of the test.
  async part(what, body) {
    const before = this.failed;
    const started = Date.now();
    try {
      await body();
    } catch (error) {
      this.check(false, what, error.stack);
    }
    const seconds = ((Date.now() - started) / 1000).toFixed(1);
    console.log(`${this.failed === before ? 'ok' : 'not ok'}: ${what} (${seconds} s)`);
  }

  pcsim(program, host, keysTyped, extra = []) {
    // A long script goes by a file: one argument holds at most 128 KiB.
    let args = [...extra, '--keys', keysTyped];
    if (keysTyped.length > 64 * 1024) {
      const file = path.join(this.work, 'keys.txt');
      fs.writeFileSync(file, keysTyped);
      args = [...extra, '--keys-file', file];
    }
    if (host === 'sample') args.push('--screen', this.hostCells, '--cursor', this.hostCursor);
    args.push(program);
    if (program === 'calc') args.push('/QX');
    return JSON.parse(execFileSync(this.pcsimPath, args, { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 }));
  }

  // Waits until `condition` (a JavaScript expression) holds on the page.
  async until(condition, what) {
    const ok = await this.browser.run(`return new Promise((resolve) => {
      const start = performance.now();
      (function look() {
        if (${condition}) resolve(true);
        else if (performance.now() - start > 10000) resolve(false);
        else setTimeout(look, 2);
      })();
    });`);
    if (!ok) throw new Error(`${what}: ${condition} did not come`);
  }

  // Waits until the page's machine waits for input with everything drawn.
  async settle(what) {
    const ok = await this.browser.run(`return new Promise((resolve) => {
      const start = performance.now();
      (function look() {
        if (window.quilla && quilla.settled()) resolve(true);
        else if (performance.now() - start > 10000) resolve(false);
        else setTimeout(look, 2);
      })();
    });`);
    if (!ok) throw new Error(`the page did not settle after ${what}`);
  }

  // A screen as pcsim reports it: each row's glyphs (code page 437 in UTF-8,
  // in which NUL and the blank look alike) and attributes. The page's video
  // memory is written out the same way, with the page's own glyph table.
  static pcsimCells(screen) {
    const cells = [];
    for (let row = 0; row < screen.rows; ++row) {
      const glyphs = [...screen.text[row]];
      for (let col = 0; col < screen.columns; ++col) {
        cells.push(`${glyphs[col]}${screen.attr[row].substr(col * 2, 2).toLowerCase()}`);
      }
    }
    return cells;
  }

  pageCells(hex) {
    const cells = [];
    for (let i = 0; i + 4 <= hex.length; i += 4) {
      const glyph = String.fromCodePoint(this.glyphOfByte[parseInt(hex.substr(i, 2), 16)]);
      cells.push(`${glyph}${hex.substr(i + 2, 2)}`);
    }
    return cells;
  }

  static firstDifference(got, want) {
    for (let i = 0; i < Math.max(got.length, want.length); ++i) {
      if (got[i] !== want[i]) {
        return `column ${(i % 80) + 1}, row ${Math.floor(i / 80) + 1}: ` +
               `page ${JSON.stringify(got[i])}, pcsim ${JSON.stringify(want[i])}`;
      }
    }
    return '';
  }

  // The page's video memory and cursor against pcsim's screen.
  async compareScreen(expected, what) {
    if (this.glyphOfByte === null) this.glyphOfByte = await this.browser.run('return quilla.codePoints();');
    const video = await this.browser.run('return quilla.video();');
    const got = this.pageCells(video.cells);
    const want = Rig.pcsimCells(expected.screen);
    this.check(got.length === 2000 && got.join() === want.join(), `${what}: video memory`,
               Rig.firstDifference(got, want));
    const c = expected.cursor;
    const same = ['col', 'row', 'start', 'end', 'visible'].every((f) => video.cursor[f] === c[f]);
    this.check(same, `${what}: cursor`,
               `page ${JSON.stringify(video.cursor)}, pcsim ${JSON.stringify(c)}`);
  }

  // The whole pixels that lie inside the canvas (a fitted screen may start
  // and end within a pixel, and a shot of a pixel it only partly covers
  // would show the page around it), and where the canvas itself lies.
  async canvasBox() {
    const r = await this.browser.run(`const r = document.getElementById('screen').getBoundingClientRect();
      return { left: r.left, top: r.top, width: r.width, height: r.height };`);
    const x = Math.ceil(r.left - 1e-6);
    const y = Math.ceil(r.top - 1e-6);
    return { x, y, width: Math.floor(r.left + r.width + 1e-6) - x,
             height: Math.floor(r.top + r.height + 1e-6) - y, canvas: r };
  }

  async screenshot(box) {
    const shot = await this.browser.cdp('Page.captureScreenshot', {
      format: 'png', clip: { ...box, scale: 1 }, captureBeyondViewport: false,
    });
    return decodePng(Buffer.from(shot.data, 'base64'));
  }

  // A screenshot of the canvas with the cursor held in one phase of its
  // blink: shown (as pcsim draws it) or hidden. A large screenshot takes
  // longer than a phase.
  async canvasShot(phase = true) {
    await this.browser.run(`quilla.holdCursor(${phase});`);
    try {
      await this.until(`quilla.cursorPhase().on === ${phase}`, 'the cursor held');
      // Drawn at the next frame, then shown.
      await this.browser.run('return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));');
      const box = await this.canvasBox();
      const { canvas, ...clip } = box;
      return { ...(await this.screenshot(clip)), canvas, clip };
    } finally {
      await this.browser.run('quilla.holdCursor(null);');
    }
  }

  async finish() {
    try {
      await this.browser.quit();
    } finally {
      this.server.closeAllConnections();
      this.server.close();
      fs.rmSync(this.work, { recursive: true, force: true });
    }
    console.log(`${this.name}: ${this.passed} passed, ${this.failed} failed`);
    process.exit(this.failed === 0 ? 0 : 1);
  }
}
