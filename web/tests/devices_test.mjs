// The page on every device and for everyone, in headless Chromium against
// pcsim of the native build:
//   node web/tests/devices_test.mjs --page build-web/page --pcsim build/pcsim
// - viewports from a small phone (at pixel ratios 2, 2.625 and 3) to a
//   large window: no horizontal scroll, a whole number of device pixels for
//   each of the PC's, a legible cell, the whole screen or a window that
//   shows the calculator, its picture pcsim's device pixel for device
//   pixel; on a phone on its side the keys beside the screen;
// - the on-screen keys tapped on a phone: the video memory after every step
//   is pcsim's for the same keys, the live region says the display, the
//   prompts and the end, and the text view is pcsim's screen text; the
//   order program started and answered by taps; a soft keyboard's text
//   through the text field;
// - a program that sounds as it starts waits for the first gesture, and
//   then its tones are scheduled with their exact lengths; where the
//   browser lets no sound start, the page says so.
// Exits 77 (skipped) when Chromium or its driver is not installed.
import fs from 'node:fs';
import path from 'node:path';

import { decodePng } from './png.mjs';
import { Keys, Rig } from './rig.mjs';

const rig = await Rig.open('devices_test');
const { browser, server } = rig;

// --- Viewports -----------------------------------------------------------------

// Each viewport, at its pixel ratio, and the scale it gets in device pixels
// for each of the PC's: the whole screen where it fits legibly, else (the
// phones) a window onto it at the smallest legible whole scale, and on a
// phone on its side the keys beside the screen.
const VIEWPORTS = [
  { width: 320, height: 568, ratio: 2, mobile: true, scale: 2, windowed: true },
  { width: 320, height: 568, ratio: 3, mobile: true, scale: 3, windowed: true },
  { width: 360, height: 640, ratio: 2.625, mobile: true, scale: 3, windowed: true },
  { width: 375, height: 667, ratio: 2, mobile: true, scale: 2, windowed: true },
  { width: 375, height: 667, ratio: 3, mobile: true, scale: 3, windowed: true },
  { width: 667, height: 375, ratio: 2, mobile: true, scale: 2, windowed: true, landscape: true },
  { width: 768, height: 1024, ratio: 1, scale: 1 },
  { width: 1280, height: 800, ratio: 1.5, scale: 2 },
  { width: 1920, height: 1080, ratio: 1, scale: 2 },
];
// The smallest character cell that reads well, in CSS pixels (fit.js).
const LEGIBLE = { width: 7, height: 12 };
// The calculator's box (0-based columns and rows) and its key hint's row.
const CALC_BOX = { col: 27, row: 4, columns: 22, rows: 19, hint: 24 };

// The canvas in device pixels against pcsim's picture at the same scale:
// each device pixel must be the PC pixel it shows, for the window's part
// of the screen (its band of rows, and the pinned last row), so that no
// pixel row or column is dropped, doubled or smoothed.
async function deviceShotDifferences(browser, want, ratio) {
  // In view: a shot shows only what the viewport does.
  const at = await browser.run(`const screen = document.getElementById('screen');
    screen.scrollIntoView({ block: 'nearest' });
    const r = screen.getBoundingClientRect();
    return { x: r.left + scrollX, y: r.top + scrollY, width: r.width, height: r.height, shown: quilla.shown(),
             scale: quilla.fitted().scale };`);
  await browser.run('quilla.holdCursor(true);');
  try {
    await rig.until('quilla.cursorPhase().on === true', 'the cursor held');
    await browser.run('return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));');
    const { shown, scale: k } = at;
    // The canvas's corner as painted, in the document: on the nearest device pixel.
    const device = (css) => Math.round(css * ratio) / ratio;
    const clip = { x: device(at.x), y: device(at.y), width: device(at.width), height: device(at.height) };
    const data = await browser.cdp('Page.captureScreenshot', {
      format: 'png', clip: { ...clip, scale: 1 }, captureBeyondViewport: false });
    const got = decodePng(Buffer.from(data.data, 'base64'));
    const width = shown.columns * 9 * k;
    const height = shown.rows * 16 * k;
    if (got.width < width || got.height < height || got.width > width + 2 ||
        got.height > height + 2) {
      return { differing: -1, detail: `${got.width} x ${got.height} device pixels for ${width} x ${height}` };
    }
    let differing = 0;
    let first = '';
    for (let y = 0; y < height; ++y) {
      const windowRow = Math.floor(y / k / 16);
      const screenRow = shown.pinned && windowRow === shown.rows - 1 ? 24 : shown.row + windowRow;
      const py = screenRow * 16 + (Math.floor(y / k) % 16);
      for (let x = 0; x < width; ++x) {
        const px = shown.col * 9 + Math.floor(x / k);
        if (got.rgba.readUInt32BE((y * got.width + x) * 4) !== want.rgba.readUInt32BE((py * 720 + px) * 4)) {
          differing += 1;
          if (!first) first = `device pixel ${x}, ${y} (PC pixel ${px}, ${py})`;
        }
      }
    }
    return { differing, detail: `${differing} of ${width} x ${height} device pixels differ${first ? `, the first at ${first}` : ''} (ratio ${ratio})` };
  } finally {
    await browser.run('quilla.holdCursor(null);');
  }
}

// Each pixel ratio in a browser of its own, as a screen of that density
// lays the page out (an emulated ratio only scales a page laid out at 1).
async function viewports() {
  const typed = '12+30=';
  const picture = path.join(rig.work, 'viewport.png');
  rig.pcsim('calc', 'sample', typed, ['--png', picture]);
  const want = decodePng(fs.readFileSync(picture));
  for (const ratio of [...new Set(VIEWPORTS.map((v) => v.ratio))]) {
    await rig.withBrowser({ ratio }, async (other) => {
      for (const view of VIEWPORTS.filter((v) => v.ratio === ratio)) {
        await viewport(other, view, typed, want);
      }
      if (ratio === 2) await wholeScreen(other, typed, want);
    });
  }
}

async function viewport(browser, view, typed, want) {
  const what = `${view.width} x ${view.height} @${view.ratio}${view.mobile ? ' (phone)' : ''}`;
  await browser.emulate(view.width, view.height, { mobile: view.mobile });
  await browser.go(`${server.url}?program=calc&host=sample`);
  await rig.settle(`${what}: loading`);
  await browser.press(...[...typed].map((c) => [c]));
  await rig.settle(`${what}: keys`);
  // Share's link shown too: it must not widen the page.
  await browser.click('#share');
  await rig.until("document.getElementById('share-link').value !== ''", `${what}: Share`);
  await rig.settle(`${what}: Share`);
  const got = await browser.run(`const r = document.getElementById('screen').getBoundingClientRect();
    return { scrollWidth: document.documentElement.scrollWidth, inner: innerWidth, innerHeight,
             left: r.left, top: r.top, right: r.right, bottom: r.bottom, fitted: quilla.fitted(),
             shown: quilla.shown(), ratio: devicePixelRatio };`);
  const { fitted, shown } = got;
  rig.check(got.ratio === view.ratio, `${what}: the pixel ratio`, `${got.ratio}`);
  rig.check(got.scrollWidth <= got.inner, `${what}: no horizontal scroll`,
            `scrollWidth ${got.scrollWidth}`);
  rig.check(fitted.scale === view.scale && Number.isInteger(fitted.scale),
            `${what}: ${view.scale} device pixels for each of the PC's`, `${fitted.scale}`);
  const cell = { width: 9 * fitted.scale / view.ratio, height: 16 * fitted.scale / view.ratio };
  rig.check(cell.width >= LEGIBLE.width && cell.height >= LEGIBLE.height,
            `${what}: a legible cell`, `${cell.width.toFixed(2)} x ${cell.height.toFixed(2)} CSS px`);
  if (view.windowed) {
    const rowsShown = (row) => (shown.pinned && row === 24) ||
                               (row >= shown.row && row < shown.row + shown.rows - (shown.pinned ? 1 : 0));
    const box = CALC_BOX;
    const allRows = [...Array(box.rows).keys()].map((r) => box.row + r).concat([box.hint]);
    rig.check(shown.columns < 80 && shown.col <= box.col && shown.col + shown.columns >= box.col + box.columns &&
              allRows.every(rowsShown), `${what}: a window that shows the calculator's box and its hint`,
              JSON.stringify(shown));
  } else {
    rig.check(shown.columns === 80 && shown.rows === 25, `${what}: the whole screen`, JSON.stringify(shown));
    rig.check(got.left >= 0 && got.top >= 0 && got.right <= got.inner && got.bottom <= got.innerHeight,
              `${what}: the screen wholly in the viewport`, JSON.stringify(got));
  }
  const pixels = await deviceShotDifferences(browser, want, view.ratio);
  rig.check(pixels.differing === 0, `${what}: the canvas is pcsim's picture, device pixel for device pixel`,
            pixels.detail);
  if (view.landscape) {
    // Every key, the screen and the status line on one screen.
    const outside = await browser.run(`return [...document.querySelectorAll(
        '#keystrip button, #screen, #status')].filter((e) => { const r = e.getBoundingClientRect();
        return r.top < 0 || r.left < 0 || r.bottom > innerHeight || r.right > innerWidth; })
        .map((e) => e.dataset.key || e.id);`);
    rig.check(outside.length === 0, `${what}: the screen, the status and every key on one screen`,
              JSON.stringify(outside));
  }
}

// The whole screen on a phone, by the control: one device pixel for each
// of the PC's, all of it, and back to the window.
async function wholeScreen(browser, typed, want) {
  await browser.emulate(375, 667, { mobile: true });
  await browser.go(`${server.url}?program=calc&host=sample`);
  await rig.settle('the whole screen: loading');
  await browser.press(...[...typed].map((c) => [c]));
  await rig.settle('the whole screen: keys');
  await browser.tap('#whole');
  await rig.until('quilla.fitted().whole && quilla.shown() && quilla.shown().columns === 80',
                  'the whole screen shown');
  const whole = await browser.run(`return { fitted: quilla.fitted(), shown: quilla.shown(),
    pressed: document.getElementById('whole').getAttribute('aria-pressed'),
    scrollWidth: document.documentElement.scrollWidth };`);
  rig.check(whole.fitted.scale === 1 && whole.shown.rows === 25 && whole.pressed === 'true' &&
            whole.scrollWidth <= 375, 'the whole screen on a phone: 80 x 25 at one device pixel each',
            JSON.stringify(whole));
  const pixels = await deviceShotDifferences(browser, want, 2);
  rig.check(pixels.differing === 0, 'the whole screen on a phone: pcsim\'s picture', pixels.detail);
  await browser.tap('#whole');
  await rig.until('!quilla.fitted().whole && quilla.shown().columns < 80', 'the window again');
  // A drag moves the window (a cell for each 9 x 16 CSS pixels here) until
  // the next key; two fingers closing show the whole screen, spreading the
  // window again.
  const before = await browser.run('return quilla.shown();');
  await browser.touch('#screen', [[0, 0], [45, 16], [90, 32]]);
  await rig.until(`quilla.shown().col === ${Math.max(before.col - 10, 0)}`, 'the window dragged');
  await browser.run('quilla.focusScreen();');
  await browser.press('4');
  await rig.until('quilla.session().length === 7', 'a key after the drag');
  await rig.settle('a key after the drag');
  const followed = await browser.run('return quilla.shown();');
  rig.check(followed.col === before.col, 'after a key the window follows the program again',
            JSON.stringify([before, followed]));
  await browser.touch('#screen', [[-100, 0], [-60, 0], [-20, 0]], [[100, 0], [60, 0], [20, 0]]);
  await rig.until('quilla.fitted().whole', 'a pinch shows the whole screen');
  await browser.touch('#screen', [[-20, 0], [-60, 0], [-100, 0]], [[20, 0], [60, 0], [100, 0]]);
  await rig.until('!quilla.fitted().whole', 'spread fingers show the window');
}

// --- The on-screen keys, the live region and the text view ------------------------

// A step taps keys of the strip (their KeyboardEvent.key names); `script` is
// the same in pcsim's key language, `says` what the live region then holds.
const STRIP_STEPS = [
  { taps: [...'12+30='], script: '12+30=', says: '42.00 =' },
  { taps: ['M', '+'], script: 'M+', says: 'Mem 42.00' },
  { taps: ['D'], script: 'D', says: 'Decimal Places ?' },
  { taps: ['3'], script: '3', says: '42.000 =' },
  { taps: ['F5'], script: '{F5}', says: '↑↓→← to move Calculator. <Enter> to accept.' },
  { taps: ['ArrowRight', 'ArrowDown', 'ArrowLeft', 'ArrowUp', 'ArrowRight'],
    script: '{Right}{Down}{Left}{Up}{Right}' },
  { taps: ['Enter'], script: '{Enter}', says: 'Press F5 to reposition Calculator. Esc to Quit.' },
  { taps: ['Escape'], script: '{Esc}', says: 'calc /QX ended with exit code 0.' },
];

// A tap is a click only once the browser has seen the touch end: the tap
// counts when the run has taken its key.
async function tapKey(name) {
  const taken = await browser.run('return quilla.session().length;');
  await browser.tap(`#keystrip button[data-key="${name}"]`);
  await rig.until(`quilla.session().length > ${taken}`, `the tap on ${name}`);
}

async function stripAgainstPcsim() {
  await browser.emulate(375, 667, { mobile: true });
  const script = `{Snap}${STRIP_STEPS.map((s) => `${s.script}{Snap}`).join('')}`;
  const expected = rig.pcsim('calc', 'sample', script);
  await browser.go(`${server.url}?program=calc&host=sample`);
  await rig.settle('the strip: loading');
  const shown = await browser.run(`return { strip: !document.getElementById('keys').hidden,
    pressed: document.getElementById('keys-toggle').getAttribute('aria-pressed'),
    unnamed: [...document.querySelectorAll('#keystrip button')]
                 .filter((b) => !(b.getAttribute('aria-label') || b.textContent).trim()).length };`);
  rig.check(shown.strip && shown.pressed === 'true', 'the strip shows by itself on a touch screen');
  rig.check(shown.unnamed === 0, 'every key of the strip has a name');
  await browser.tap('#text-toggle');
  await rig.until('!document.getElementById("screen-text").hidden', 'the tap on the text view');
  await rig.compareScreen(expected.snapshots[0], 'the strip, at the start');
  for (let i = 0; i < STRIP_STEPS.length; ++i) {
    const step = STRIP_STEPS[i];
    for (const name of step.taps) {
      await tapKey(name);
      await rig.settle(`the strip: ${name}`);
    }
    const what = `the strip, after ${step.script}`;
    const shot = expected.snapshots[i + 1] || expected;
    await rig.compareScreen(shot, what);
    const page = await browser.run(`return { says: quilla.announcement(),
      text: document.getElementById('screen-text').textContent };`);
    if (step.says) {
      rig.check(page.says.split('\n').includes(step.says), `${what}: the live region says "${step.says}"`,
                JSON.stringify(page.says));
    }
    rig.check(page.text === shot.screen.text.join('\n'), `${what}: the text view is pcsim's screen`,
              JSON.stringify(page.text.split('\n').find((row, r) => row !== shot.screen.text[r])));
  }
  const exit = await browser.run('return quilla.exitCode;');
  rig.check(exit === 0 && expected.exit_code === 0, 'the strip: calc ended by Esc', `exit ${exit}`);
}

async function orderformByTaps() {
  await browser.emulate(375, 667, { mobile: true });
  const expected = rig.pcsim('orderform', 'sample', '{Snap}{Enter}');
  await browser.go(`${server.url}?program=orderform&host=sample`);
  await rig.settle('orderform by taps: loading');
  await browser.tap('#gate');
  await rig.until('quilla.runs === 1', 'the tap on the gate');
  await rig.settle('orderform by taps: the start');
  await rig.compareScreen(expected.snapshots[0], 'orderform by taps, at its prompt');
  const prompt = await browser.run('return quilla.announcement();');
  rig.check(prompt.includes('Set paper to top of form and press any key when ready...'),
            'orderform by taps: the live region says the prompt', JSON.stringify(prompt));
  await tapKey('Enter');
  await rig.settle('orderform by taps: Enter');
  await rig.compareScreen(expected, 'orderform by taps, at its end');
  const end = await browser.run(`return { code: quilla.exitCode, says: quilla.announcement(),
    printed: document.getElementById('printed-bytes').textContent };`);
  rig.check(end.code === expected.exit_code, 'orderform by taps: exit code', `${end.code}`);
  rig.check(end.says.includes(`orderform ended with exit code ${expected.exit_code}.`),
            'orderform by taps: the live region says the end', JSON.stringify(end.says));
  rig.check(Number(end.printed) === expected.printer.length / 2, 'orderform by taps: the form printed',
            `${end.printed} bytes`);
}

// What a soft keyboard types into the text field, which names no key (input
// events alone, as CDP's insertText makes them), goes to the PC.
async function systemKeyboard() {
  await browser.emulate(375, 667, { mobile: true });
  const typed = '12*3.5=';
  const expected = rig.pcsim('calc', 'sample', typed);
  await browser.go(`${server.url}?program=calc&host=sample`);
  await rig.settle('the text field: loading');
  await browser.tap('#typing');
  await rig.until('document.activeElement.id === "typing"', 'the tap on the text field');
  for (const c of typed) await browser.cdp('Input.insertText', { text: c });
  await rig.until(`quilla.session().length === ${typed.length}`, 'the text typed');
  await rig.settle('the text field: typing');
  await rig.compareScreen(expected, `the text field, after ${typed}`);
  const field = await browser.run('return document.getElementById("typing").value;');
  rig.check(field === '', 'the text field stays empty', JSON.stringify(field));
}

// --- The keyboard and the screen reader ---------------------------------------

// Where the focus is: the screen, or the control after or before it.
const focusNow = () => browser.run(`const a = document.activeElement;
  const screen = document.getElementById('screen');
  if (a === screen) return 'screen';
  const after = screen.compareDocumentPosition(a) & Node.DOCUMENT_POSITION_FOLLOWING;
  return \`\${after ? 'after' : 'before'} \${a.dataset.key || a.id || a.tagName}\`;`);

// Out of the screen by keyboard during a run and after it: Ctrl+F6 (with
// Shift, back) and Shift+Tab always, Tab once the run has ended; while it
// runs, Tab is the PC's. The focus goes as the page reads, top to bottom.
async function keyboardWayOut() {
  await browser.emulate(1280, 800);
  await browser.go(`${server.url}?program=calc&host=sample`);
  await rig.settle('the way out: loading');
  await browser.click('#keys-toggle');
  const steps = [
    ['Tab, during a run', [Keys.Tab], 'screen'],
    ['Ctrl+F6, during a run', [Keys.Control, Keys.F6], 'after 7'],
    ['Ctrl+Shift+F6, during a run', [Keys.Control, Keys.Shift, Keys.F6], 'before share'],
    ['Shift+Tab, during a run', [Keys.Shift, Keys.Tab], 'before share'],
  ];
  for (const [what, chord, lands] of steps) {
    await browser.run('quilla.focusScreen();');
    await browser.press(chord);
    await rig.settle(what);
    const at = await focusNow();
    rig.check(at === lands, `${what}: the focus ${lands === 'screen' ? 'stays' : 'lands'} on ${lands}`, at);
  }
  const session = await browser.run('return quilla.session().map((e) => e.key);');
  rig.check(JSON.stringify(session) === '["Tab"]', 'during a run, Tab alone went to the PC',
            JSON.stringify(session));
  await browser.run('quilla.focusScreen();');
  await browser.press(Keys.Escape);
  await rig.until("quilla.state === 'ended'", 'calc ended by Esc');
  await browser.run('quilla.focusScreen();');
  await browser.press(Keys.Tab);
  const after = await focusNow();
  rig.check(after === 'after 7', 'Tab, after the run: the focus leaves the screen forward', after);
  // The order of the focus is the order of the page's parts, top to bottom.
  const order = await browser.run(`const main = document.querySelector('main');
    const parts = [];
    for (const e of document.querySelectorAll('a[href], button, input, select, [tabindex]')) {
      if (e.tabIndex < 0 || e.disabled || e.getClientRects().length === 0) continue;
      let part = e;
      while (part.parentElement !== main) part = part.parentElement;
      if (parts[parts.length - 1] !== part) parts.push(part);
    }
    return parts.map((p) => ({ id: p.id || p.className || p.tagName, top: p.getBoundingClientRect().top }));`);
  const upward = order.filter((p, i) => i > 0 && p.top < order[i - 1].top);
  rig.check(upward.length === 0 && order.length >= 4, 'the focus goes through the page top to bottom',
            JSON.stringify(order));
}

// What the live region says, key by key: the calculator's own lines first
// (no key legend), each change of its display with the operator beside it
// (a cleared display too), the memory, the prompt, and the end.
const ANNOUNCED = [
  { keys: [], says: '0.00\nPress F5 to reposition Calculator. Esc to Quit.' },
  { keys: ['1', '2', '+'], says: '12.00 +' },
  { keys: ['3', '='], says: '15.00 =' },
  { keys: ['M', '+'], says: 'Mem 15.00' },
  { keys: ['C'], says: 'Display blank' },
  { keys: ['D'], says: 'Decimal Places ?' },
  { keys: ['3'], says: '0.000 =' },
  { keys: [Keys.Escape], says: 'calc /QX ended with exit code 0.' },
];

async function announcements() {
  await browser.emulate(1280, 800);
  await browser.go(`${server.url}?program=calc&host=sample`);
  await rig.settle('the live region: loading');
  for (const { keys, says } of ANNOUNCED) {
    if (keys.length > 0) await browser.press(...keys);
    await rig.settle(`the live region: ${keys.join('')}`);
    const said = await browser.run('return quilla.announcement();');
    rig.check(said === says, `the live region after ${keys.join('') || 'the start'}`,
              `${JSON.stringify(said)}, not ${JSON.stringify(says)}`);
  }
  const regions = await browser.run(`const role = (id) => document.getElementById(id).getAttribute('role');
    return [role('status'), role('problem'), role('sound-note')];`);
  rig.check(JSON.stringify(regions) === '["status","alert","status"]',
            'the status line and the sound note are polite live regions, problems assertive',
            JSON.stringify(regions));
}

// --- Sound that is never lost -----------------------------------------------------

async function soundWaitsForGesture() {
  await browser.emulate(1280, 800);
  const expected = rig.pcsim('orderform', 'sample', '');
  await browser.go(`${server.url}?program=orderform&host=sample`);
  await rig.settle('the gesture: loading');
  await new Promise((r) => setTimeout(r, 300));
  const before = await browser.run(`const gate = document.getElementById('gate');
    return { state: quilla.state, runs: quilla.runs, tones: quilla.tones.length,
             gate: gate.hidden ? null : gate.textContent };`);
  rig.check(before.state === 'gated' && before.runs === 0 && before.tones === 0,
            'the gesture: nothing runs before it', JSON.stringify(before));
  rig.check(before.gate === 'Press a key or tap to start orderform',
            'the gesture: the page asks for it', JSON.stringify(before.gate));
  await browser.press('x');
  await rig.until('quilla.runs === 1', 'the gesture\'s key');
  await rig.settle('the gesture: the key');
  const after = await browser.run(`return { state: quilla.state, runs: quilla.runs,
    tones: quilla.tones, note: !document.getElementById('sound-note').hidden };`);
  // The key that started the run was not the program's: it waits at its prompt.
  rig.check(after.runs === 1 && after.state !== 'ended', 'the gesture: the key is no key of the run',
            after.state);
  const tones = after.tones;
  const lengths = tones.slice(0, -1).map((t, i) => ({ hz: t.freqHz, ms: tones[i + 1].atMs - t.atMs }))
                       .filter((t) => t.hz > 0);
  const want = expected.speaker.map((t) => ({ hz: t.freq_hz, ms: t.duration_ms }));
  rig.check(JSON.stringify(lengths) === JSON.stringify(want), 'the gesture: the three tones',
            `page ${JSON.stringify(lengths)}, pcsim ${JSON.stringify(want)}`);
  rig.check(tones.length === 2 * want.length && tones.every((t) => t.audioS !== null),
            'the gesture: every tone change on the audio schedule', JSON.stringify(tones));
  for (let i = 1; i < tones.length; ++i) {
    const audioMs = (tones[i].audioS - tones[i - 1].audioS) * 1000;
    const machineMs = tones[i].atMs - tones[i - 1].atMs;
    rig.check(Math.abs(audioMs - machineMs) < 1e-6, `the gesture: tone change ${i} keeps its time`,
              `audio ${audioMs} ms, machine ${machineMs} ms`);
  }
  rig.check(!after.note, 'the gesture: no note that sound is off');
}

// A browser that never lets the page's audio start: the run still starts
// after the gesture, and the page says that its sound is off.
async function soundThatCannotStart() {
  const { identifier } = await browser.cdp('Page.addScriptToEvaluateOnNewDocument', {
    source: `window.AudioContext = class extends AudioContext {
      get state() { return 'suspended'; }
      resume() { return new Promise(() => {}); }
    };`,
  });
  try {
    await browser.go(`${server.url}?program=orderform&host=sample`);
    await rig.settle('no sound: loading');
    const note = () => browser.run('return !document.getElementById("sound-note").hidden;');
    rig.check(!(await note()), 'no sound: nothing said before the gesture');
    await browser.press('x');
    await rig.until('quilla.runs === 1', 'no sound: the run after the gesture');
    await rig.settle('no sound: the start');
    rig.check(await note(), 'no sound: the page says its sound is off');
  } finally {
    await browser.cdp('Page.removeScriptToEvaluateOnNewDocument', { identifier });
  }
}

await rig.part('viewports', viewports);
await rig.part('the on-screen keys against pcsim, with the live region and the text view',
               stripAgainstPcsim);
await rig.part('orderform by taps', orderformByTaps);
await rig.part('the keyboard\'s way out of the screen, and the focus order', keyboardWayOut);
await rig.part('the live region\'s announcements', announcements);
await rig.part('the system keyboard\'s text field', systemKeyboard);
await rig.part('a program that sounds as it starts waits for a gesture', soundWaitsForGesture);
await rig.part('sound that cannot start is said', soundThatCannotStart);
await rig.finish();
