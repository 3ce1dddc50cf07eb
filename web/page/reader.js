// The screen for a screen reader, read from video memory: a live region
// that announces what the program newly shows when it waits (the
// calculator's display and memory lines, its prompts, the order program's
// prompt and status), and the end of a run with its exit code; and, on
// demand, the whole screen as text, 25 rows to select and copy.
'use strict';
(function () {
  const quilla = window.quilla;
  const region = document.getElementById('announce');
  const textView = document.getElementById('screen-text');
  const toggle = document.getElementById('text-toggle');
  const COLUMNS = 80;

  // Frames, lines and shades (box drawing and block elements) part a row
  // into the pieces of text a program shows side by side.
  const isFrame = (glyph) => glyph >= '\u2500' && glyph <= '\u259f';

  // The pieces of text on a screen: { text, row, from, to } for each run
  // between frames, its blanks squeezed; a cell still as the host's screen
  // had it is no part of the program's text.
  function pieces(cells, host) {
    const found = [];
    const rows = cells.length / (2 * COLUMNS);
    for (let row = 0; row < rows; ++row) {
      let text = '';
      let from = 0;
      const end = (to) => {
        const squeezed = text.replace(/\s+/g, ' ').trim();
        if (squeezed) found.push({ text: squeezed, row, from, to });
        text = '';
        from = to + 1;
      };
      for (let col = 0; col < COLUMNS; ++col) {
        const at = 2 * (row * COLUMNS + col);
        const hosts = host && host[at] === cells[at] && host[at + 1] === cells[at + 1];
        const glyph = hosts ? ' ' : quilla.glyph(cells[at]);
        if (isFrame(glyph)) {
          end(col);
        } else {
          text += glyph;
        }
      }
      end(COLUMNS);
    }
    return found;
  }

  const counts = (list) => {
    const map = new Map();
    for (const piece of list) map.set(piece.text, (map.get(piece.text) || 0) + 1);
    return map;
  };

  let host = null;
  let before = null; // the cells last read
  let beforeTexts = new Map();

  // What changed that matters: pieces with a changed cell whose text the
  // screen did not show before (a window that only moved says nothing new).
  function news() {
    const cells = quilla.cells();
    const now = pieces(cells, host);
    const seen = new Map(beforeTexts);
    const lines = [];
    for (const piece of now) {
      let changed = before === null || before.length !== cells.length;
      for (let col = piece.from; !changed && col < piece.to; ++col) {
        const at = 2 * (piece.row * COLUMNS + col);
        changed = before[at] !== cells[at] || before[at + 1] !== cells[at + 1];
      }
      if (!changed) continue;
      const left = seen.get(piece.text) || 0;
      if (left > 0) {
        seen.set(piece.text, left - 1);
      } else {
        lines.push(piece.text);
      }
    }
    before = cells;
    beforeTexts = counts(now);
    return lines;
  }

  function announce(lines) {
    if (lines.length > 0) region.textContent = lines.join('\n');
  }

  function showText() {
    if (!textView.hidden) textView.textContent = quilla.screenText().join('\n');
  }

  quilla.listen('runstart', () => {
    host = quilla.hostCells();
    before = host ? host.slice() : new Uint8Array(0);
    beforeTexts = counts(host ? pieces(host, null) : []);
    region.textContent = '';
  });
  quilla.listen('screen', () => {
    announce(news());
    showText();
  });
  quilla.listen('runend', ({ message }) => {
    announce([...news(), message]);
    showText();
  });

  toggle.addEventListener('click', () => {
    textView.hidden = !textView.hidden;
    toggle.setAttribute('aria-expanded', String(!textView.hidden));
    showText();
  });
  quilla.announcement = () => region.textContent;
})();
