// The page around the simulated PC: the canvas it draws on, the keyboard,
// the speaker, the printer's download, and the choice of program and of
// the screen it pops up over. The machine itself is quilla.js/.wasm.
//
// The page's other scripts (fit.js, keystrip.js, reader.js) use only what
// this one hands out on window.quilla: keys to send (press, ctrlBreak), the
// screen to read (cells, hostCells, screenText), how the canvas shows it
// (setView, panTo), what the run has taken so far (session) and the events
// of a run (listen: 'runstart', heard too by a listener that comes while
// the run goes on; 'screen' when the program waits with a new screen;
// 'runend').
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
  // Tables of names are Maps: a name from a link is looked up among their
  // own entries only (never "constructor" or "__proto__").
  const PROGRAMS = new Map([
    ['calc', { label: 'calc /QX', soundsAtStart: false }],
    ['orderform', { label: 'orderform', soundsAtStart: true }],
  ]);
  const HOSTS = new Map([['sample', "a host program's screen"], ['blank', 'a blank screen']]);
  // KeyboardEvent.key values are short names ("ArrowRight") or one character.
  const KEY_NAME_MAX = 24;
  const KEY_NAME_BYTES = 4 * KEY_NAME_MAX + 1;
  // A character cell of the PC's screen is 9 x 16 of its pixels.
  const CELL_WIDTH = 9;
  const CELL_HEIGHT = 16;
  // setTimeout's longest delay; a replay's longer pause is waited in parts.
  const LONGEST_TIMER_MS = 2 ** 31 - 1;

  const byId = (id) => document.getElementById(id);
  const canvas = byId('screen');
  const context2d = canvas.getContext('2d');
  const programChoice = byId('program');
  const hostChoice = byId('host');
  const statusLine = byId('status');
  const problemLine = byId('problem');
  const soundNote = byId('sound-note');
  const replayPart = byId('replay');
  const replayProgress = byId('replay-progress');
  const replayCount = byId('replay-count');
  const gate = byId('gate');
  const consoleOut = byId('console');
  const printerPart = byId('printer');
  const download = byId('download');
  const form = byId('form');

  // What the page did, for its other scripts, tests and the curious (window.quilla).
  const page = {
    // then running, input, idle, delay, ended; gated while a run waits for a
    // gesture to start, starting once it came; replay and pause while a
    // link's keys are typed; failed when the PC cannot go on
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
  let shown = null; // the part of the screen last drawn
  let lastKey = null;
  let audio = null;
  let anchorS = null;
  let downloadUrl = null;
  let link = null; // sessions as links, when session_link.js is there
  let session = []; // the input the current run was given, in order
  let runStartMs = 0;
  let replay = null; // a link's replay going on: { done, total }
  // How the canvas shows the screen (fit.js chooses): `scale` device pixels
  // for each of the PC's pixels, a window of `columns` x `rows` cells (80 x
  // 25 or more: the whole screen), on a canvas of `width` x `height` pixels,
  // one device pixel each.
  let view = { scale: 1, columns: 80, rows: 25, width: 720, height: 400 };
  let pan = null; // the window where the visitor dragged it: { col, row }
  let source = null; // the screen as the machine renders it, 1:1
  const listeners = { runstart: [], screen: [], runend: [] };

  let runStarted = null; // the start of the run going on, for late listeners

  function emit(name, detail) {
    if (name === 'runstart') runStarted = detail;
    if (name === 'runend') runStarted = null;
    for (const listener of listeners[name]) listener(detail);
  }

  // The status line says how the run goes; a problem (a link that asks for
  // what the page does not have, a script that did not load, a PC that
  // stopped) is said apart, at once, and stays until the next choice.
  function say(text) {
    statusLine.textContent = text;
  }
  function warn(text) {
    problemLine.textContent = problemLine.hidden ? text : `${problemLine.textContent} ${text}`;
    problemLine.hidden = false;
  }
  function clearProblems() {
    problemLine.hidden = true;
    problemLine.textContent = '';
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
  // delay, and a replay's own waits, run their course.
  function inputCame() {
    if (suspension && (suspension.kind === 'input' || suspension.kind === 'idle')) resume();
  }

  function suspend(wakeUp, kind, ms) {
    suspension = { wakeUp, kind,
                   timer: kind === 'input' ? null : setTimeout(resume, Math.min(ms, LONGEST_TIMER_MS)) };
    page.state = kind;
  }

  const hooks = {
    suspend,
    // A link's replay gives the page its thread now and then, and waits out
    // the script's pauses where the visitor can cut them short.
    replayStep(wakeUp, done, total) {
      showReplay(done, total, 0);
      suspend(wakeUp, 'replay', 0);
    },
    replayPause(wakeUp, ms, done, total) {
      showReplay(done, total, ms);
      suspend(wakeUp, 'pause', ms);
    },
    replayEnded(done, total, takenOver) {
      endReplay(done, total, takenOver);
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

  // The part of the screen shown: the window's first column and row, and
  // whether its last row shows the screen's last row below the others.
  function shownPart(columns, rows) {
    const winColumns = Math.min(view.columns, columns);
    const winRows = Math.min(view.rows, rows);
    if (pan) {
      return { col: Math.min(Math.max(pan.col, 0), columns - winColumns),
               row: Math.min(Math.max(pan.row, 0), rows - winRows), pinned: false,
               columns: winColumns, rows: winRows };
    }
    if (winColumns >= columns && winRows >= rows) {
      return { col: 0, row: 0, pinned: false, columns, rows };
    }
    return { col: machine._qa_window(0), row: machine._qa_window(1),
             pinned: machine._qa_window(2) === 1, columns: winColumns, rows: winRows };
  }

  // The machine renders the screen at one pixel for each of the PC's; the
  // canvas shows the window of it at `view.scale` canvas pixels for each,
  // a canvas pixel being a device pixel, so that no row is dropped or
  // doubled and nothing is smoothed.
  function draw(phaseOn) {
    const pixels = machine._qa_render(phaseOn ? 1 : 0);
    if (!pixels) {
      dirty = false; // no run has presented a screen yet
      return;
    }
    const width = machine._qa_frame_width();
    const height = machine._qa_frame_height();
    if (!source) source = document.createElement('canvas');
    if (source.width !== width || source.height !== height) {
      source.width = width;
      source.height = height;
    }
    const rgba = new Uint8ClampedArray(machine.HEAPU8.buffer, pixels, width * height * 4);
    source.getContext('2d').putImageData(new ImageData(rgba, width, height), 0, 0);
    if (canvas.width !== view.width || canvas.height !== view.height) {
      canvas.width = view.width;
      canvas.height = view.height;
    }
    const part = shownPart(Math.floor(width / CELL_WIDTH), Math.floor(height / CELL_HEIGHT));
    const k = view.scale;
    const band = part.pinned ? part.rows - 1 : part.rows;
    const w = part.columns * CELL_WIDTH;
    context2d.imageSmoothingEnabled = false;
    context2d.fillStyle = '#000';
    context2d.fillRect(0, 0, canvas.width, canvas.height);
    context2d.drawImage(source, part.col * CELL_WIDTH, part.row * CELL_HEIGHT, w, band * CELL_HEIGHT,
                        0, 0, w * k, band * CELL_HEIGHT * k);
    if (part.pinned) {
      context2d.drawImage(source, part.col * CELL_WIDTH, height - CELL_HEIGHT, w, CELL_HEIGHT,
                          0, band * CELL_HEIGHT * k, w * k, CELL_HEIGHT * k);
    }
    shown = part;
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

  const labelOf = (program) => PROGRAMS.get(program).label;

  function endMessage(label, code) {
    if (code >= 0) return `${label} ended with exit code ${code}.`;
    if (code === RUN_TIME_LIMIT) return `${label} ran past the machine's time limit.`;
    return `${label} stopped while waiting for input.`;
  }

  function showEnd(program, code) {
    const message = endMessage(labelOf(program), code);
    say(message);
    const text = machine.UTF8ToString(machine._qa_console_text());
    consoleOut.textContent = text;
    consoleOut.hidden = text === '';
    showPrinter();
    screenNews = false; // the end's listeners read the last screen
    emit('runend', { program, code, message });
  }

  // --- A link's replay -------------------------------------------------------

  const count = (n) => n.toLocaleString('en');
  function showReplay(done, total, pauseMs) {
    replay = { done, total };
    replayPart.hidden = false;
    replayProgress.max = total;
    replayProgress.value = done;
    const pause = pauseMs >= 1000 ? `, a pause of ${duration(pauseMs)}` : '';
    replayCount.textContent = `${count(done)} of ${count(total)} keys${pause}`;
  }
  function duration(ms) {
    const s = Math.round(ms / 1000);
    if (s < 120) return `${s} s`;
    if (s < 7200) return `${Math.round(s / 60)} min`;
    return `${Math.round(s / 3600)} h`;
  }
  function endReplay(done, total, takenOver) {
    replay = null;
    replayPart.hidden = true;
    say(takenOver ? `You took over after ${count(done)} of the link's ${count(total)} keys: ` +
                    'the keyboard is yours.'
                  : `The link's ${count(total)} keys were typed: the keyboard is yours.`);
  }
  function stopReplayShown() {
    replay = null;
    replayPart.hidden = true;
  }

  // The visitor takes the keyboard from a replay (a key, a tap, Stop): the
  // rest of the link's keys are dropped, a pause of it cut short.
  function takeOver() {
    if (!replay) return false;
    machine._qa_take_over();
    if (suspension && (suspension.kind === 'replay' || suspension.kind === 'pause')) resume();
    return true;
  }
  page.takeOver = takeOver;

  // A program that sounds as it starts waits, its time not yet running,
  // until a gesture lets the page play sound; resolves false when another
  // run was chosen meanwhile.
  async function waitForSound(run, program) {
    if (!PROGRAMS.get(program).soundsAtStart || audioPlays()) return true;
    page.state = 'gated';
    gate.textContent = `Press a key or tap to start ${labelOf(program)}`;
    gate.hidden = false;
    gate.focus(); // a screen reader says what it asks
    say(`${labelOf(program)} waits for a key or a tap, so that its sound can play.`);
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
    stopReplayShown();
    page.exitCode = null;
    page.tones = [];
    screenNews = false; // what an abandoned run presented is no news
    if (!(await waitForSound(run, program))) return;
    page.runs += 1;
    page.state = 'running';
    session = [];
    pan = null;
    runStartMs = performance.now();
    silence();
    say(`${labelOf(program)} is running.`);
    const replayed = link ? link.beforeRun() : 0;
    if (replayed > 0) {
      showReplay(0, replayed, 0);
      say(`${labelOf(program)} is running, and the link types its ${count(replayed)} keys: ` +
          'any key, a tap on the screen or Stop takes over.');
    }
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
      stopReplayShown();
      say('');
      warn(`The PC stopped: ${error.message}. Reload the page to start again.`);
      return;
    }
    if (at) machine._free(at);
    run.live = false;
    if (current !== run) return;
    stopReplayShown();
    if (code === RUN_NOT_STARTED) {
      say('');
      warn(`${labelOf(program)} could not start.`);
      return;
    }
    page.state = 'ended';
    page.exitCode = code;
    showEnd(program, code);
  }

  // Starts the chosen program anew; a run still going is abandoned first,
  // one waiting for a gesture is let go. A run that failed does not hold
  // up the next.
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
    run.promise = (previous ? previous.promise : Promise.resolve())
        .catch(() => {})
        .then(() => runOnce(run))
        .catch((error) => {
          run.live = false;
          warn(`The run could not go on: ${error.message}.`);
        });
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

  // A name a link gave, as the page says it back: short, on one line.
  function asGiven(name) {
    const line = name.replace(/[\u0000-\u001f\u007f]/g, ' ');
    return line.length > 40 ? `${line.slice(0, 40)}…` : line;
  }
  const either = (names) => `${names.slice(0, -1).join(', ')} and ${names[names.length - 1]}`;

  // The link's program and screen, each looked up among the page's own; an
  // unknown one is said, with the choices, before the default runs.
  function takeChoices(query) {
    const program = query.get('program');
    if (program !== null && PROGRAMS.has(program)) {
      programChoice.value = program;
    } else if (program !== null) {
      warn(`The link asks for the program "${asGiven(program)}", which this page does not ` +
           `have: it has ${either([...PROGRAMS.keys()])}. ${labelOf(programChoice.value)} ` +
           'runs instead.');
    }
    const host = query.get('host');
    if (host !== null && HOSTS.has(host)) {
      hostChoice.value = host;
    } else if (host !== null) {
      warn(`The link asks for the screen "${asGiven(host)}" to pop up over, which this page ` +
           `does not have: it has ${either([...HOSTS.keys()])}. The program pops up over ` +
           `${HOSTS.get(hostChoice.value)} instead.`);
    }
  }

  // --- Keys and controls ---------------------------------------------------

  // A key by its KeyboardEvent.key value and modifier bits (1 Shift, 2 Ctrl,
  // 4 Alt, 8 Meta), through the same key words as the keyboard; true when
  // the PC takes it. During a link's replay a key takes over instead.
  page.press = (key, bits = 0) => {
    if (!machine || typeof key !== 'string' || key.length > KEY_NAME_MAX) return false;
    if (takeOver()) return true;
    const downAt = performance.now();
    // A plain call, not ccall: while the run is suspended, ccall would take
    // the key's call for the run's own asynchronous one.
    machine.stringToUTF8(key, keyName, KEY_NAME_BYTES);
    if (!machine._qa_key(keyName, bits)) return false;
    if (current && current.live && page.state !== 'gated') {
      session.push({ key, bits, atMs: downAt - runStartMs });
    }
    lastKey = { downAt, presented: false, frames: 0 };
    pan = null; // the window follows the program again
    inputCame();
    return true;
  };
  page.ctrlBreak = () => {
    if (!machine || takeOver()) return;
    machine._qa_ctrl_break();
    if (current && current.live && page.state !== 'gated') {
      session.push({ ctrlBreak: true, atMs: performance.now() - runStartMs });
    }
    inputCame();
  };
  // The input the current run has taken so far, in order: { key, bits, atMs }
  // or { ctrlBreak: true, atMs }, atMs counted from the run's start.
  page.session = () => session.map((event) => ({ ...event }));
  // A part of the page whose script arrived after a run began hears of
  // that run's start as it listens, so that it knows the run it joins.
  page.listen = (name, listener) => {
    listeners[name].push(listener);
    if (name === 'runstart' && runStarted) listener(runStarted);
  };
  page.focusScreen = () => canvas.focus();

  // A keyboard event's modifiers as press() takes them.
  page.modifierBits = (event) => (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) |
                                 (event.altKey ? 4 : 0) | (event.metaKey ? 8 : 0);

  // The way out of the screen by keyboard, in every state: Ctrl+F6 (with
  // Shift, backwards) and Shift+Tab always, Tab once no program runs; while
  // one runs, Tab is the PC's.
  const programRuns = () => current !== null && current.live &&
                            !['ended', 'failed', 'gated', 'loading'].includes(page.state);
  function leavesScreen(event) {
    if (event.altKey || event.metaKey) return false;
    if (event.key === 'F6' && event.ctrlKey) return true;
    return event.key === 'Tab' && !event.ctrlKey && (event.shiftKey || !programRuns());
  }
  // The control before or after `element` in the page's order that can
  // take the focus now.
  function focusBeside(element, direction) {
    const focusable = [...document.querySelectorAll(
        'a[href], button, input, select, textarea, [tabindex]')].filter(
        (e) => e === element || (e.tabIndex >= 0 && !e.disabled && e.getClientRects().length > 0));
    const next = focusable[focusable.indexOf(element) + direction];
    if (next) next.focus();
  }
  canvas.addEventListener('keydown', (event) => {
    if (leavesScreen(event)) {
      if (event.key === 'F6') {
        event.preventDefault();
        focusBeside(canvas, event.shiftKey ? -1 : 1);
      }
      return; // Tab and Shift+Tab: the browser moves the focus
    }
    if (page.press(event.key, page.modifierBits(event))) event.preventDefault();
  });
  // A tap or click on the screen takes over from a replay, too.
  canvas.addEventListener('pointerdown', () => takeOver());
  byId('stop').addEventListener('click', () => {
    takeOver();
    canvas.focus();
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
  byId('restart').addEventListener('click', () => {
    clearProblems();
    restart();
  });
  for (const choice of [programChoice, hostChoice]) {
    choice.addEventListener('change', () => {
      clearProblems();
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

  // --- How the canvas shows the screen ---------------------------------------

  // fit.js chooses the view; the window it asks for follows the program
  // (the machine keeps it) unless the visitor dragged it somewhere.
  page.setView = (next) => {
    view = { ...next };
    if (machine) machine._qa_set_window(view.columns, view.rows);
    dirty = true;
  };
  // The window's first column and row as the visitor drags it, until the
  // next key; null: where the program asks.
  page.panTo = (col, row) => {
    pan = col === null ? null : { col, row };
    dirty = true;
  };
  page.shown = () => (shown ? { ...shown } : null);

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

  // The page's own scripts that did not load or failed (index.html notes
  // them), said once the page has loaded.
  function reportScriptFaults() {
    for (const fault of window.quillaScriptFaults || []) {
      if (fault.file === 'quilla.js' || fault.file === 'page.js') continue; // said as the PC fails
      warn(fault.loaded ? `Part of the page failed: ${fault.file}: ${fault.message}.`
                        : `Part of the page could not be loaded: ${fault.file}.`);
    }
  }

  async function load() {
    if (document.readyState === 'complete') {
      reportScriptFaults();
    } else {
      window.addEventListener('load', reportScriptFaults);
    }
    takeChoices(new URLSearchParams(location.search));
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
    machine._qa_set_window(view.columns, view.rows);
    // Sessions as links (session_link.js): a link's keys replayed, and Share.
    if (window.QuillaLink) {
      link = window.QuillaLink.attach({
        machine: () => machine, program: () => programChoice.value, host: () => hostChoice.value,
        warn,
      });
      page.link = link;
      await link.ready;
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
    say('');
    warn(`The PC could not start: ${error.message}.`);
  }

  load().catch(fail);
})();
