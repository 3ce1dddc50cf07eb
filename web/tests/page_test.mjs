// The page in headless Chromium, against pcsim of the native build:
//   node web/tests/page_test.mjs --page build-web/page --pcsim build/pcsim
// For each key sequence of the table, the machine's video memory after
// every step must equal pcsim's screen for the same keys, cell for cell,
// and so must the cursor, the exit code, the console output and the tones;
// the downloaded LPT1.PRN must be pcsim's printer bytes; one screenshot of
// the canvas must be pcsim's picture, pixel for pixel. The page's time
// budgets are measured: the first frame and key to frame are reported.
// Exits 77 (skipped) when Chromium or its driver is not installed.
import fs from 'node:fs';
import path from 'node:path';

import { decodePng } from './png.mjs';
import { Keys, Rig, key, keys, named } from './rig.mjs';

const BUDGET_FIRST_FRAME_MS = 150;
const LOADS = 5; // the first in a fresh profile, then reloads

// --- The scenarios ---------------------------------------------------------------

// A step presses keys on the page (WebDriver codes, arrays held together)
// or clicks a control; `script` is the same in pcsim's key language.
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

async function waitForFile(file, ms) {
  for (const start = Date.now(); Date.now() - start < ms;) {
    if (fs.existsSync(file) && !fs.existsSync(`${file}.crdownload`)) return true;
    await new Promise((r) => setTimeout(r, 20));
  }
  return false;
}

async function runScenario({ browser, server }, scenario) {
  const what = scenario.name;
  // pcsim with a snapshot before the first key and after each step.
  const script = `{Snap}${scenario.steps.map((s) => `${s.script}{Snap}`).join('')}`;
  const expected = rig.pcsim(scenario.program, scenario.host, script);
  await browser.go(`${server.url}?program=${scenario.program}&host=${scenario.host}`);
  await rig.settle(`${what}: loading`);
  // A click starts the page's sound, as a person's first gesture would, and the run anew.
  await browser.click('#restart');
  await rig.settle(`${what}: start`);
  await rig.compareScreen(expected.snapshots[0], `${what}, at the start`);
  for (let i = 0; i < scenario.steps.length; ++i) {
    const step = scenario.steps[i];
    if (step.click) {
      await browser.click(step.click);
    } else {
      await browser.press(...step.press);
    }
    await rig.settle(`${what}: step ${i + 1}`);
    // Once the program has ended, its last screen stays.
    const shot = expected.snapshots[i + 1] || (expected.exit_code !== null ? expected : null);
    if (!rig.check(shot !== null, `${what}, step ${i + 1} (${step.script})`, 'pcsim has no screen')) continue;
    await rig.compareScreen(shot, `${what}, after step ${i + 1} (${step.script})`);
  }
  const page = await browser.run(`return { exitCode: quilla.exitCode, console: quilla.console(),
    tones: quilla.tones, status: document.getElementById('status').textContent,
    audio: quilla.tones.every((t) => t.audioS !== null) };`);
  rig.check(page.exitCode === expected.exit_code, `${what}: exit code`,
        `page ${page.exitCode}, pcsim ${expected.exit_code}`);
  if (expected.exit_code !== null) {
    rig.check(page.status.includes(`exit code ${expected.exit_code}`), `${what}: status line`, page.status);
  }
  rig.check(page.console === expected.console.replace(/\r\n/g, '\n'), `${what}: console output`,
        JSON.stringify(page.console));
  // Each tone's pitch and length are the machine's; so are the starts within
  // one burst, such as the tune, while keys come when the tester types them.
  const lengths = (tones) => tones.map((t) => ({ hz: t.hz, length: t.length }));
  const tones = tonesOfChanges(page.tones);
  const want = relative(expected.speaker.map((t) => ({ start: t.start_ms, hz: t.freq_hz,
                                                       length: t.duration_ms })));
  const same = scenario.oneBurst ? JSON.stringify(tones) === JSON.stringify(want)
                                 : JSON.stringify(lengths(tones)) === JSON.stringify(lengths(want));
  rig.check(same, `${what}: tones`, `page ${JSON.stringify(tones)}, pcsim ${JSON.stringify(want)}`);
  // Scheduled on the audio clock with the machine's exact lengths.
  rig.check(page.audio, `${what}: every tone reached the audio schedule`);
  const changes = page.tones;
  for (let i = 1; i < changes.length && page.audio; ++i) {
    const audioMs = (changes[i].audioS - changes[i - 1].audioS) * 1000;
    const machineMs = changes[i].atMs - changes[i - 1].atMs;
    rig.check(Math.abs(audioMs - machineMs) < 1e-6, `${what}: tone change ${i} keeps its time`,
          `audio ${audioMs} ms, machine ${machineMs} ms`);
  }
  if (scenario.printed) {
    const form = Buffer.from(expected.printer, 'hex');
    rig.check(form.length > 0, `${what}: pcsim printed the form`);
    const file = path.join(rig.downloads, 'LPT1.PRN');
    fs.rmSync(file, { force: true });
    await browser.click('#download');
    if (rig.check(await waitForFile(file, 10000), `${what}: LPT1.PRN downloaded`)) {
      rig.check(Buffer.compare(fs.readFileSync(file), form) === 0, `${what}: LPT1.PRN is the form`,
            `${fs.statSync(file).size} bytes downloaded, ${form.length} printed`);
    }
    const sheets = await browser.run(
        `return [...document.querySelectorAll('#form .sheet')].map((s) => s.textContent);`);
    const text = form.toString('latin1').replace(/\r\n/g, '\n').split('\f');
    if (text.length > 1 && text[text.length - 1].trim() === '') text.pop();
    rig.check(JSON.stringify(sheets) === JSON.stringify(text), `${what}: the print view shows the form`);
    // "Print the form" as the browser's own print to PDF makes it: one sheet
    // of A4 and of Letter.
    for (const [paper, width, height] of [['A4', 8.27, 11.69], ['Letter', 8.5, 11]]) {
      const { data } = await browser.cdp('Page.printToPDF', { paperWidth: width,
                                                              paperHeight: height });
      const pdf = Buffer.from(data, 'base64');
      const pages = (pdf.toString('latin1').match(/\/Type\s*\/Page\b/g) || []).length;
      rig.check(pages === 1, `${what}: the browser prints the form on one ${paper} sheet`,
                `${pages} pages`);
    }
  }
}

// --- The first frame and the screenshot ------------------------------------------------------

async function firstFrames({ browser, server }) {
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

async function screenshotMatches({ browser, server }) {
  const keysTyped = '25*44.5=';
  const picture = path.join(rig.work, 'calc.png');
  rig.pcsim('calc', 'sample', keysTyped, ['--png', picture]);
  const want = decodePng(fs.readFileSync(picture));
  await browser.go(`${server.url}?program=calc&host=sample`);
  await browser.click('#screen');
  await rig.settle('the screenshot page: start');
  await browser.press(...[...keysTyped].map((c) => [c]));
  await rig.settle('the screenshot page: keys');
  // The cursor blinks: both phases are drawn within a few of them.
  const phases = await browser.run(`return new Promise((resolve) => {
    const seen = new Set();
    const start = performance.now();
    (function look() {
      seen.add(quilla.cursorPhase().on);
      if (seen.has(true) && seen.has(false) || performance.now() - start > 1000) resolve([...seen]);
      else setTimeout(look, 10);
    })();
  });`);
  rig.check(phases.length === 2, 'screenshot: the cursor blinks', JSON.stringify(phases));
  const shots = { on: await rig.canvasShot(true), off: await rig.canvasShot(false) };
  const got = shots.on;
  if (!rig.check(got.width === want.width && got.height === want.height, 'screenshot: size',
             `${got.width} x ${got.height}, pcsim ${want.width} x ${want.height}`)) return;
  let differing = 0;
  let first = null;
  for (let i = 0; i < want.rgba.length; i += 4) {
    if (got.rgba.readUInt32BE(i) !== want.rgba.readUInt32BE(i)) {
      differing += 1;
      if (first === null) first = `x ${(i / 4) % want.width}, y ${Math.floor(i / 4 / want.width)}`;
    }
  }
  rig.check(differing === 0, 'screenshot: the canvas is pcsim\'s picture, pixel for pixel',
        `${differing} pixels differ, the first at ${first}`);
  // Hidden, the cursor's scan lines show the cell beneath, and nothing else changes.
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
  rig.check(outside === 0 && inside > 0, 'screenshot: the cursor blinks in its scan lines 14-15 only',
        `${inside} pixels of the cursor's lines and ${outside} others change`);
}

// --- The run ------------------------------------------------------------------------

const rig = await Rig.open('page_test');
let keyFrames = [];
await rig.part('the first frame', async () => {
  // The first load is in a fresh profile, the others reloads; the budget
  // holds for the median of all, and each figure is shown.
  const times = await firstFrames(rig);
  const median = [...times].sort((a, b) => a - b)[Math.floor(times.length / 2)];
  console.log(`budget: first frame ${times[0].toFixed(1)} ms in a fresh profile, reloads ` +
              `${times.slice(1).map((t) => t.toFixed(1)).join(', ')} ms; median ` +
              `${median.toFixed(1)} ms (limit ${BUDGET_FIRST_FRAME_MS} ms)`);
  rig.measured(median <= BUDGET_FIRST_FRAME_MS, 'budget: first frame (median of the loads)',
               `${median.toFixed(1)} ms`);
});
for (const scenario of SCENARIOS) {
  await rig.part(scenario.name, async () => {
    try {
      await runScenario(rig, scenario);
    } finally {
      keyFrames = keyFrames.concat(await rig.browser.run('return quilla.keyFrames;'));
    }
  });
}
await rig.part('screenshot of the canvas against pcsim --png', () => screenshotMatches(rig));
await rig.part('key to frame', async () => {
  const late = keyFrames.filter((k) => k.frames > 1);
  const ms = keyFrames.map((k) => k.ms).sort((a, b) => a - b);
  rig.check(keyFrames.length > 0, 'keys that changed the screen were drawn');
  console.log(`budget: key to frame: ${keyFrames.length} keys that changed the screen, ` +
              `${keyFrames.length - late.length} drawn in the next animation frame; ` +
              `median ${ms[Math.floor(ms.length / 2)].toFixed(1)} ms, ` +
              `max ${ms[ms.length - 1].toFixed(1)} ms from the key`);
  rig.measured(late.length === 0, 'budget: each key drawn in the next frame',
               `${late.length} later`);
});
await rig.finish();
