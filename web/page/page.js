// The page around the simulated PC: the canvas it draws on, the keyboard,
// the speaker, the printer's download, and the choice of program and of
// the screen it pops up over. The machine itself is quilla.js/.wasm.
//
// The page's other scripts (fit.js, keystrip.js, reader.js) use only what
// this one hands out on window.quilla: keys to send (press, ctrlBreak), the
// screen to read (cells, hostCells, screenText), what the run has taken so
// far (session) and the events of a run (listen: 'runstart', 'screen' when
// the program waits with a new screen, 'runend').
'use strict';
(function () {
  // The VGA's cursor blinks once every 16 frames at 70 Hz: on 8, off 8.
  const CURSOR_PHASE_MS = 8000 / 70.086;
  // Tones are scheduled this far ahead of the machine's time, so that each
  // lasts exactly its length even when a timer fires a little late.
  const AUDIO_LEAD_S = 0.04;
  const VOLUME = 0.05;
  // How long the page waits for the browser to let sound start after a gesture.
  const AUDIO_START_MS = 1000;
  // What qa_run returns besides exit codes (web/page_main.cc).
  const RUN_ABANDONED = -1;
  const RUN_TIME_LIMIT = -2;
  const RUN_NOT_STARTED = -3;
  // The programs, and whether one sounds as it starts (the order program's
  // tune): such a run waits for a gesture while the page may not play sound.
  const PROGRAMS = {
    calc: { label: 'calc /QX', soundsAtStart: false },
    orderform: { label: 'orderform', soundsAtStart: true },
  };
  const HOSTS = ['sample', 'blank'];
  // KeyboardEvent.key values are short names ("ArrowRight") or one character.
  const KEY_NAME_MAX = 24;
  const KEY_NAME_BYTES = 4 * KEY_NAME_MAX + 1;

  const byId = (id) => document.getElementById(id);
  const canvas = byId('screen');
  const context2d = canvas.getContext('2d');
  const programChoice = byId('program');
  const hostChoice = byId('host');
  const statusLine = byId('status');
  const soundNote = byId('sound-note');
  const gate = byId('gate');
  const consoleOut = byId('console');
  const printerPart = byId('printer');
  const download = byId('download');
  const form = byId('form');

  // What the page did, for its other scripts, tests and the curious (window.quilla).
  const page = {
    // then running, input, idle, delay, ended; gated while a run waits for a
    // gesture to start, starting once it came; failed when the PC cannot go on
    state: 'loading',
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
  let gateOpen = null; // releases the run waiting for a gesture
  let dirty = false;
  let screenNews = false; // a screen presented that the listeners have not had
  let shownPhase = null;
  let heldPhase = null; // the cursor's phase held still (for screenshots), or null: it blinks
  let drawCount = 0;
  let lastKey = null;
  let audio = null;
  let anchorS = null;
  let downloadUrl = null;
  let link = null; // sessions as links, when session_link.js is there
  let session = []; // the input the current run was given, in order
  let runStartMs = 0;
  const listeners = { runstart: [], screen: [], runend: [] };

  function emit(name, detail) {
    for (const listener of listeners[name]) listener(detail);
  }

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
      screenNews = true;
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

  const waiting = () => page.state === 'input' || page.state === 'idle';

  function frame(now) {
    if (lastKey) lastKey.frames += 1;
    const phaseOn = heldPhase !== null ? heldPhase : Math.floor(now / CURSOR_PHASE_MS) % 2 === 0;
    if (dirty || phaseOn !== shownPhase) draw(phaseOn);
    // The listeners hear of a screen once the program waits with it.
    if (screenNews && waiting()) {
      screenNews = false;
      emit('screen');
    }
    requestAnimationFrame(frame);
  }

  // --- The speaker ---------------------------------------------------------

  // Browsers let sound start only after a gesture (a key, a click, a tap);
  // every gesture comes here.
  function startAudio() {
    if (audio) {
      if (audio.context.state === 'suspended') audio.context.resume().catch(() => {});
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
    if (context.state === 'suspended') context.resume().catch(() => {});
    audio = { context, oscillator, gain };
  }

  const audioPlays = () => audio !== null && audio.context.state === 'running';

  // Resolves once sound plays, or false when the browser has not let it
  // start within AUDIO_START_MS.
  function audioStarted() {
    if (audioPlays()) return Promise.resolve(true);
    if (!audio) return Promise.resolve(false);
    return new Promise((resolve) => {
      const giveUp = setTimeout(() => resolve(audioPlays()), AUDIO_START_MS);
      audio.context.resume().then(() => {
        clearTimeout(giveUp);
        resolve(audioPlays());
      }, () => {});
    });
  }

  function noteSilence() {
    soundNote.hidden = false;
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
    if (!audio) {
      if (freqHz > 0) noteSilence();
      return;
    }
    const now = audio.context.currentTime;
    let at = anchorS === null ? -1 : anchorS + atMs / 1000;
    if (at < now) {
      anchorS = now + AUDIO_LEAD_S - atMs / 1000;
      at = anchorS + atMs / 1000;
    }
    if (freqHz > 0) audio.oscillator.frequency.setValueAtTime(freqHz, at);
    audio.gain.gain.setValueAtTime(freqHz > 0 ? VOLUME : 0, at);
    entry.audioS = at;
    if (freqHz > 0 && !audioPlays()) noteSilence();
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

  function endMessage(label, code) {
    if (code >= 0) return `${label} ended with exit code ${code}.`;
    if (code === RUN_TIME_LIMIT) return `${label} ran past the machine's time limit.`;
    return `${label} stopped while waiting for input.`;
  }

  function showEnd(program, code) {
    const message = endMessage(PROGRAMS[program].label, code);
    statusLine.textContent = message;
    const text = machine.UTF8ToString(machine._qa_console_text());
    consoleOut.textContent = text;
    consoleOut.hidden = text === '';
    showPrinter();
    screenNews = false; // the end's listeners read the last screen
    emit('runend', { program, code, message });
  }

  // A program that sounds as it starts waits, its time not yet running,
  // until a gesture lets the page play sound; resolves false when another
  // run was chosen meanwhile.
  async function waitForSound(run, program) {
    if (!PROGRAMS[program].soundsAtStart || audioPlays()) return true;
    page.state = 'gated';
    gate.textContent = `Press a key or tap to start ${PROGRAMS[program].label}`;
    gate.hidden = false;
    gate.focus(); // a screen reader says what it asks
    statusLine.textContent = `${PROGRAMS[program].label} waits for a key or a tap, so that ` +
                             'its sound can play.';
    await new Promise((resolve) => { gateOpen = resolve; });
    page.state = 'starting';
    const hadFocus = document.activeElement === gate;
    gate.hidden = true;
    if (hadFocus) canvas.focus();
    if (current !== run) return false;
    if (!(await audioStarted())) noteSilence();
    return current === run;
  }

  async function runOnce(run) {
    if (current !== run) return; // a later choice came before this run began
    const program = programChoice.value;
    const file = hostChoice.value === 'sample' ? hostScreen : null;
    clearOutputs();
    page.exitCode = null;
    page.tones = [];
    screenNews = false; // what an abandoned run presented is no news
    if (!(await waitForSound(run, program))) return;
    page.runs += 1;
    page.state = 'running';
    session = [];
    runStartMs = performance.now();
    silence();
    statusLine.textContent = `${PROGRAMS[program].label} is running.`;
    if (link) link.beforeRun();
    emit('runstart', { program, host: hostChoice.value });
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
      statusLine.textContent = `${PROGRAMS[program].label} could not start.`;
      return;
    }
    page.state = 'ended';
    page.exitCode = code;
    showEnd(program, code);
  }

  // Starts the chosen program anew; a run still going is abandoned first,
  // one waiting for a gesture is let go.
  function restart() {
    if (!machine || page.state === 'failed') return;
    const previous = current;
    if (previous && previous.live) {
      machine._qa_abandon();
      resume();
    }
    const run = { live: true, promise: null };
    current = run;
    releaseGate();
    run.promise = (previous ? previous.promise : Promise.resolve()).then(() => runOnce(run));
    canvas.focus();
  }

  function releaseGate() {
    const open = gateOpen;
    gateOpen = null;
    if (open) open();
  }

  // The address names the choices, so that a reload or a shared link opens
  // the same program over the same screen; other parameters stay.
  function followChoices() {
    const query = new URLSearchParams(location.search);
    query.set('program', programChoice.value);
    query.set('host', hostChoice.value);
    history.replaceState(history.state, '', `${location.pathname}?${query}${location.hash}`);
  }

  // --- Keys and controls ---------------------------------------------------

  // A key by its KeyboardEvent.key value and modifier bits (1 Shift, 2 Ctrl,
  // 4 Alt, 8 Meta), through the same key words as the keyboard; true when
  // the PC takes it.
  page.press = (key, bits = 0) => {
    if (!machine || typeof key !== 'string' || key.length > KEY_NAME_MAX) return false;
    const downAt = performance.now();
    // A plain call, not ccall: while the run is suspended, ccall would take
    // the key's call for the run's own asynchronous one.
    machine.stringToUTF8(key, keyName, KEY_NAME_BYTES);
    if (!machine._qa_key(keyName, bits)) return false;
    if (current && current.live && page.state !== 'gated') {
      session.push({ key, bits, atMs: downAt - runStartMs });
    }
    lastKey = { downAt, presented: false, frames: 0 };
    inputCame();
    return true;
  };
  page.ctrlBreak = () => {
    if (!machine) return;
    machine._qa_ctrl_break();
    if (current && current.live && page.state !== 'gated') {
      session.push({ ctrlBreak: true, atMs: performance.now() - runStartMs });
    }
    inputCame();
  };
  // The input the current run has taken so far, in order: { key, bits, atMs }
  // or { ctrlBreak: true, atMs }, atMs counted from the run's start.
  page.session = () => session.map((event) => ({ ...event }));
  page.listen = (name, listener) => listeners[name].push(listener);
  page.focusScreen = () => canvas.focus();

  // A keyboard event's modifiers as press() takes them.
  page.modifierBits = (event) => (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) |
                                 (event.altKey ? 4 : 0) | (event.metaKey ? 8 : 0);
  canvas.addEventListener('keydown', (event) => {
    if (page.press(event.key, page.modifierBits(event))) event.preventDefault();
  });
  // Every gesture may start the sound; the first one also lets a run waiting
  // for it go (a key that does so is not the program's).
  function gesture(event) {
    startAudio();
    if (!gateOpen || page.state !== 'gated') return;
    if (event.type === 'keydown' && (event.target === canvas || event.target === gate)) {
      event.preventDefault();
      event.stopImmediatePropagation();
    }
    releaseGate();
  }
  for (const type of ['keydown', 'pointerdown', 'pointerup', 'touchend', 'click']) {
    document.addEventListener(type, gesture, true);
  }
  byId('break').addEventListener('click', () => {
    page.ctrlBreak();
    canvas.focus();
  });
  byId('restart').addEventListener('click', restart);
  for (const choice of [programChoice, hostChoice]) {
    choice.addEventListener('change', () => {
      followChoices();
      restart();
    });
  }
  byId('print').addEventListener('click', () => window.print());

  // --- Reading the screen ----------------------------------------------------

  // The video memory: a character and an attribute a cell, 80 cells a row.
  page.cells = () => {
    if (!machine) return new Uint8Array(0);
    const start = machine._qa_video();
    return machine.HEAPU8.slice(start, start + machine._qa_video_bytes());
  };
  // The screen the run pops up over, as cells; null over the blank screen.
  page.hostCells = () => (hostChoice.value === 'sample' && hostScreen
                              ? hostScreen.subarray(0, 4000) : null);
  let glyphs = null;
  page.glyph = (byte) => glyphs[byte];
  // The screen as text: a string of 80 glyphs for each row.
  page.screenText = () => {
    const cells = page.cells();
    const rows = [];
    for (let at = 0; at + 160 <= cells.length; at += 160) {
      let row = '';
      for (let i = at; i < at + 160; i += 2) row += glyphs[cells[i]];
      rows.push(row);
    }
    return rows;
  };

  // --- Inspection, for the page's tests --------------------------------------

  const hex = (bytes) => Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
  // The machine's video memory (hex) and cursor, counted from 1 as pcsim reports it.
  page.video = () => {
    const field = (i) => machine._qa_cursor(i);
    const cursor = { col: field(0) + 1, row: field(1) + 1, start: field(2), end: field(3),
                     visible: field(4) === 1 };
    return { cells: hex(page.cells()), cursor };
  };
  page.cursorPhase = () => ({ on: shownPhase, draws: drawCount });
  // A large screenshot takes longer than a phase of the blink: it is taken
  // with the cursor held in one phase (true shown, false hidden, null blinking).
  page.holdCursor = (phase) => { heldPhase = phase; };
  page.codePoints = () => Array.from({ length: 256 }, (_, b) => machine._qa_code_point(b));
  page.console = () => machine.UTF8ToString(machine._qa_console_text());
  page.settled = () =>
    machine !== null && !dirty && !screenNews && current !== null &&
    (page.state === 'ended' || page.state === 'gated' ||
     (waiting() && machine._qa_pending() === 0));

  // --- Start ---------------------------------------------------------------

  // A file of the page, or an error that names it and the server's answer.
  async function fetchBytes(name) {
    let response;
    try {
      response = await fetch(name);
    } catch (error) {
      throw new Error(`${name} could not be fetched (${error.message})`);
    }
    if (!response.ok) {
      throw new Error(`${name} could not be fetched: ${response.status} ${response.statusText}`);
    }
    return new Uint8Array(await response.arrayBuffer());
  }

  // quilla.js came, or why not.
  async function machineScript() {
    if (typeof QuillaMachine === 'function') return QuillaMachine;
    await fetchBytes('quilla.js');
    throw new Error('quilla.js did not load');
  }

  async function load() {
    const query = new URLSearchParams(location.search);
    if (PROGRAMS[query.get('program')]) programChoice.value = query.get('program');
    if (HOSTS.includes(query.get('host'))) hostChoice.value = query.get('host');
    const makeMachine = await machineScript();
    // The code compiled by index.html's first script, instantiated here.
    const instantiateWasm = (imports, receive) => {
      window.quillaCode.then((code) => WebAssembly.instantiate(code, imports))
          .then((instance) => receive(instance))
          .catch((error) => fail(error));
      return {};
    };
    const [module, font, host] = await Promise.all([
      makeMachine({ qaPage: hooks, instantiateWasm }), fetchBytes('vga-font.bin'),
      fetchBytes('host-screen.bin'),
    ]);
    const at = module._malloc(font.length);
    module.HEAPU8.set(font, at);
    const fits = module._qa_load_font(at, font.length);
    module._free(at);
    if (!fits) throw new Error('vga-font.bin is not a table of 256 glyphs');
    keyName = module._malloc(KEY_NAME_BYTES);
    machine = module;
    glyphs = Array.from({ length: 256 }, (_, b) => String.fromCodePoint(module._qa_code_point(b)));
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
    keepForOffline();
  }

  // After one visit the page opens without a network (sw.js). When a new
  // build's worker takes over from the one this page came from, the page
  // opens the new build: at once while nothing has been typed, else when
  // the user chooses.
  function keepForOffline() {
    if (!('serviceWorker' in navigator)) return;
    const cameFromWorker = navigator.serviceWorker.controller !== null;
    navigator.serviceWorker.addEventListener('controllerchange', () => {
      if (!cameFromWorker) return;
      if (page.runs <= 1 && session.length === 0) {
        location.reload();
      } else {
        byId('new-build').hidden = false;
      }
    });
    navigator.serviceWorker.register('sw.js').catch(() => {});
  }
  byId('reload').addEventListener('click', () => location.reload());

  function fail(error) {
    if (page.state === 'failed') return;
    page.state = 'failed';
    statusLine.textContent = `The PC could not start: ${error.message}.`;
  }

  load().catch(fail);
})();
