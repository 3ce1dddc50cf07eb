// The page on every device and for everyone, in headless Chromium against
// pcsim of the native build:
//   node web/tests/devices_test.mjs --page build-web/page --pcsim build/pcsim
// - viewports from a small phone to a large window: no horizontal scroll,
//   the screen wholly in view at its scale, its picture pcsim's scaled so;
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
import { Rig } from './rig.mjs';

const rig = await Rig.open('devices_test');
const { browser, server } = rig;

// --- Viewports -----------------------------------------------------------------

// The scale each viewport gets: whole numbers where the PC's 720 x 400
// pixels fit, else as wide as the page (less its margins) allows.
const VIEWPORTS = [
  { width: 320, height: 568, mobile: true, scale: 'width' },
  { width: 375, height: 667, mobile: true, scale: 'width' },
  { width: 768, height: 1024, scale: 1 },
  { width: 1280, height: 800, scale: 1 },
  { width: 1920, height: 1080, scale: 2 },
];
const PAGE_MARGINS = 36; // the page's padding and the screen's outline, at most

// The shot against pcsim's picture scaled by the same factor: pixel for
// pixel at a whole scale; otherwise each pixel must be one of the picture's
// pixels around the place it samples (nearest neighbour, no smoothing: a
// smoothed pixel is a blend no picture pixel has). The shot holds the whole
// pixels inside the canvas, which may start and end within a pixel.
function scaledDifferences(got, want) {
  const whole = got.width % want.width === 0 && got.width / want.width ===
                got.height / want.height;
  const scale = got.width / want.width;
  let differing = 0;
  for (let y = 0; y < got.height; ++y) {
    for (let x = 0; x < got.width; ++x) {
      const pixel = got.rgba.readUInt32BE((y * got.width + x) * 4);
      // The place sampled, in the picture's pixels, from the canvas's own corner.
      const cx = x + 0.5 + got.clip.x - got.canvas.left;
      const cy = y + 0.5 + got.clip.y - got.canvas.top;
      const sx = whole ? Math.floor(x / scale) : Math.floor(cx * want.width / got.canvas.width);
      const sy = whole ? Math.floor(y / scale) : Math.floor(cy * want.height / got.canvas.height);
      const reach = whole ? 0 : 1;
      let found = false;
      for (let dy = -reach; dy <= reach && !found; ++dy) {
        for (let dx = -reach; dx <= reach && !found; ++dx) {
          const wx = Math.min(Math.max(sx + dx, 0), want.width - 1);
          const wy = Math.min(Math.max(sy + dy, 0), want.height - 1);
          found = want.rgba.readUInt32BE((wy * want.width + wx) * 4) === pixel;
        }
      }
      if (!found) differing += 1;
    }
  }
  return differing;
}

async function viewports() {
  const typed = '12+30=';
  const picture = path.join(rig.work, 'viewport.png');
  rig.pcsim('calc', 'sample', typed, ['--png', picture]);
  const want = decodePng(fs.readFileSync(picture));
  for (const view of VIEWPORTS) {
    const what = `${view.width} x ${view.height}${view.mobile ? ' (phone)' : ''}`;
    await browser.emulate(view.width, view.height, { mobile: view.mobile });
    await browser.go(`${server.url}?program=calc&host=sample`);
    await rig.settle(`${what}: loading`);
    await browser.press(...[...typed].map((c) => [c]));
    await rig.settle(`${what}: keys`);
    const got = await browser.run(`const r = document.getElementById('screen').getBoundingClientRect();
      return { scrollWidth: document.documentElement.scrollWidth, inner: innerWidth,
               innerHeight, left: r.left, top: r.top, right: r.right, bottom: r.bottom,
               width: r.width, height: r.height };`);
    rig.check(got.scrollWidth <= got.inner, `${what}: no horizontal scroll`,
              `scrollWidth ${got.scrollWidth}`);
    rig.check(got.left >= 0 && got.top >= 0 && got.right <= got.inner && got.bottom <= got.innerHeight,
              `${what}: the screen wholly in the viewport`, JSON.stringify(got));
    const scale = got.width / 720;
    rig.check(Math.abs(got.height - 400 * scale) < 0.5, `${what}: the screen keeps its proportions`,
              `${got.width} x ${got.height}`);
    if (view.scale === 'width') {
      rig.check(scale < 1 && got.width >= view.width - PAGE_MARGINS,
                `${what}: the screen as wide as the page allows`, `${got.width} px wide`);
    } else {
      rig.check(Math.abs(scale - view.scale) < 1e-9, `${what}: the screen at scale ${view.scale}`,
                `scale ${scale}`);
    }
    const shot = await rig.canvasShot();
    const differing = scaledDifferences(shot, want);
    rig.check(differing === 0, `${what}: the canvas is pcsim's picture scaled by ${scale.toFixed(3)}`,
              `${differing} of ${shot.width} x ${shot.height} pixels differ`);
  }
}

// --- The on-screen keys, the live region and the text view ------------------------

// A step taps keys of the strip (their KeyboardEvent.key names); `script` is
// the same in pcsim's key language, `says` what the live region then holds.
const STRIP_STEPS = [
  { taps: [...'12+30='], script: '12+30=', says: '42.00' },
  { taps: ['M', '+'], script: 'M+', says: 'Mem 42.00' },
  { taps: ['D'], script: 'D', says: 'Decimal Places ?' },
  { taps: ['3'], script: '3', says: '42.000' },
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
await rig.part('the system keyboard\'s text field', systemKeyboard);
await rig.part('a program that sounds as it starts waits for a gesture', soundWaitsForGesture);
await rig.part('sound that cannot start is said', soundThatCannotStart);
await rig.finish();
