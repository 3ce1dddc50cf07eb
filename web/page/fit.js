// The PC's screen fitted to the space it has, from a 320-pixel-wide phone
// to a 4K window, crisp and legible on each:
// - Each of the PC's pixels is a whole number of device pixels, never
//   fewer than one, so that no pixel row or column is dropped, doubled or
//   smoothed. The canvas has one pixel for each device pixel it covers, as
//   the browser lays it out (devicePixelContentBoxSize), so that a
//   fractional pixel ratio (2.625, 3) draws it exactly too.
// - The whole screen at the largest such scale that fits the page's width
//   and the viewport's height below its top, as long as a character cell
//   is at least LEGIBLE_CELL CSS pixels. Where it cannot be (a phone in
//   portrait), a window onto the screen at the smallest legible whole
//   scale, as many cells as fit, that follows what the program asks the
//   user to look at (the machine keeps it: web/page_window.h).
// - "Whole screen", or a pinch on the screen, shows the whole screen
//   instead, at one device pixel for each of the PC's (where even that is
//   wider than the page, as many columns as fit); spreading two fingers,
//   or the button again, goes back to the window. A drag on the screen
//   moves the window until the next key.
'use strict';
(function () {
  const quilla = window.quilla;
  const canvas = document.getElementById('screen');
  const box = canvas.parentElement;
  const wholeButton = document.getElementById('whole');
  const COLUMNS = 80;
  const ROWS = 25;
  const CELL_WIDTH = 9;
  const CELL_HEIGHT = 16;
  // The smallest character cell that reads well, in CSS pixels.
  const LEGIBLE_CELL = { width: 7, height: 12 };
  const LEGIBLE_SCALE = Math.max(LEGIBLE_CELL.width / CELL_WIDTH, LEGIBLE_CELL.height / CELL_HEIGHT);
  // Room kept around the screen so that its outline shows.
  const MARGIN = 6;
  // A window is never fewer rows than the calculator's box and its key hint
  // below (the page scrolls instead).
  const MIN_WINDOW_ROWS = 20;
  // A drag moves the window once it has gone this far (CSS pixels).
  const DRAG_START = 8;

  let wantWhole = false; // the visitor asked for the whole screen
  let chosen = null; // the view last chosen, with its size in device pixels

  // The view for `width` x `height` CSS pixels of room at `ratio` device
  // pixels a CSS pixel.
  function choose(width, height, ratio) {
    const across = (cells, cell, room, k) =>
      Math.max(1, Math.min(cells, Math.floor((room * ratio + 1e-6) / (cell * k))));
    const fitting = Math.floor(Math.min(width * ratio / (COLUMNS * CELL_WIDTH),
                                        height * ratio / (ROWS * CELL_HEIGHT)) + 1e-6);
    const legible = Math.max(1, Math.ceil(LEGIBLE_SCALE * ratio - 1e-6));
    const whole = { scale: Math.max(fitting, 1), windowed: false, canChoose: false };
    if (fitting >= legible) return { ...whole, columns: COLUMNS, rows: ROWS };
    const view = wantWhole ? whole : { scale: legible, windowed: true };
    // Only where the whole screen then shows more than the window.
    view.canChoose = Math.max(fitting, 1) < legible;
    if (!view.canChoose) view.scale = Math.max(fitting, 1);
    view.columns = across(COLUMNS, CELL_WIDTH, width, view.scale);
    view.rows = Math.max(across(ROWS, CELL_HEIGHT, height, view.scale),
                         wantWhole ? 1 : MIN_WINDOW_ROWS);
    return view;
  }

  function fit() {
    const ratio = window.devicePixelRatio || 1;
    // The whole screen may use the page's margins too.
    box.classList.toggle('bleed', wantWhole);
    const margin = wantWhole ? 0 : MARGIN;
    const top = box.getBoundingClientRect().top + window.scrollY;
    const width = Math.max(box.clientWidth - 2 * margin, 1);
    // The screen's top stays where it is; a screen that would be lower than
    // a third of the viewport is fitted to the width alone.
    const below = window.innerHeight - top - 2 * margin;
    const height = below >= window.innerHeight / 3 ? below : Infinity;
    const view = choose(width, height, ratio);
    const device = { width: view.columns * CELL_WIDTH * view.scale,
                     height: view.rows * CELL_HEIGHT * view.scale };
    canvas.style.width = `${device.width / ratio}px`;
    canvas.style.height = `${device.height / ratio}px`;
    canvas.style.marginLeft = `${margin}px`;
    // Its corner on a whole device pixel (a relative shift, which moves
    // nothing around it).
    canvas.style.position = 'relative';
    canvas.style.left = '0px';
    canvas.style.top = '0px';
    const corner = canvas.getBoundingClientRect();
    const offset = (at) => (Math.ceil(at * ratio - 1e-6) - at * ratio) / ratio;
    canvas.style.left = `${offset(corner.left)}px`;
    canvas.style.top = `${offset(corner.top)}px`;
    canvas.classList.toggle('pannable', view.windowed || view.canChoose);
    canvas.dataset.scale = String(view.scale / ratio);
    wholeButton.hidden = !view.canChoose;
    wholeButton.setAttribute('aria-pressed', String(wantWhole));
    const laidOut = chosen && chosen.ratio === ratio && chosen.device.width === device.width &&
                    chosen.device.height === device.height ? chosen.laidOut : null;
    chosen = { ...view, ratio, device, laidOut };
    tell();
  }

  // The canvas's pixels are the device pixels the browser gave it: at most
  // a pixel more or less than asked, where it rounds. (A browser that
  // emulates another pixel ratio may report CSS pixels there: the size
  // asked then stands.)
  function tell() {
    const near = (a, b) => Math.abs(a - b) <= 2;
    const laid = chosen.laidOut;
    const size = laid && near(laid.width, chosen.device.width) &&
                 near(laid.height, chosen.device.height) ? laid : chosen.device;
    quilla.setView({ scale: chosen.scale, columns: chosen.columns, rows: chosen.rows,
                     width: size.width, height: size.height });
  }
  try {
    new ResizeObserver((entries) => {
      const entry = entries[entries.length - 1];
      const [size] = entry.devicePixelContentBoxSize || [];
      if (!size || !chosen) return;
      chosen.laidOut = { width: size.inlineSize, height: size.blockSize };
      tell();
    }).observe(canvas, { box: 'device-pixel-content-box' });
  } catch {
    // A browser without devicePixelContentBoxSize: the canvas has the size asked.
  }

  function setWhole(whole) {
    wantWhole = whole;
    quilla.panTo(null, null);
    fit();
  }
  wholeButton.addEventListener('click', () => setWhole(!wantWhole));

  // Drags and pinches on the screen, where it shows a window or may.
  const pointers = new Map(); // pointerId: { x, y }
  let gesture = null; // { x, y, col, row, dragging, distance, done }
  const spread = () => {
    const [a, b] = [...pointers.values()];
    return Math.hypot(a.x - b.x, a.y - b.y);
  };
  canvas.addEventListener('pointerdown', (event) => {
    if (!chosen || !(chosen.windowed || chosen.canChoose)) return;
    pointers.set(event.pointerId, { x: event.clientX, y: event.clientY });
    const shown = quilla.shown() || { col: 0, row: 0 };
    if (pointers.size === 1) {
      gesture = { x: event.clientX, y: event.clientY, col: shown.col, row: shown.row,
                  dragging: false, distance: null, done: false };
    } else if (pointers.size === 2 && gesture) {
      gesture.distance = spread();
    }
  });
  canvas.addEventListener('pointermove', (event) => {
    if (!pointers.has(event.pointerId) || !gesture || gesture.done) return;
    pointers.set(event.pointerId, { x: event.clientX, y: event.clientY });
    if (pointers.size >= 2 && gesture.distance) {
      const change = spread() / gesture.distance;
      if (change < 0.8 && !wantWhole) setWhole(true);
      if (change > 1.25 && wantWhole) setWhole(false);
      if (change < 0.8 || change > 1.25) gesture.done = true;
      return;
    }
    const dx = event.clientX - gesture.x;
    const dy = event.clientY - gesture.y;
    if (!gesture.dragging && Math.hypot(dx, dy) < DRAG_START) return;
    gesture.dragging = true;
    const cssPerCell = (cell) => (cell * chosen.scale) / chosen.ratio;
    quilla.panTo(gesture.col - Math.round(dx / cssPerCell(CELL_WIDTH)),
                 gesture.row - Math.round(dy / cssPerCell(CELL_HEIGHT)));
  });
  const lift = (event) => {
    pointers.delete(event.pointerId);
    if (pointers.size === 0) gesture = null;
  };
  canvas.addEventListener('pointerup', lift);
  canvas.addEventListener('pointercancel', lift);

  new ResizeObserver(fit).observe(box);
  window.addEventListener('resize', fit);
  // The controls above may wrap differently once fonts and the page settle.
  window.addEventListener('load', fit);
  fit();
  quilla.fitScreen = fit;
  quilla.fitted = () => ({ ...chosen, legibleScale: LEGIBLE_SCALE, whole: wantWhole });
})();
