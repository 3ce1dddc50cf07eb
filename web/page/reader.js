// The screen for a screen reader, read from video memory: a live region
// that says what the program newly shows when it waits, and the end of a
// run with its exit code; and, on demand, the whole screen as text, 25
// rows to select and copy.
// - The calculator, found by its box wherever F5 moves it, is read by its
//   own lines: the display with the operator beside it (a cleared display
//   is said as blank), the prompt and memory lines under the keys, and its
//   key hint on the last row. Its first announcement is those lines; the
//   key legend and the frames are never said, and a box that only moved
//   says nothing.
// - Any other screen (the order program's window) is read as pieces of
//   text between frames, lines and shades; a piece is said when its place
//   shows a text it did not show before. Cells still as the host's screen
//   had them are no part of the program's text.
'use strict';
(function () {
  const quilla = window.quilla;
  const region = document.getElementById('announce');
  const textView = document.getElementById('screen-text');
  const toggle = document.getElementById('text-toggle');
  const COLUMNS = 80;

  // The calculator's box: 22 x 19 cells in double lines (code page 437
  // corners), and where its lines are within it.
  const BOX = { width: 22, height: 19, corners: [0xc9, 0xbb, 0xc8, 0xbc] };
  const DISPLAY = { row: 2, from: 3, to: 18 }; // 15 cells, then │ and the operator
  const OPERATOR = { row: 2, col: 20 };
  const PROMPT = { row: 16, from: 2, to: 20 };
  const MEMORY = { row: 17, from: 2, to: 20 };

  // Frames, lines and shades (box drawing and block elements) part a row
  // into the pieces of text a program shows side by side.
  const isFrame = (glyph) => glyph >= '\u2500' && glyph <= '\u259f';
  const squeeze = (text) => text.replace(/\s+/g, ' ').trim();

  function glyphAt(cells, host, col, row) {
    const at = 2 * (row * COLUMNS + col);
    const hosts = host && host[at] === cells[at] && host[at + 1] === cells[at + 1];
    return hosts ? ' ' : quilla.glyph(cells[at]);
  }
  function textOf(cells, host, row, from, to) {
    let text = '';
    for (let col = from; col < to; ++col) text += glyphAt(cells, host, col, row);
    return squeeze(text);
  }
  const rowsOf = (cells) => cells.length / (2 * COLUMNS);

  // The calculator's lines, or null when its box is not on the screen.
  function calculator(cells, host) {
    const rows = rowsOf(cells);
    const byte = (col, row) => cells[2 * (row * COLUMNS + col)];
    for (let row = 0; row + BOX.height <= rows; ++row) {
      for (let col = 0; col + BOX.width <= COLUMNS; ++col) {
        const right = col + BOX.width - 1;
        const bottom = row + BOX.height - 1;
        if (byte(col, row) !== BOX.corners[0] || byte(right, row) !== BOX.corners[1] ||
            byte(col, bottom) !== BOX.corners[2] || byte(right, bottom) !== BOX.corners[3]) {
          continue;
        }
        const line = ({ row: r, from, to }) => textOf(cells, host, row + r, col + from, col + to);
        return {
          display: line(DISPLAY),
          operator: squeeze(glyphAt(cells, host, col + OPERATOR.col, row + OPERATOR.row)),
          prompt: line(PROMPT),
          memory: line(MEMORY),
          hint: textOf(cells, host, rows - 1, 0, COLUMNS),
        };
      }
    }
    return null;
  }

  function displayLine(calc) {
    if (calc.display === '') return 'Display blank';
    return calc.operator ? `${calc.display} ${calc.operator}` : calc.display;
  }

  // What the calculator newly shows, against what it showed before (null:
  // its first screen, said whole).
  function calculatorNews(now, was) {
    const lines = [];
    if (!was || now.display !== was.display || now.operator !== was.operator) {
      lines.push(displayLine(now));
    }
    for (const name of ['prompt', 'memory', 'hint']) {
      if (now[name] !== '' && (!was || now[name] !== was[name])) lines.push(now[name]);
    }
    return lines;
  }

  // The pieces of text on a screen: { text, row, from } for each run
  // between frames, its blanks squeezed.
  function pieces(cells, host) {
    const found = [];
    for (let row = 0; row < rowsOf(cells); ++row) {
      let text = '';
      let from = 0;
      const end = (to) => {
        const squeezed = squeeze(text);
        if (squeezed) found.push({ text: squeezed, row, from });
        text = '';
        from = to + 1;
      };
      for (let col = 0; col < COLUMNS; ++col) {
        const glyph = glyphAt(cells, host, col, row);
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
  function piecesNews(now, was) {
    const before = new Set(was.map((p) => `${p.row},${p.from},${p.text}`));
    return now.filter((p) => !before.has(`${p.row},${p.from},${p.text}`)).map((p) => p.text);
  }

  let host = null;
  let last = { calc: null, pieces: [] };

  function news() {
    const cells = quilla.cells();
    const calc = calculator(cells, host);
    const now = { calc, pieces: calc ? [] : pieces(cells, host) };
    const lines = calc ? calculatorNews(calc, last.calc) : piecesNews(now.pieces, last.pieces);
    last = now;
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
    last = { calc: null, pieces: [] };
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
