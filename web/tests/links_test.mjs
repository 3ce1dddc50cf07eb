// Sessions as links on the page, in headless Chromium, against pcsim of the
// native build:
//   node web/tests/links_test.mjs --page build-web/page --pcsim build/pcsim
// A link's ?keys= replays as pcsim runs the same script, at once and at its
// recorded pace; Share's link replays alike in pcsim and on the page; a bad
// link is refused with pcsim's own message.
// Exits 77 (skipped) when Chromium or its driver is not installed.
import { Keys, Rig } from './rig.mjs';

// A link's keys replay on the page as pcsim runs them, at once or at their
// recorded pace; Share gives a link whose keys pcsim and the page replay
// alike; a bad link is refused with pcsim's message.
async function linksReplay(rig) {
  const { browser, server } = rig;
  const linkTo = (program, host, keys, pace) =>
    `${server.url}?${new URLSearchParams({ program, host, keys, ...(pace ? { pace } : {}) })}`;
  const script = '12+30={Wait:400}*2={Wait:100}D3{F5}{Right}{Down}{Enter}M+';
  const expected = rig.pcsim('calc', 'sample', script);
  await browser.go(linkTo('calc', 'sample', script, 'now'));
  await rig.settle('a link at once');
  await rig.compareScreen(expected, 'a link replayed at once');
  // At its recorded pace the pauses (500 ms) take their time: in machine
  // time exactly, in the browser's less the real clock's slack (20 ms) each.
  // (Date.now(): each page's performance.now() counts from its own load.)
  const started = Date.now();
  await browser.go(linkTo('calc', 'sample', script));
  await rig.settle('a link at its pace');
  const took = Date.now() - started;
  rig.check(took >= 460, 'a link at its recorded pace takes its pauses', `${took.toFixed(0)} ms`);
  await rig.compareScreen(expected, 'a link replayed at its pace');
  // The visitor goes on; Share's link holds the whole session so far.
  await browser.press(['7'], ['*'], ['3'], [Keys.Enter]);
  await rig.settle('keys after a link');
  await browser.click('#share');
  const shared = await browser.run("return document.getElementById('share-link').value;");
  const params = new URL(shared).searchParams;
  rig.check(params.get('program') === 'calc' && params.get('host') === 'sample',
        'Share: the program and the screen in the link', shared);
  const keys = params.get('keys');
  // (The visitor's own pauses are in it too, as long as the browser took.)
  const typed = keys.replace(/\{Wait:\d+\}/g, '');
  rig.check(keys.startsWith('12+30=') && keys.includes('{Wait:') && typed.endsWith('7*3{Enter}\n'),
        'Share: the link holds the session so far', JSON.stringify(keys));
  const sharedRun = rig.pcsim('calc', 'sample', keys);
  await rig.compareScreen(sharedRun, 'the page against pcsim of the shared keys');
  await browser.go(`${shared}&pace=now`);
  await rig.settle('the shared link');
  await rig.compareScreen(sharedRun, 'the shared link replayed');
  // The order program's link prints the same form.
  // It sounds as it starts, so it waits for a gesture (no key of the run)
  // before the link's keys go in.
  await browser.go(linkTo('orderform', 'blank', '{Wait:2500}x', 'now'));
  await rig.until("quilla.state === 'gated'", 'an order form link waits for a gesture');
  await browser.press('y');
  await rig.until('quilla.runs === 1', 'the gesture before an order form link');
  await rig.settle('an order form link');
  const printed = await browser.run('return quilla.video();');
  const form = rig.pcsim('orderform', 'blank', '{Wait:2500}x');
  rig.check(await browser.run('return quilla.exitCode;') === form.exit_code, 'an order form link ends');
  rig.check(rig.pageCells(printed.cells).join() === Rig.pcsimCells(form.screen).join(),
        'an order form link: video memory');
  // Bad links: pcsim's parser and limits, said on the status line; the run goes on without.
  for (const [bad, says] of [
    ['12{Bogus}', "at byte 3, unknown key name {Bogus}"],
    ['{Wait:99999999999}', 'whole number of milliseconds up to 86400000'],
    ['{Snap}'.repeat(1001), 'more than 1000 {Snap} in one script'],
  ]) {
    await browser.go(linkTo('calc', 'sample', bad));
    await rig.settle('a bad link');
    const status = await browser.run("return document.getElementById('status').textContent;");
    rig.check(status.startsWith("The link was not replayed: the link's keys are not a key script") &&
          status.includes(says), `a bad link is refused (${bad.slice(0, 20)})`, status);
    await rig.compareScreen(rig.pcsim('calc', 'sample', ''), 'a bad link: the run as without it');
  }
}

const rig = await Rig.open('links_test');
await rig.part('sessions as links', () => linksReplay(rig));
await rig.finish();
