"""A terminal of our own for the benchmarks: the screen an xterm-like
terminal (xterm-256color: automatic margins with the deferred wrap, erasing
in the current background) shows after a stream of bytes.

It reads everything the calculator sends and everything the floor renderer
(bench/floor_renderer.py) writes: printable UTF-8, the C0 controls, CSI
sequences (moves, inserting, deleting and erasing characters, erasing in
line and display, the repeat, the scroll region and scrolling, SGR with
the 16 and 256 colours), ESC M / D / E / 7 / 8, character set designations
(the line-drawing set), and skips OSC and DCS strings and what else it does
not draw. Requests for the cursor's place are kept in `answers` for a live
terminal to send back.

A cell is a tuple (glyph, fg, bg, flags); -1 is the terminal's default
colour. `look(cell)` is what the cell shows: a blank only its paper.
"""

BOLD, BLINK, UNDERLINE, REVERSE = 1, 2, 4, 8
DEFAULT_PEN = (-1, -1, 0)

# The line-drawing set (ESC ( 0) for the letters that have a glyph.
LINE_DRAWING = dict(zip("`afgjklmnopqrstuvwxyz{|}~",
                        "◆▒°±┘┐┌└┼⎺⎻─⎼⎽├┤┴┬│≤≥π≠£·"))


def blank(bg=-1):
    return (" ", -1, bg, 0)


def look(cell):
    glyph, fg, bg, flags = cell
    if glyph == " " and not flags & (REVERSE | UNDERLINE):
        return (" ", bg)
    if glyph == " " and flags & REVERSE:
        return (" ", "reverse", fg, flags & UNDERLINE)
    return cell


class Terminal:
    def __init__(self, rows, columns):
        self.rows, self.columns = rows, columns
        self.reset()

    def reset(self):
        self.cells = [[blank()] * self.columns for _ in range(self.rows)]
        self.x = self.y = 0
        self.wrap = False  # at the right margin with the wrap still to come
        self.pen = DEFAULT_PEN
        self.top, self.bottom = 0, self.rows - 1
        self.visible = True
        self.saved = (0, 0)
        self.line_drawing = False
        self.last = None  # the last character printed, for the repeat
        self.answers = []
        self.pending = b""

    def copy(self):
        other = Terminal.__new__(Terminal)
        other.__dict__.update(self.__dict__)
        other.cells = [row[:] for row in self.cells]
        other.answers = []
        return other

    def looks(self):
        return [[look(c) for c in row] for row in self.cells]

    # --- Input ----------------------------------------------------------------

    def feed(self, data):
        data = self.pending + bytes(data)
        self.pending = b""
        i, n = 0, len(data)
        while i < n:
            b = data[i]
            if b == 0x1B:
                end = self._escape(data, i)
                if end is None:
                    self.pending = data[i:]
                    return
                i = end
            elif b < 0x20 or b == 0x7F:
                self._control(b)
                i += 1
            else:
                length = 1 if b < 0x80 else 2 if b < 0xE0 else 3 if b < 0xF0 else 4
                if i + length > n:
                    self.pending = data[i:]
                    return
                self._print(data[i:i + length].decode("utf-8", "replace"))
                i += length

    def _escape(self, data, i):
        """Carries out the sequence at data[i] (ESC); where it ends, or None
        when it is not complete yet."""
        if i + 1 >= len(data):
            return None
        kind = data[i + 1]
        if kind == ord("["):
            j = i + 2
            while j < len(data) and not 0x40 <= data[j] <= 0x7E:
                j += 1
            if j >= len(data):
                return None
            self._csi(data[i + 2:j].decode("latin-1"), chr(data[j]))
            return j + 1
        if kind in (ord("]"), ord("P"), ord("_"), ord("^")):
            # A string, to BEL or ST.
            j = i + 2
            while j < len(data):
                if data[j] == 0x07:
                    return j + 1
                if data[j] == 0x1B and j + 1 < len(data) and data[j + 1] == ord("\\"):
                    return j + 2
                j += 1
            return None
        if kind in (ord("("), ord(")"), ord("*"), ord("+"), ord("#"), ord("%")):
            if i + 2 >= len(data):
                return None
            if kind == ord("("):
                self.line_drawing = data[i + 2] == ord("0")
            return i + 3
        if kind == ord("M"):
            self._reverse_index()
        elif kind == ord("D"):
            self._index()
        elif kind == ord("E"):
            self.x, self.wrap = 0, False
            self._index()
        elif kind == ord("7"):
            self.saved = (self.x, self.y)
        elif kind == ord("8"):
            self.x, self.y = self.saved
            self.wrap = False
        elif kind == ord("c"):
            self.reset()
        return i + 2

    def _control(self, b):
        if b == 0x0D:
            self.x, self.wrap = 0, False
        elif b in (0x0A, 0x0B, 0x0C):
            self.wrap = False
            self._index()
        elif b == 0x08:
            self.wrap = False
            self.x = max(0, self.x - 1)
        elif b == 0x09:
            self.wrap = False
            self.x = min(self.columns - 1, (self.x // 8 + 1) * 8)

    def _print(self, ch):
        if self.line_drawing:
            ch = LINE_DRAWING.get(ch, ch)
        if self.wrap:
            self.x, self.wrap = 0, False
            self._index()
        fg, bg, flags = self.pen
        self.cells[self.y][self.x] = (ch, fg, bg, flags)
        self.last = ch
        if self.x == self.columns - 1:
            self.wrap = True
        else:
            self.x += 1

    def _index(self):
        if self.y == self.bottom:
            self._scroll(self.top, self.bottom, 1)
        elif self.y < self.rows - 1:
            self.y += 1

    def _reverse_index(self):
        if self.y == self.top:
            self._scroll(self.top, self.bottom, -1)
        elif self.y > 0:
            self.y -= 1

    def _scroll(self, top, bottom, up):
        """The rows top..bottom move up by `up` (down when negative); blank
        rows in the current background come in."""
        fill = [blank(self.pen[1])] * self.columns
        region = self.cells[top:bottom + 1]
        n = min(abs(up), len(region))
        if up > 0:
            region = region[n:] + [fill[:] for _ in range(n)]
        else:
            region = [fill[:] for _ in range(n)] + region[:len(region) - n]
        self.cells[top:bottom + 1] = region

    def _csi(self, body, final):
        k = 0
        while k < len(body) and 0x30 <= ord(body[k]) <= 0x3F:
            k += 1
        head, intermediates = body[:k], body[k:]
        private = head[:1] in ("?", ">", "<", "=")
        params = [int(v) if v.isdigit() else 0 for v in head.lstrip("?><=").split(";")] \
            if head.lstrip("?><=") else []

        def p(k, default=1):
            v = params[k] if k < len(params) else 0
            return v if v else default

        if intermediates:
            return  # such as the cursor's style (CSI n SP q)
        if private:
            if final in "hl" and 25 in params:
                self.visible = final == "h"
            if final in "hl" and 1049 in params:
                # The alternate screen: blank when it is entered or left here.
                self.cells = [[blank()] * self.columns for _ in range(self.rows)]
            return
        if final in "ABCDEFGHfd":
            self.wrap = False
        if final == "A":
            self.y = max(self.top if self.y >= self.top else 0, self.y - p(0))
        elif final == "B":
            self.y = min(self.bottom if self.y <= self.bottom else self.rows - 1, self.y + p(0))
        elif final == "C":
            self.x = min(self.columns - 1, self.x + p(0))
        elif final == "D":
            self.x = max(0, self.x - p(0))
        elif final == "G":
            self.x = min(self.columns - 1, p(0) - 1)
        elif final == "d":
            self.y = min(self.rows - 1, p(0) - 1)
        elif final in "Hf":
            self.y = min(self.rows - 1, p(0) - 1)
            self.x = min(self.columns - 1, p(1) - 1)
        elif final == "@":
            row = self.cells[self.y]
            n = min(p(0), self.columns - self.x)
            row[self.x:] = [blank(self.pen[1])] * n + row[self.x:self.columns - n]
            self.wrap = False
        elif final == "P":
            row = self.cells[self.y]
            n = min(p(0), self.columns - self.x)
            row[self.x:] = row[self.x + n:] + [blank(self.pen[1])] * n
            self.wrap = False
        elif final == "X":
            row = self.cells[self.y]
            n = min(p(0), self.columns - self.x)
            row[self.x:self.x + n] = [blank(self.pen[1])] * n
        elif final == "K":
            row = self.cells[self.y]
            mode = params[0] if params else 0
            lo, hi = {0: (self.x, self.columns), 1: (0, self.x + 1), 2: (0, self.columns)}.get(
                mode, (0, 0))
            row[lo:hi] = [blank(self.pen[1])] * (hi - lo)
        elif final == "J":
            mode = params[0] if params else 0
            rows = {0: range(self.y + 1, self.rows), 1: range(0, self.y),
                    2: range(self.rows), 3: range(0)}.get(mode, range(0))
            for r in rows:
                self.cells[r] = [blank(self.pen[1])] * self.columns
            if mode in (0, 1):
                self._csi("%d" % mode, "K")
        elif final == "b":
            if self.last is not None:
                for _ in range(p(0)):
                    self._print(self.last)
        elif final == "r":
            top, bottom = p(0) - 1, p(1, self.rows) - 1
            if top < bottom < self.rows:
                self.top, self.bottom = top, bottom
            self.x = self.y = 0
            self.wrap = False
        elif final == "S":
            self._scroll(self.top, self.bottom, p(0))
        elif final == "T":
            self._scroll(self.top, self.bottom, -p(0))
        elif final == "m":
            self._sgr(params or [0])
        elif final == "n" and params == [6]:
            self.answers.append(b"\x1b[%d;%dR" % (self.y + 1, self.x + 1))

    def _sgr(self, params):
        fg, bg, flags = self.pen
        i = 0
        while i < len(params):
            v = params[i]
            if v == 0:
                fg, bg, flags = DEFAULT_PEN
            elif v == 1:
                flags |= BOLD
            elif v == 4:
                flags |= UNDERLINE
            elif v == 5:
                flags |= BLINK
            elif v == 7:
                flags |= REVERSE
            elif v == 22:
                flags &= ~BOLD
            elif v == 24:
                flags &= ~UNDERLINE
            elif v == 25:
                flags &= ~BLINK
            elif v == 27:
                flags &= ~REVERSE
            elif 30 <= v <= 37:
                fg = v - 30
            elif v == 39:
                fg = -1
            elif 40 <= v <= 47:
                bg = v - 40
            elif v == 49:
                bg = -1
            elif 90 <= v <= 97:
                fg = v - 90 + 8
            elif 100 <= v <= 107:
                bg = v - 100 + 8
            elif v in (38, 48) and i + 2 < len(params) and params[i + 1] == 5:
                if v == 38:
                    fg = params[i + 2]
                else:
                    bg = params[i + 2]
                i += 2
            i += 1
        self.pen = (fg, bg, flags)
