// Sessions as links on the page, in headless Chromium, against pcsim of the
// native build:
//   node web/tests/links_test.mjs --page build-web/page --pcsim build/pcsim
// - a link's keys replay as pcsim runs them, at once and at their recorded
//   pace; Share's link (the keys compressed in the fragment) replays alike
//   in pcsim and on the page, a 1,000-key session too, and says its length;
//   an older link with its keys in the query still replays;
// - a replay shows its progress, and a key, a tap or Stop takes over, in a
//   pause of a day too;
// - no link breaks the page: names the page does not have, a bad or an
//   over-long script, keys of 300,000 characters and of almost 2 MB, each
//   with its message and a working page after it.
// Exits 77 (skipped) when Chromium or its driver is not installed.
import zlib from 'node:zlib';

import { Keys, Rig } from './rig.mjs';

const rig = await Rig.open('links_test');
const { browser, server } = rig;

const linkTo = (program, host, keys, pace) =>
  `${server.url}?${new URLSearchParams({ program, host, keys, ...(pace ? { pace } : {}) })}`;
// A link of Share's form: the keys deflated and base64url in the fragment.
const packed = (program, host, keys, pace) =>
  `${server.url}?${new URLSearchParams({ program, host })}#keys=` +
  `${zlib.deflateRawSync(Buffer.from(keys)).toString('base64url')}${pace ? `&pace=${pace}` : ''}`;
const unpacked = (link) =>
  zlib.inflateRawSync(Buffer.from(new URL(link).hash.match(/#keys=([^&]*)/)[1], 'base64url')).toString();

const page = (script) => browser.run(script);
const lines = () => page(`return { status: document.getElementById('status').textContent,
  problem: document.getElementById('problem').hidden ? '' : document.getElementById('problem').textContent,
  replay: !document.getElementById('replay').hidden,
  count: document.getElementById('replay-count').textContent, state: quilla.state };`);

async function share() {
  const before = await page("return document.getElementById('share-link').value;");
  await browser.click('#share');
  await rig.until(`document.getElementById('share-link').value !== ${JSON.stringify(before)}`,
                  'the shared link');
  return page(`return { link: document.getElementById('share-link').value,
    note: document.getElementById('share-note').textContent };`);
}

// The page works after a link: calc runs and takes keys as pcsim does.
async function stillWorks(what, typedBefore = '') {
  await browser.press('5', '*', '3', '=');
  await rig.settle(`${what}: keys after`);
  await rig.compareScreen(rig.pcsim('calc', 'sample', `${typedBefore}5*3=`), `${what}: the page works after`);
}

async function replays() {
  const script = '12+30={Wait:400}*2={Wait:100}D3{F5}{Right}{Down}{Enter}M+';
  const expected = rig.pcsim('calc', 'sample', script);
  for (const [form, url] of [['Share\'s form', packed('calc', 'sample', script, 'now')],
                             ['the older form', linkTo('calc', 'sample', script, 'now')]]) {
    await browser.go(url);
    await rig.settle(`a link of ${form} at once`);
    await rig.compareScreen(expected, `a link of ${form} replayed at once`);
    const said = await lines();
    rig.check(said.status === "The link's 17 keys were typed: the keyboard is yours." && !said.replay,
              `a link of ${form}: its end said`, JSON.stringify(said));
  }
  // At its recorded pace the pauses (500 ms) take their time: in machine
  // time exactly, in the browser's less the real clock's slack (20 ms) each.
  // (Date.now(): each page's performance.now() counts from its own load.)
  const started = Date.now();
  await browser.go(packed('calc', 'sample', script));
  await rig.settle('a link at its pace');
  const took = Date.now() - started;
  rig.check(took >= 460, 'a link at its recorded pace takes its pauses', `${took.toFixed(0)} ms`);
  await rig.compareScreen(expected, 'a link replayed at its pace');
  // The visitor goes on; Share's link holds the whole session so far.
  await browser.press(['7'], ['*'], ['3'], [Keys.Enter]);
  await rig.settle('keys after a link');
  const shared = await share();
  const params = new URL(shared.link).searchParams;
  rig.check(params.get('program') === 'calc' && params.get('host') === 'sample' && !params.has('keys'),
            'Share: the program and the screen in the query, the keys not', shared.link);
  const keys = unpacked(shared.link);
  // (The visitor's own pauses are in it too, as long as the browser took.)
  const typed = keys.replace(/\{Wait:\d+\}/g, '');
  rig.check(keys.startsWith('12+30=') && keys.includes('{Wait:') && typed.endsWith('7*3{Enter}\n'),
            'Share: the link holds the session so far', JSON.stringify(keys));
  rig.check(shared.note === `The link is ${shared.link.length.toLocaleString('en')} characters long.`,
            'Share: the link\'s length said', shared.note);
  const sharedRun = rig.pcsim('calc', 'sample', keys);
  await rig.compareScreen(sharedRun, 'the page against pcsim of the shared keys');
  await browser.go(`${shared.link}&pace=now`);
  await rig.settle('the shared link');
  await rig.compareScreen(sharedRun, 'the shared link replayed');
  // The order program's link prints the same form. It sounds as it
  // starts, so it waits for a gesture (no key of the run) before the
  // link's keys go in.
  await browser.go(packed('orderform', 'blank', '{Wait:2500}x', 'now'));
  await rig.until("quilla.state === 'gated'", 'an order form link waits for a gesture');
  await browser.press('y');
  await rig.until('quilla.runs === 1', 'the gesture before an order form link');
  await rig.settle('an order form link');
  const form = rig.pcsim('orderform', 'blank', '{Wait:2500}x');
  rig.check(await page('return quilla.exitCode;') === form.exit_code, 'an order form link ends');
  const printed = await page('return quilla.video();');
  rig.check(rig.pageCells(printed.cells).join() === Rig.pcsimCells(form.screen).join(),
            'an order form link: video memory');
}

// A session of 1,000 keys shared and opened fresh replays as pcsim runs it;
// its link is a few kilobytes. A longer session's link is said to be long.
async function longSessions() {
  // Keys the calculator takes without a beep (a beep's tones take their
  // real time on the page), as a stream of characters.
  const tokens = [...'1234567890+-*=C', 'M+', 'MR'];
  let seed = 33;
  const keysOf = (count) => {
    let text = '';
    while (text.length < count) {
      seed = (seed * 48271) % 2147483647;
      text += tokens[Math.floor((seed / 2147483647) * tokens.length)];
    }
    return text.slice(0, count);
  };
  const typed = [...keysOf(1000)];
  await browser.go(`${server.url}?program=calc&host=sample`);
  await rig.settle('1,000 keys: loading');
  // As a person types: the PC's keyboard keeps only so many keys ahead.
  for (let at = 0; at < typed.length; at += 50) {
    await browser.press(...typed.slice(at, at + 50));
    await rig.settle(`1,000 keys: ${at + 50}`);
  }
  const shared = await share();
  const keys = unpacked(shared.link);
  const expected = rig.pcsim('calc', 'sample', keys);
  await rig.compareScreen(expected, '1,000 keys: the page against pcsim of its shared keys');
  const inLink = keys.replace(/\{Wait:\d+\}/g, '').replace(/\n/g, '');
  rig.check(inLink === typed.join(''), '1,000 keys: all in the link',
            Rig.firstDifference([...inLink], typed));
  rig.check(shared.link.length < 4000, '1,000 keys: a link of a few kilobytes',
            `${shared.link.length} characters`);
  console.log(`a 1,000-key session's link: ${shared.link.length} characters (${keys.length} of script)`);
  // Opened fresh: a browser of its own, never there before.
  await rig.withBrowser({}, async () => {
    await rig.browser.go(`${shared.link}&pace=now`);
    await rig.settle('1,000 keys opened fresh');
    await rig.compareScreen(expected, '1,000 keys: the shared link opened fresh');
  });
  // 4,000 keys typed by a link, then shared: more than chat and mail keep.
  const more = keysOf(4000);
  await browser.go(packed('calc', 'sample', more, 'now'));
  await rig.settle('4,000 keys');
  const long = await share();
  rig.check(long.link.length > 2000 && long.note.includes('more than the about 2,000') &&
            unpacked(long.link).replace(/\n/g, '') === more, 'a link past 2,000 characters is said to be long',
            `${long.link.length}: ${long.note}`);
}

// A replay shows its progress; the visitor's key, a tap or Stop takes over
// at once, in a pause of a day too, and the link's later keys never come.
async function takenOver() {
  for (const [how, act] of [
    ['a key', () => browser.press('9')],
    ['a tap on the screen', () => browser.tap('#screen')],
    ['Stop', () => browser.click('#stop')],
  ]) {
    await browser.go(linkTo('calc', 'sample', '12{Wait:86400000}6'));
    await rig.until("quilla.state === 'pause'", `${how}: the link's day-long pause`);
    const during = await lines();
    rig.check(during.replay && during.count === '2 of 3 keys, a pause of 24 h' &&
              during.status.includes('the link types its 3 keys') && during.status.includes('Stop'),
              `${how}: the page shows that the link replays, with its progress`, JSON.stringify(during));
    await act();
    await rig.settle(`${how}: taking over`);
    const after = await lines();
    rig.check(!after.replay && after.status === "You took over after 2 of the link's 3 keys: the keyboard is yours.",
              `${how}: the take-over said`, JSON.stringify(after));
    await rig.compareScreen(rig.pcsim('calc', 'sample', '12'), `${how}: the link's last key never came`);
    await stillWorks(how, '12');
  }
}

// Names the page does not have, bad scripts, long ones: each said, and the
// page works after.
async function hostileLinks() {
  const choices = 'it has calc and orderform. calc /QX runs instead.';
  for (const [query, says] of [
    ['?program=constructor', `the program "constructor", which this page does not have: ${choices}`],
    ['?program=__proto__', `the program "__proto__", which this page does not have: ${choices}`],
    ['?program=toString&host=sample', `the program "toString", which this page does not have: ${choices}`],
    ['?program=basic', `the program "basic", which this page does not have: ${choices}`],
    ['?program=calc&host=hasOwnProperty',
     'the screen "hasOwnProperty" to pop up over, which this page does not have: it has sample and blank.'],
    ['?program=calc&host=sample&keys=12%7BBogus%7D', "The link was not replayed: the link's keys are not a key script: at byte 3, unknown key name {Bogus}"],
    ['?program=calc&host=sample&keys=%7BWait%3A99999999999%7D', 'whole number of milliseconds up to 86400000'],
    [`?program=calc&host=sample&keys=${'%7BSnap%7D'.repeat(1001)}`, 'more than 1000 {Snap} in one script'],
    ['?program=calc&host=sample#keys=not*base64', "The link was not replayed: the link's keys could not be read: they are not base64url."],
    ['?program=calc&host=sample#keys=AAAA', "The link was not replayed: the link's keys could not be read: they are not compressed keys (cut or damaged)."],
  ]) {
    const what = `the link ${query.slice(0, 50)}`;
    await browser.go(`${server.url}${query}`);
    await rig.settle(what);
    const said = await lines();
    rig.check(said.problem.includes(says), `${what}: said`, JSON.stringify(said.problem));
    await stillWorks(what);
  }
  // Past pcsim's limit for a script, which only a compressed link can be:
  // refused with pcsim's message. (Deflated, 8 MiB of '1' is 8 KB.)
  await browser.go(packed('calc', 'sample', '1'.repeat(8 * 1024 * 1024 + 1)));
  await rig.settle('a script past the limit');
  const over = await lines();
  rig.check(over.problem === "The link was not replayed: the link's keys: more than the 8388608 bytes a key script may have.",
            'a script past 8 MiB: pcsim\'s limit said', JSON.stringify(over.problem));
  await stillWorks('a script past 8 MiB');
  // 300,000 characters at once: the run has all of them, as pcsim does.
  const many = '1+'.repeat(150000);
  await browser.go(linkTo('calc', 'blank', many, 'now'));
  await rig.settle('300,000 characters of keys');
  await rig.compareScreen(rig.pcsim('calc', 'blank', many), '300,000 characters of keys replayed');
  // Almost 2 MB of link, the longest a browser sends: it runs, with its
  // progress, until Stop.
  await browser.go(`${server.url}?program=calc&host=blank&pace=now&keys=${'1%2B'.repeat(475000)}`);
  await rig.until("quilla.state === 'replay' && document.getElementById('replay-count').textContent !== ''",
                  'a link of almost 2 MB replays');
  const progress = await lines();
  rig.check(progress.replay && / of 950,000 keys$/.test(progress.count),
            'a link of almost 2 MB shows its progress', JSON.stringify(progress));
  await browser.click('#stop');
  await rig.settle('Stop during a link of almost 2 MB');
  const stopped = await lines();
  rig.check(/^You took over after [\d,]+ of the link's 950,000 keys/.test(stopped.status),
            'Stop takes over from a link of almost 2 MB', JSON.stringify(stopped));
}

await rig.part('links replay as pcsim runs their keys, and Share gives them', replays);
await rig.part('long sessions shared', longSessions);
await rig.part('the visitor takes over from a replay', takenOver);
await rig.part('no link breaks the page', hostileLinks);
await rig.finish();
