// Just enough of a WebDriver client for the page's tests: Debian's
// chromedriver driving Debian's chromium headless, over HTTP on 127.0.0.1.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

// The W3C key codes of the keys the tests press.
export const Keys = {
  Enter: '\uE007', Escape: '\uE00C', Backspace: '\uE003', Tab: '\uE004', Pause: '\uE00B',
  Control: '\uE009', Shift: '\uE008', Alt: '\uE00A',
  ArrowLeft: '\uE012', ArrowUp: '\uE013', ArrowRight: '\uE014', ArrowDown: '\uE015',
  F1: '\uE031', F5: '\uE035', F6: '\uE036',
};

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

export class Browser {
  // `ratio`: the screen's device pixels for each CSS pixel, as a display
  // of that density has them (the page lays out and paints at it).
  static async start({ chromium, chromedriver, downloads, ratio = 1 }) {
    const port = await freePort();
    const driver = spawn(chromedriver, [`--port=${port}`, '--allowed-ips=127.0.0.1'], {
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quilla-chromium-'));
    const browser = new Browser(driver, port, profile, ratio);
    for (let i = 0; ; ++i) {
      try {
        await browser.call('GET', '/status');
        break;
      } catch (error) {
        if (i > 100) throw new Error(`chromedriver did not start: ${error.message}`);
        await new Promise((r) => setTimeout(r, 50));
      }
    }
    const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                  '--disable-background-networking', '--disable-component-update',
                  '--disable-sync', `--user-data-dir=${profile}`, '--window-size=900,900',
                  `--force-device-scale-factor=${ratio}`];
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    const session = await browser.call('POST', '/session', {
      capabilities: { alwaysMatch: { 'goog:chromeOptions': {
        binary: chromium, args,
        prefs: { 'download.default_directory': downloads, 'download.prompt_for_download': false },
      } } },
    });
    browser.session = `/session/${session.sessionId}`;
    await browser.cdp('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    return browser;
  }

  constructor(driver, port, profile, ratio = 1) {
    this.ratio = ratio;
    this.driver = driver;
    this.port = port;
    this.profile = profile;
    this.session = null;
  }

  async call(method, route, body) {
    const response = await fetch(`http://127.0.0.1:${this.port}${route}`, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const reply = await response.json();
    if (!response.ok) {
      throw new Error(`${method} ${route}: ${reply.value && reply.value.message}`);
    }
    return reply.value;
  }

  go(url) {
    return this.call('POST', `${this.session}/url`, { url });
  }
  // Runs `script` (a function body) in the page; a promise it returns is awaited.
  run(script, ...args) {
    return this.call('POST', `${this.session}/execute/sync`, { script, args });
  }
  cdp(cmd, params = {}) {
    return this.call('POST', `${this.session}/goog/cdp/execute`, { cmd, params });
  }
  async find(css) {
    const found = await this.call('POST', `${this.session}/element`, {
      using: 'css selector', value: css,
    });
    return Object.values(found)[0];
  }
  async click(css) {
    await this.call('POST', `${this.session}/element/${await this.find(css)}/click`, {});
  }
  // Presses keys one after another: each item is a character, a Keys code,
  // or an array of codes held down together (a modifier first).
  async press(...items) {
    const actions = [];
    for (const item of items) {
      const chord = Array.isArray(item) ? item : [item];
      for (const key of chord) actions.push({ type: 'keyDown', value: key });
      for (const key of [...chord].reverse()) actions.push({ type: 'keyUp', value: key });
    }
    await this.call('POST', `${this.session}/actions`, {
      actions: [{ type: 'key', id: 'keyboard', actions }],
    });
    await this.call('DELETE', `${this.session}/actions`);
  }

  // The text an element shows.
  async text(css) {
    return this.call('GET', `${this.session}/element/${await this.find(css)}/text`);
  }

  // A tap with one finger on the element's centre (a touch pointer).
  async tap(css) {
    const element = await this.find(css);
    await this.call('POST', `${this.session}/actions`, {
      actions: [{ type: 'pointer', id: 'finger', parameters: { pointerType: 'touch' }, actions: [
        { type: 'pointerMove', duration: 0, x: 0, y: 0,
          origin: { 'element-6066-11e4-a52e-4f735466cecf': element } },
        { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 },
      ] }],
    });
    await this.call('DELETE', `${this.session}/actions`);
  }

  // Fingers on the element, each a list of [dx, dy] from its centre, all
  // moving together one step at a time: a drag with one, a pinch with two.
  async touch(css, ...fingers) {
    const element = await this.find(css);
    const origin = { 'element-6066-11e4-a52e-4f735466cecf': element };
    const actions = fingers.map((path, i) => ({
      type: 'pointer', id: `finger${i}`, parameters: { pointerType: 'touch' },
      actions: [
        { type: 'pointerMove', duration: 0, x: path[0][0], y: path[0][1], origin },
        { type: 'pointerDown', button: 0 },
        ...path.slice(1).map(([x, y]) => ({ type: 'pointerMove', duration: 50, x, y, origin })),
        { type: 'pointerUp', button: 0 },
      ],
    }));
    await this.call('POST', `${this.session}/actions`, { actions });
    await this.call('DELETE', `${this.session}/actions`);
  }

  // The viewport of a device: its size in CSS pixels, `ratio` device
  // pixels each; a phone's (a mobile viewport and a touch screen) or a
  // window's.
  // (A ratio other than the browser's own is emulated: the page is laid
  // out at 1 and scaled, which no real screen does.)
  async emulate(width, height, { mobile = false, ratio = this.ratio } = {}) {
    await this.cdp('Emulation.setDeviceMetricsOverride',
                   { width, height, deviceScaleFactor: ratio === this.ratio ? 0 : ratio, mobile,
                     screenOrientation: width > height
                       ? { type: 'landscapePrimary', angle: 90 }
                       : { type: 'portraitPrimary', angle: 0 } });
    await this.cdp('Emulation.setTouchEmulationEnabled',
                   { enabled: mobile, maxTouchPoints: mobile ? 5 : 1 });
  }

  async quit() {
    try {
      if (this.session) await this.call('DELETE', this.session);
    } finally {
      this.driver.kill();
      fs.rmSync(this.profile, { recursive: true, force: true });
    }
  }
}
