// The page in headless Chromium, against pcsim of the native build:
//   node web/tests/page_test.mjs --page build-web/page --pcsim build/pcsim
// For each key sequence of the table, the machine's video memory after
// every step must equal pcsim's screen for the same keys, cell for cell,
// and so must the cursor, the exit code, the console output and the tones;
// the downloaded LPT1.PRN must be pcsim's printer bytes; one screenshot of
// the canvas must be pcsim's picture, pixel for pixel. The page's budgets
// are measured: the compressed size is checked, the first frame and key to
// frame are reported.
// Exits 77 (skipped) when Chromium or its driver is not installed.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

import { startServer } from '../serve.mjs';
import { decodePng } from './png.mjs';
import { Browser, Keys } from './webdriver.mjs';

const BUDGET_BYTES = 300 * 1000;
const BUDGET_FIRST_FRAME_MS = 150;
const LOADS = 5; // the first in a fresh profile, then reloads
const PAGE_FILES = ['index.html', 'page.js', 'session_link.js', 'quilla.js', 'quilla.wasm',
                    'vga-font.bin', 'host-screen.bin'];

function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
}
const pageDir = option('page', 'build-web/page');
const pcsimPath = option('pcsim', 'build/pcsim');
const chromium = option('chromium', process.env.QA_CHROMIUM || '/usr/bin/chromium');
const chromedriver = option('chromedriver', process.env.QA_CHROMEDRIVER || '/usr/bin/chromedriver');

for (const tool of [chromium, chromedriver]) {
  if (!fs.existsSync(tool)) {
    console.log(`page_test: skipped: ${tool} is not installed (bash scripts/setup web installs it)`);
    process.exit(77);
  }
}
for (const file of [pcsimPath, ...PAGE_FILES.map((f) => path.join(pageDir, f))]) {
  if (!fs.existsSync(file)) {
    console.error(`page_test: ${file} is missing (build the default and the web presets)`);
    process.exit(1);
  }
}

// --- Reporting ----------------------------------------------------------------

let passed = 0;
let failed = 0;
function check(ok, what, detail = '') {
  if (ok) {
    passed += 1;
  } else {
    failed += 1;
    console.log(`FAIL ${what}${detail ? `: ${detail}` : ''}`);
  }
  return ok;
}

// Time budgets are figures to read, not checks: how long a load or a frame
// takes depends on what else the machine is doing, so an over-budget time is
// reported plainly and does not fail the run (the byte budget is a check).
function measured(ok, what, detail = '') {
  console.log(`${ok ? 'within' : 'OVER'} ${what}${detail ? `: ${detail}` : ''}`);
}

// --- pcsim --------------------------------------------------------------------

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quilla-page-test-'));
const downloads = path.join(work, 'downloads');
fs.mkdirSync(downloads);
const hostFile = fs.readFileSync(path.join(pageDir, 'host-screen.bin'));
const hostCells = path.join(work, 'host.bin');
fs.writeFileSync(hostCells, hostFile.subarray(0, 4000));
const hostCursor = `${hostFile[4000] + 1},${hostFile[4001] + 1}`;

function pcsim(program, host, keys, extra = []) {
  const args = [...extra, '--keys', keys];
  if (host === 'sample') args.push('--screen', hostCells, '--cursor', hostCursor);
  args.push(program);
  if (program === 'calc') args.push('/QX');
  return JSON.parse(execFileSync(pcsimPath, args, { encoding: 'utf8' }));
}

// --- The scenarios ---------------------------------------------------------------

// A step presses keys on the page (WebDriver codes, arrays held together)
// or clicks a control; `script` is the same in pcsim's key language.
const key = (k, script = k) => ({ press: [k], script });
const keys = (text) => [...text].map((c) => key(c));
const named = (name) => key(Keys[name], `{${name === 'Escape' ? 'Esc' : name.replace('Arrow', '')}}`);

const SCENARIOS = [
  { name: 'calculation, chained operators and Esc', program: 'calc', host: 'sample',
    steps: [...keys('12+30=*2=/8='), ...keys('-0.25='), key(Keys.Backspace, '{Backspace}'),
            named('Escape')] },
  { name: 'memory register', program: 'calc', host: 'sample',
    steps: [...keys('12M+3M-'), ...keys('MR'), ...keys('*2=M='), ...keys('MCMR'), named('Escape')] },
  { name: 'decimal places and wrong keys', program: 'calc', host: 'sample',
    steps: [...keys('D422/7='), ...keys('D0'), ...keys('x'), named('F1'), ...keys('D9'),
            ...keys('1/3=')] },
  { name: 'F5 moves the calculator', program: 'calc', host: 'sample',
    steps: [...keys('5'), named('F5'), named('ArrowRight'), named('ArrowRight'), named('ArrowDown'),
            named('ArrowLeft'), named('ArrowUp'), named('ArrowUp'), named('Enter'), ...keys('7'),
            named('F5'), named('ArrowDown'), named('Escape'), named('Escape')] },
  { name: 'Ctrl-Break by the button', program: 'calc', host: 'sample',
    steps: [...keys('42+'), { click: '#break', script: '{Ctrl-Break}' }, ...keys('1')] },
  { name: 'Ctrl-Break by Ctrl+Pause, over the blank screen', program: 'calc', host: 'blank',
    steps: [...keys('9*9='), key([Keys.Control, Keys.Pause], '{Ctrl-Break}'), ...keys('1')] },
  { name: 'order program prints on a key', program: 'orderform', host: 'sample',
    steps: [...keys('x')], printed: true, oneBurst: true },
];

// A screen as pcsim reports it: each row's glyphs (code page 437 in UTF-8,
// in which NUL and the blank look alike) and attributes. The page's video
// memory is written out the same way, with the page's own glyph table.
let glyphOfByte = null;
function pcsimCells(screen) {
  let cells = [];
  for (let row = 0; row < screen.rows; ++row) {
    const glyphs = [...screen.text[row]];
    for (let col = 0; col < screen.columns; ++col) {
      cells.push(`${glyphs[col]}${screen.attr[row].substr(col * 2, 2).toLowerCase()}`);
    }
  }
  return cells;
}
function pageCells(hex) {
  const cells = [];
  for (let i = 0; i + 4 <= hex.length; i += 4) {
    const glyph = String.fromCodePoint(glyphOfByte[parseInt(hex.substr(i, 2), 16)]);
    cells.push(`${glyph}${hex.substr(i + 2, 2)}`);
  }
  return cells;
}

function firstDifference(got, want) {
  for (let i = 0; i < Math.max(got.length, want.length); ++i) {
    if (got[i] !== want[i]) {
      return `column ${(i % 80) + 1}, row ${Math.floor(i / 80) + 1}: ` +
             `page ${JSON.stringify(got[i])}, pcsim ${JSON.stringify(want[i])}`;
    }
  }
  return '';
}

// Tone changes as tones (start, Hz, length) relative to the first, in ms;
// a tone lasts until the next change.
function tonesOfChanges(changes) {
  const tones = [];
  changes.forEach((change, i) => {
    if (change.freqHz === 0) return;
    const end = i + 1 < changes.length ? changes[i + 1].atMs : NaN;
    tones.push({ start: change.atMs, hz: change.freqHz, length: end - change.atMs });
  });
  return relative(tones);
}
function relative(tones) {
  const origin = tones.length ? tones[0].start : 0;
  return tones.map((t) => ({ start: +(t.start - origin).toFixed(3), hz: t.hz,
                             length: +t.length.toFixed(3) }));
}

async function settle(browser, what) {
  const ok = await browser.run(`return new Promise((resolve) => {
    const start = performance.now();
    (function look() {
      if (quilla.settled()) resolve(true);
      else if (performance.now() - start > 10000) resolve(false);
      else setTimeout(look, 2);
    })();
  });`);
  if (!ok) throw new Error(`the page did not settle after ${what}`);
}

async function compareScreen(browser, expected, what) {
  const video = await browser.run('return quilla.video();');
  const got = pageCells(video.cells);
  const want = pcsimCells(expected.screen);
  check(got.length === 2000 && got.join() === want.join(), `${what}: video memory`,
        firstDifference(got, want));
  const c = expected.cursor;
  const same = ['col', 'row', 'start', 'end', 'visible'].every((f) => video.cursor[f] === c[f]);
  check(same, `${what}: cursor`, `page ${JSON.stringify(video.cursor)}, pcsim ${JSON.stringify(c)}`);
}

async function waitForFile(file, ms) {
  for (const start = Date.now(); Date.now() - start < ms;) {
    if (fs.existsSync(file) && !fs.existsSync(`${file}.crdownload`)) return true;
    await new Promise((r) => setTimeout(r, 20));
  }
  return false;
}

async function runScenario(browser, server, scenario) {
  const what = scenario.name;
  // pcsim with a snapshot before the first key and after each step.
  const script = `{Snap}${scenario.steps.map((s) => `${s.script}{Snap}`).join('')}`;
  const expected = pcsim(scenario.program, scenario.host, script);
  await browser.go(`${server.url}?program=${scenario.program}&host=${scenario.host}`);
  await settle(browser, `${what}: loading`);
  // A click starts the page's sound, as a person's first gesture would, and the run anew.
  await browser.click('#restart');
  await settle(browser, `${what}: start`);
  await compareScreen(browser, expected.snapshots[0], `${what}, at the start`);
  for (let i = 0; i < scenario.steps.length; ++i) {
    const step = scenario.steps[i];
    if (step.click) {
      await browser.click(step.click);
    } else {
      await browser.press(...step.press);
    }
    await settle(browser, `${what}: step ${i + 1}`);
    // Once the program has ended, its last screen stays.
    const shot = expected.snapshots[i + 1] || (expected.exit_code !== null ? expected : null);
    if (!check(shot !== null, `${what}, step ${i + 1} (${step.script})`, 'pcsim has no screen')) continue;
    await compareScreen(browser, shot, `${what}, after step ${i + 1} (${step.script})`);
  }
  const page = await browser.run(`return { exitCode: quilla.exitCode, console: quilla.console(),
    tones: quilla.tones, status: document.getElementById('status').textContent,
    audio: quilla.tones.every((t) => t.audioS !== null) };`);
  check(page.exitCode === expected.exit_code, `${what}: exit code`,
        `page ${page.exitCode}, pcsim ${expected.exit_code}`);
  if (expected.exit_code !== null) {
    check(page.status.includes(`exit code ${expected.exit_code}`), `${what}: status line`, page.status);
  }
  check(page.console === expected.console.replace(/\r\n/g, '\n'), `${what}: console output`,
        JSON.stringify(page.console));
  // Each tone's pitch and length are the machine's; so are the starts within
  // one burst, such as the tune, while keys come when the tester types them.
  const lengths = (tones) => tones.map((t) => ({ hz: t.hz, length: t.length }));
  const tones = tonesOfChanges(page.tones);
  const want = relative(expected.speaker.map((t) => ({ start: t.start_ms, hz: t.freq_hz,
                                                       length: t.duration_ms })));
  const same = scenario.oneBurst ? JSON.stringify(tones) === JSON.stringify(want)
                                 : JSON.stringify(lengths(tones)) === JSON.stringify(lengths(want));
  check(same, `${what}: tones`, `page ${JSON.stringify(tones)}, pcsim ${JSON.stringify(want)}`);
  // Scheduled on the audio clock with the machine's exact lengths.
  check(page.audio, `${what}: every tone reached the audio schedule`);
  const changes = page.tones;
  for (let i = 1; i < changes.length && page.audio; ++i) {
    const audioMs = (changes[i].audioS - changes[i - 1].audioS) * 1000;
    const machineMs = changes[i].atMs - changes[i - 1].atMs;
    check(Math.abs(audioMs - machineMs) < 1e-6, `${what}: tone change ${i} keeps its time`,
          `audio ${audioMs} ms, machine ${machineMs} ms`);
  }
  if (scenario.printed) {
    const form = Buffer.from(expected.printer, 'hex');
    check(form.length > 0, `${what}: pcsim printed the form`);
    const file = path.join(downloads, 'LPT1.PRN');
    fs.rmSync(file, { force: true });
    await browser.click('#download');
    if (check(await waitForFile(file, 10000), `${what}: LPT1.PRN downloaded`)) {
      check(Buffer.compare(fs.readFileSync(file), form) === 0, `${what}: LPT1.PRN is the form`,
            `${fs.statSync(file).size} bytes downloaded, ${form.length} printed`);
    }
    const sheets = await browser.run(
        `return [...document.querySelectorAll('#form .sheet')].map((s) => s.textContent);`);
    const text = form.toString('latin1').replace(/\r\n/g, '\n').split('\f');
    if (text.length > 1 && text[text.length - 1].trim() === '') text.pop();
    check(JSON.stringify(sheets) === JSON.stringify(text), `${what}: the print view shows the form`);
  }
}

// --- Sessions as links -------------------------------------------------------------

// A link's keys replay on the page as pcsim runs them, at once or at their
// recorded pace; Share gives a link whose keys pcsim and the page replay
// alike; a bad link is refused with pcsim's message.
async function linksReplay(browser, server) {
  const linkTo = (program, host, keys, pace) =>
    `${server.url}?${new URLSearchParams({ program, host, keys, ...(pace ? { pace } : {}) })}`;
  const script = '12+30={Wait:400}*2={Wait:100}D3{F5}{Right}{Down}{Enter}M+';
  const expected = pcsim('calc', 'sample', script);
  await browser.go(linkTo('calc', 'sample', script, 'now'));
  await settle(browser, 'a link at once');
  await compareScreen(browser, expected, 'a link replayed at once');
  // At its recorded pace the pauses (500 ms) take their time: in machine
  // time exactly, in the browser's less the real clock's slack (20 ms) each.
  // (Date.now(): each page's performance.now() counts from its own load.)
  const started = Date.now();
  await browser.go(linkTo('calc', 'sample', script));
  await settle(browser, 'a link at its pace');
  const took = Date.now() - started;
  check(took >= 460, 'a link at its recorded pace takes its pauses', `${took.toFixed(0)} ms`);
  await compareScreen(browser, expected, 'a link replayed at its pace');
  // The visitor goes on; Share's link holds the whole session so far.
  await browser.press(['7'], ['*'], ['3'], [Keys.Enter]);
  await settle(browser, 'keys after a link');
  await browser.click('#share');
  const shared = await browser.run("return document.getElementById('share-link').value;");
  const params = new URL(shared).searchParams;
  check(params.get('program') === 'calc' && params.get('host') === 'sample',
        'Share: the program and the screen in the link', shared);
  const keys = params.get('keys');
  check(keys.startsWith('12+30=') && keys.includes('{Wait:') && keys.endsWith('7*3{Enter}\n'),
        'Share: the link holds the session so far', JSON.stringify(keys));
  const sharedRun = pcsim('calc', 'sample', keys);
  await compareScreen(browser, sharedRun, 'the page against pcsim of the shared keys');
  await browser.go(`${shared}&pace=now`);
  await settle(browser, 'the shared link');
  await compareScreen(browser, sharedRun, 'the shared link replayed');
  // The order program's link prints the same form.
  await browser.go(linkTo('orderform', 'blank', '{Wait:2500}x', 'now'));
  await settle(browser, 'an order form link');
  const printed = await browser.run('return quilla.video();');
  const form = pcsim('orderform', 'blank', '{Wait:2500}x');
  check(await browser.run('return quilla.exitCode;') === form.exit_code, 'an order form link ends');
  check(pageCells(printed.cells).join() === pcsimCells(form.screen).join(),
        'an order form link: video memory');
  // Bad links: pcsim's parser and limits, said on the status line; the run goes on without.
  for (const [bad, says] of [
    ['12{Bogus}', "at byte 3, unknown key name {Bogus}"],
    ['{Wait:99999999999}', 'whole number of milliseconds up to 86400000'],
    ['{Snap}'.repeat(1001), 'more than 1000 {Snap} in one script'],
  ]) {
    await browser.go(linkTo('calc', 'sample', bad));
    await settle(browser, 'a bad link');
    const status = await browser.run("return document.getElementById('status').textContent;");
    check(status.startsWith("The link was not replayed: the link's keys are not a key script") &&
          status.includes(says), `a bad link is refused (${bad.slice(0, 20)})`, status);
    await compareScreen(browser, pcsim('calc', 'sample', ''), 'a bad link: the run as without it');
  }
}

// --- Budgets and the screenshot ------------------------------------------------------

function compressedSize() {
  let total = 0;
  const sizes = {};
  for (const file of PAGE_FILES) {
    sizes[file] = zlib.gzipSync(fs.readFileSync(path.join(pageDir, file)), { level: 9 }).length;
    total += sizes[file];
  }
  return { total, sizes };
}

async function firstFrames(browser, server) {
  const times = [];
  for (let i = 0; i < LOADS; ++i) {
    await browser.go(`${server.url}?load=${i}`);
    const ms = await browser.run(`return new Promise((resolve) => {
      (function look() { if (quilla.firstFrameMs !== null) resolve(quilla.firstFrameMs);
                         else setTimeout(look, 5); })();
    });`);
    times.push(ms);
  }
  return times;
}

async function screenshotMatches(browser, server) {
  const keysTyped = '25*44.5=';
  const picture = path.join(work, 'calc.png');
  pcsim('calc', 'sample', keysTyped, ['--png', picture]);
  const want = decodePng(fs.readFileSync(picture));
  await browser.go(`${server.url}?program=calc&host=sample`);
  await browser.click('#screen');
  await settle(browser, 'the screenshot page: start');
  await browser.press(...[...keysTyped].map((c) => [c]));
  await settle(browser, 'the screenshot page: keys');
  const box = await browser.run(`const r = document.getElementById('screen').getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width, height: r.height };`);
  // Catch the cursor in each phase of its blink: the screenshot counts only
  // when the page drew nothing in between.
  const shots = {};
  for (let tries = 0; tries < 100 && !(shots.on && shots.off); ++tries) {
    const before = await browser.run('return quilla.cursorPhase();');
    const shot = await browser.cdp('Page.captureScreenshot', {
      format: 'png', clip: { ...box, scale: 1 }, captureBeyondViewport: false,
    });
    const after = await browser.run('return quilla.cursorPhase();');
    if (before.draws === after.draws) {
      shots[before.on ? 'on' : 'off'] = decodePng(Buffer.from(shot.data, 'base64'));
    }
  }
  if (!check(shots.on && shots.off, 'screenshot: both phases of the cursor caught')) return;
  const got = shots.on;
  if (!check(got.width === want.width && got.height === want.height, 'screenshot: size',
             `${got.width} x ${got.height}, pcsim ${want.width} x ${want.height}`)) return;
  let differing = 0;
  let first = null;
  for (let i = 0; i < want.rgba.length; i += 4) {
    if (got.rgba.readUInt32BE(i) !== want.rgba.readUInt32BE(i)) {
      differing += 1;
      if (first === null) first = `x ${(i / 4) % want.width}, y ${Math.floor(i / 4 / want.width)}`;
    }
  }
  check(differing === 0, 'screenshot: the canvas is pcsim\'s picture, pixel for pixel',
        `${differing} pixels differ, the first at ${first}`);
  // Off, the cursor's scan lines show the cell beneath, and nothing else changes.
  const cursor = await browser.run('return quilla.video().cursor;');
  const cellX = (cursor.col - 1) * 9;
  const cellY = (cursor.row - 1) * 16;
  let outside = 0;
  let inside = 0;
  for (let i = 0; i < want.rgba.length; i += 4) {
    const x = (i / 4) % want.width;
    const y = Math.floor(i / 4 / want.width);
    const differs = shots.on.rgba.readUInt32BE(i) !== shots.off.rgba.readUInt32BE(i);
    const inCursor = x >= cellX && x < cellX + 9 && y >= cellY + 14 && y < cellY + 16;
    if (differs && !inCursor) outside += 1;
    if (differs && inCursor) inside += 1;
  }
  check(outside === 0 && inside > 0, 'screenshot: the cursor blinks in its scan lines 14-15 only',
        `${inside} pixels of the cursor's lines and ${outside} others change`);
}

// --- The run ------------------------------------------------------------------------

const server = await startServer(pageDir);
const browser = await Browser.start({ chromium, chromedriver, downloads });
let keyFrames = [];
try {
  const size = compressedSize();
  console.log(`budget: compressed page ${(size.total / 1000).toFixed(1)} KB (limit ` +
              `${BUDGET_BYTES / 1000} KB): ` +
              Object.entries(size.sizes).map(([f, n]) => `${f} ${n}`).join(', '));
  check(size.total <= BUDGET_BYTES, 'budget: compressed page size');

  // The first load is in a fresh profile, the others reloads; the budget
  // holds for the median of all, and each figure is shown.
  const times = await firstFrames(browser, server);
  const median = [...times].sort((a, b) => a - b)[Math.floor(times.length / 2)];
  console.log(`budget: first frame ${times[0].toFixed(1)} ms in a fresh profile, reloads ` +
              `${times.slice(1).map((t) => t.toFixed(1)).join(', ')} ms; median ` +
              `${median.toFixed(1)} ms (limit ${BUDGET_FIRST_FRAME_MS} ms)`);
  measured(median <= BUDGET_FIRST_FRAME_MS, 'budget: first frame (median of the loads)',
        `${median.toFixed(1)} ms`);

  glyphOfByte = await browser.run('return quilla.codePoints();');

  for (const scenario of SCENARIOS) {
    const before = failed;
    try {
      await runScenario(browser, server, scenario);
    } catch (error) {
      check(false, scenario.name, error.message);
    }
    keyFrames = keyFrames.concat(await browser.run('return quilla.keyFrames;'));
    console.log(`${failed === before ? 'ok' : 'not ok'}: ${scenario.name}`);
  }

  const beforeLinks = failed;
  try {
    await linksReplay(browser, server);
  } catch (error) {
    check(false, 'sessions as links', error.stack);
  }
  console.log(`${failed === beforeLinks ? 'ok' : 'not ok'}: sessions as links`);

  const beforeShot = failed;
  await screenshotMatches(browser, server);
  console.log(`${failed === beforeShot ? 'ok' : 'not ok'}: screenshot of the canvas against pcsim --png`);

  const late = keyFrames.filter((k) => k.frames > 1);
  const ms = keyFrames.map((k) => k.ms).sort((a, b) => a - b);
  console.log(`budget: key to frame: ${keyFrames.length} keys that changed the screen, ` +
              `${keyFrames.length - late.length} drawn in the next animation frame; ` +
              `median ${ms[Math.floor(ms.length / 2)].toFixed(1)} ms, ` +
              `max ${ms[ms.length - 1].toFixed(1)} ms from the key`);
  check(keyFrames.length > 0, 'keys that changed the screen were drawn');
  measured(late.length === 0, 'budget: each key drawn in the next frame',
        `${late.length} later`);
} catch (error) {
  check(false, 'page test', error.stack);
} finally {
  await browser.quit();
  server.close();
  fs.rmSync(work, { recursive: true, force: true });
}
console.log(`page: ${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
