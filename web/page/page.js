// The page around the simulated PC: the canvas it draws on, the keyboard,
// the speaker, the printer's download, and the choice of program and of
// the screen it pops up over. The machine itself is quilla.js/.wasm.
'use strict';
(function () {
  // The VGA's cursor blinks once every 16 frames at 70 Hz: on 8, off 8.
  const CURSOR_PHASE_MS = 8000 / 70.086;
  // Tones are scheduled this far ahead of the machine's time, so that each
  // lasts exactly its length even when a timer fires a little late.
  const AUDIO_LEAD_S = 0.04;
  const VOLUME = 0.05;
  // What qa_run returns besides exit codes (web/page_main.cc).
  const RUN_ABANDONED = -1;
  const RUN_TIME_LIMIT = -2;
  const RUN_NOT_STARTED = -3;
  const LABELS = { calc: 'calc /QX', orderform: 'orderform' };
  // KeyboardEvent.key values are short names ("ArrowRight") or one character.
  const KEY_NAME_MAX = 24;
  const KEY_NAME_BYTES = 4 * KEY_NAME_MAX + 1;

  const byId = (id) => document.getElementById(id);
  const canvas = byId('screen');
  const context2d = canvas.getContext('2d');
  const programChoice = byId('program');
  const hostChoice = byId('host');
  const statusLine = byId('status');
  const consoleOut = byId('console');
  const printerPart = byId('printer');
  const download = byId('download');
  const form = byId('form');

  // What the page did, for tests and the curious (window.quilla).
  const page = {
    state: 'loading', // then running, input, idle, delay, ended; failed when the PC cannot go on
    runs: 0,
    exitCode: null,
    firstFrameMs: null,
    keyFrames: [], // per key that changed the screen: ms until drawn, frames counted
    tones: [], // per tone change of the run: machine ms, Hz, scheduled audio time
  };
  window.quilla = page;

  let machine = null;
  let keyName = 0; // the machine's buffer for a key's name
  let hostScreen = null;
  let suspension = null; // how the machine waits: { wakeUp, kind, timer }
  let current = null; // the latest run: { promise, live }
  let dirty = false;
  let shownPhase = null;
  let drawCount = 0;
  let lastKey = null;
  let audio = null;
  let anchorS = null;
  let downloadUrl = null;
  let link = null; // sessions as links, when session_link.js is there

  // --- The machine's waits -------------------------------------------------

  function resume() {
    const s = suspension;
    if (!s) return;
    suspension = null;
    clearTimeout(s.timer);
    page.state = 'running';
    s.wakeUp();
  }

  // Input came: a machine waiting or polling for it goes on at once; a
  // delay runs its course.
  function inputCame() {
    if (suspension && suspension.kind !== 'delay') resume();
  }

  const hooks = {
    suspend(wakeUp, kind, ms) {
      suspension = { wakeUp, kind, timer: kind === 'input' ? null : setTimeout(resume, ms) };
      page.state = kind;
    },
    present() {
      dirty = true;
      if (lastKey && lastKey.presented === false) lastKey.presented = true;
    },
    tone(atMs, freqHz) {
      scheduleTone(atMs, freqHz);
    },
  };

  // --- Drawing -------------------------------------------------------------

  function draw(phaseOn) {
    const pixels = machine._qa_render(phaseOn ? 1 : 0);
    if (!pixels) return;
    const width = machine._qa_frame_width();
    const height = machine._qa_frame_height();
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    const rgba = new Uint8ClampedArray(machine.HEAPU8.buffer, pixels, width * height * 4);
    context2d.putImageData(new ImageData(rgba, width, height), 0, 0);
    if (dirty) {
      if (page.firstFrameMs === null) page.firstFrameMs = performance.now();
      if (lastKey && lastKey.presented) {
        page.keyFrames.push({ ms: performance.now() - lastKey.downAt, frames: lastKey.frames });
        lastKey = null;
      }
    }
    dirty = false;
    shownPhase = phaseOn;
    drawCount += 1;
  }

  function frame(now) {
    if (lastKey) lastKey.frames += 1;
    const phaseOn = Math.floor(now / CURSOR_PHASE_MS) % 2 === 0;
    if (dirty || phaseOn !== shownPhase) draw(phaseOn);
    requestAnimationFrame(frame);
  }

  // --- The speaker ---------------------------------------------------------

  // Browsers let sound start only after a gesture: the first key or click.
  function startAudio() {
    if (audio) {
      if (audio.context.state === 'suspended') audio.context.resume();
      return;
    }
    const AudioContextType = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextType) return;
    const context = new AudioContextType();
    const oscillator = context.createOscillator();
    oscillator.type = 'square';
    const gain = context.createGain();
    gain.gain.value = 0;
    oscillator.connect(gain);
    gain.connect(context.destination);
    oscillator.start();
    if (context.state === 'suspended') context.resume();
    audio = { context, oscillator, gain };
  }

  // A new run starts in silence, whatever the last one had scheduled.
  function silence() {
    anchorS = null;
    if (!audio) return;
    audio.gain.gain.cancelScheduledValues(0);
    audio.gain.gain.setValueAtTime(0, audio.context.currentTime);
  }

  // Machine time maps onto audio time by one offset for the run, taken anew
  // only when a change would fall in the past.
  function scheduleTone(atMs, freqHz) {
    const entry = { atMs, freqHz, audioS: null };
    page.tones.push(entry);
    if (!audio) return;
    const now = audio.context.currentTime;
    let at = anchorS === null ? -1 : anchorS + atMs / 1000;
    if (at < now) {
      anchorS = now + AUDIO_LEAD_S - atMs / 1000;
      at = anchorS + atMs / 1000;
    }
    if (freqHz > 0) audio.oscillator.frequency.setValueAtTime(freqHz, at);
    audio.gain.gain.setValueAtTime(freqHz > 0 ? VOLUME : 0, at);
    entry.audioS = at;
  }

  // --- Runs ----------------------------------------------------------------

  function clearOutputs() {
    consoleOut.hidden = true;
    consoleOut.textContent = '';
    printerPart.hidden = true;
    form.replaceChildren();
    if (downloadUrl) URL.revokeObjectURL(downloadUrl);
    downloadUrl = null;
  }

  function showPrinter() {
    const count = machine._qa_printed_bytes();
    if (count === 0) return;
    const start = machine._qa_printed();
    const bytes = machine.HEAPU8.slice(start, start + count);
    downloadUrl = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    download.href = downloadUrl;
    byId('printed-bytes').textContent = String(count);
    const sheets = machine.UTF8ToString(machine._qa_printed_text()).split('\f');
    // What follows the last form feed is a sheet only if something is on it.
    if (sheets.length > 1 && sheets[sheets.length - 1].trim() === '') sheets.pop();
    for (const sheet of sheets) {
      const pre = document.createElement('pre');
      pre.className = 'sheet';
      pre.textContent = sheet;
      form.appendChild(pre);
    }
    printerPart.hidden = false;
  }

  function showEnd(program, code) {
    const label = LABELS[program];
    if (code >= 0) {
      statusLine.textContent = `${label} ended with exit code ${code}.`;
    } else if (code === RUN_TIME_LIMIT) {
      statusLine.textContent = `${label} ran past the machine's time limit.`;
    } else {
      statusLine.textContent = `${label} stopped while waiting for input.`;
    }
    const text = machine.UTF8ToString(machine._qa_console_text());
    consoleOut.textContent = text;
    consoleOut.hidden = text === '';
    showPrinter();
  }

  async function runOnce(run) {
    if (current !== run) return; // a later choice came before this run began
    const program = programChoice.value;
    const file = hostChoice.value === 'sample' ? hostScreen : null;
    clearOutputs();
    page.runs += 1;
    page.exitCode = null;
    page.tones = [];
    page.state = 'running';
    silence();
    statusLine.textContent = `${LABELS[program]} is running.`;
    if (link) link.beforeRun();
    const at = file ? machine._malloc(file.length) : 0;
    if (file) machine.HEAPU8.set(file, at);
    let code;
    try {
      code = await machine.ccall('qa_run', 'number', ['string', 'number', 'number'],
                                 [program, at, file ? file.length : 0], { async: true });
    } catch (error) {
      // The machine itself failed (a WebAssembly trap): nothing runs on it any more.
      run.live = false;
      page.state = 'failed';
      statusLine.textContent = `The PC stopped: ${error.message}. Reload the page to start again.`;
      return;
    }
    if (at) machine._free(at);
    run.live = false;
    if (current !== run) return;
    if (code === RUN_NOT_STARTED) {
      statusLine.textContent = `${LABELS[program]} could not start.`;
      return;
    }
    page.state = 'ended';
    page.exitCode = code;
    showEnd(program, code);
  }

  // Starts the chosen program anew; a run still going is abandoned first.
  function restart() {
    if (!machine || page.state === 'failed') return;
    const previous = current;
    if (previous && previous.live) {
      machine._qa_abandon();
      resume();
    }
    const run = { live: true, promise: null };
    current = run;
    run.promise = (previous ? previous.promise : Promise.resolve()).then(() => runOnce(run));
    canvas.focus();
  }

  // --- Keys and controls ---------------------------------------------------

  canvas.addEventListener('keydown', (event) => {
    if (!machine) return;
    const bits = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
                 (event.metaKey ? 8 : 0);
    const downAt = performance.now();
    // A plain call, not ccall: while the run is suspended, ccall would take
    // the key's call for the run's own asynchronous one.
    if (event.key.length > KEY_NAME_MAX) return;
    machine.stringToUTF8(event.key, keyName, KEY_NAME_BYTES);
    if (!machine._qa_key(keyName, bits)) return;
    event.preventDefault();
    lastKey = { downAt, presented: false, frames: 0 };
    inputCame();
  });
  document.addEventListener('keydown', startAudio, true);
  document.addEventListener('pointerdown', startAudio, true);
  byId('break').addEventListener('click', () => {
    if (!machine) return;
    machine._qa_ctrl_break();
    inputCame();
    canvas.focus();
  });
  byId('restart').addEventListener('click', restart);
  programChoice.addEventListener('change', restart);
  hostChoice.addEventListener('change', restart);
  byId('print').addEventListener('click', () => window.print());

  // --- Inspection, for the page's tests --------------------------------------

  const hex = (bytes) => Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
  // The machine's video memory (hex) and cursor, counted from 1 as pcsim reports it.
  page.video = () => {
    const start = machine._qa_video();
    const cells = machine.HEAPU8.slice(start, start + machine._qa_video_bytes());
    const field = (i) => machine._qa_cursor(i);
    const cursor = { col: field(0) + 1, row: field(1) + 1, start: field(2), end: field(3),
                     visible: field(4) === 1 };
    return { cells: hex(cells), cursor };
  };
  page.cursorPhase = () => ({ on: shownPhase, draws: drawCount });
  page.codePoints = () => Array.from({ length: 256 }, (_, b) => machine._qa_code_point(b));
  page.console = () => machine.UTF8ToString(machine._qa_console_text());
  page.settled = () =>
    machine !== null && !dirty && current !== null &&
    (page.state === 'ended' ||
     ((page.state === 'input' || page.state === 'idle') && machine._qa_pending() === 0));

  // --- Start ---------------------------------------------------------------

  async function fetchBytes(name) {
    const response = await fetch(name);
    if (!response.ok) throw new Error(`${name}: ${response.status} ${response.statusText}`);
    return new Uint8Array(await response.arrayBuffer());
  }

  async function load() {
    const query = new URLSearchParams(location.search);
    if (LABELS[query.get('program')]) programChoice.value = query.get('program');
    if (['sample', 'blank'].includes(query.get('host'))) hostChoice.value = query.get('host');
    // The code compiled by index.html's first script, instantiated here.
    const instantiateWasm = (imports, receive) => {
      window.quillaCode.then((code) => WebAssembly.instantiate(code, imports))
          .then((instance) => receive(instance))
          .catch((error) => fail(error));
      return {};
    };
    const [module, font, host] = await Promise.all([
      QuillaMachine({ qaPage: hooks, instantiateWasm }), fetchBytes('vga-font.bin'),
      fetchBytes('host-screen.bin'),
    ]);
    const at = module._malloc(font.length);
    module.HEAPU8.set(font, at);
    const fits = module._qa_load_font(at, font.length);
    module._free(at);
    if (!fits) throw new Error('vga-font.bin is not a table of 256 glyphs');
    keyName = module._malloc(KEY_NAME_BYTES);
    machine = module;
    hostScreen = host;
    // Sessions as links (session_link.js): ?keys= replayed, and Share.
    if (window.QuillaLink) {
      link = window.QuillaLink.attach({
        machine: () => machine, program: () => programChoice.value, host: () => hostChoice.value,
        say: (text) => { statusLine.textContent = text; },
      });
      page.link = link;
    }
    restart();
    requestAnimationFrame(frame);
  }

  function fail(error) {
    page.state = 'failed';
    statusLine.textContent = `The PC could not start: ${error.message}`;
  }

  load().catch(fail);
})();
