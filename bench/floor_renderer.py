"""The floor of a frame: the fewest bytes we can find that bring a terminal
(bench/terminal_model.py) from what it shows to the screen wanted, with the
sequences its terminfo entry offers and nothing else (read through Python's
curses, ncurses' own library).

Rows that moved up or down together may be scrolled in a scroll region;
each changed row is then drawn by a search over its cells (a shortest path
over the columns, the cursor and the colours in force): every cell that
differs written, unchanged cells written again where that is shorter than a
move, a character repeated (`rep`, when the terminal has shown it does it),
blanks erased (`ech`) or the rest of the line (`el`), and, tried before
that, the row's cells shifted along it by inserting and deleting characters
(`ich`, `ich1`, `dch`, `dch1`) with what the shift leaves to draw after it.
The moves between the rows and the colours carried from one row to the next
make the search row by row, not over the whole frame, so the floor is the
cheapest sequence this search finds, not a proven minimum; each floor is
played back on a copy of the terminal and must give the screen wanted.
"""

import curses
import os

import terminal_model as tm

PAPER_FLAGS = tm.REVERSE | tm.UNDERLINE
MAX_SHIFT = 8     # how far along a row a shift is looked for
MAX_SCROLL = 8    # how far up or down rows are looked for
MAX_BRIDGE = 8    # unchanged cells before a row's first change written again


class Entry:
    """A terminfo entry's strings, formatted by ncurses (`tparm`)."""

    NAMES = ["cup", "hpa", "vpa", "cuf", "cub", "cud", "cuu", "cuf1", "cub1", "cud1", "cuu1",
             "cr", "home", "ich", "ich1", "dch", "dch1", "ech", "el", "rep", "sgr0", "op",
             "setaf", "setab", "bold", "blink", "smul", "rmul", "rev", "smso", "rmso", "csr",
             "ri", "rin", "ind", "indn", "smcup", "rmcup", "clear", "cnorm", "civis", "u7"]

    def __init__(self, term):
        fd = os.open(os.devnull, os.O_WRONLY)
        try:
            curses.setupterm(term, fd)
        finally:
            os.close(fd)
        self.raw = {n: curses.tigetstr(n) or b"" for n in self.NAMES}
        self.am = curses.tigetflag("am") == 1
        self.xenl = curses.tigetflag("xenl") == 1
        self.bce = curses.tigetflag("bce") == 1
        self.cache = {}

    def has(self, name):
        return bool(self.raw[name])

    def s(self, name, *args):
        """The capability with its parameters; b"" when the entry lacks it."""
        key = (name,) + args
        v = self.cache.get(key)
        if v is None:
            v = curses.tparm(self.raw[name], *args) if self.raw[name] else b""
            self.cache[key] = v
        return v


INFINITE = b"\0" * 10_000  # "no way": longer than any real choice


def shortest(*options):
    best = INFINITE
    for o in options:
        if o is not None and len(o) < len(best):
            best = o
    return best


class Pen:
    """Where the cursor is and what it draws with, as the renderer knows it:
    y None when the row is not known (after a scroll region was set), pen
    None when the colours in force are not known."""

    def __init__(self, y, x, wrap, pen):
        self.y, self.x, self.wrap, self.pen = y, x, wrap, pen

    def at(self, y, x, pen):
        return Pen(y, x, False, pen)


class FloorRenderer:
    def __init__(self, term, rows, columns):
        self.e = Entry(term)
        self.rows, self.columns = rows, columns
        self.move_cache = {}
        self.pen_cache = {}
        # rep as the character and then a sequence for the count alone.
        self.repeats = self.e.raw["rep"].startswith(b"%p1%c")

    # --- Moves and colours --------------------------------------------------

    def _steps(self, one, many, n):
        return shortest(self.e.s(one) * n if self.e.has(one) else None,
                        self.e.s(many, n) if self.e.has(many) else None)

    def _vertical(self, a, b):
        if a == b:
            return b""
        return self._steps("cud1", "cud", b - a) if b > a else self._steps("cuu1", "cuu", a - b)

    def _horizontal(self, a, b):
        if a == b:
            return b""
        return self._steps("cuf1", "cuf", b - a) if b > a else self._steps("cub1", "cub", a - b)

    def move(self, y0, x0, wrap, y1, x1):
        """The shortest move from (y0, x0) to (y1, x1); `wrap`: the cursor is
        at the right margin with the wrap to come, where only moves that set
        the column are sure."""
        if y0 == y1 and x0 == x1 and not wrap:
            return b""
        key = (y0, x0, wrap, y1, x1)
        v = self.move_cache.get(key)
        if v is not None:
            return v
        e = self.e
        options = [e.s("cup", y1, x1) if e.has("cup") else None]
        if e.has("home"):
            options.append(e.s("home") + self._vertical(0, y1) + self._horizontal(0, x1))
        if y0 is not None:
            if not wrap:
                options.append(self._vertical(y0, y1) + self._horizontal(x0, x1))
                if e.has("vpa"):
                    options.append(e.s("vpa", y1) + self._horizontal(x0, x1))
            if e.has("cr"):
                options.append(e.s("cr") + self._vertical(y0, y1) + self._horizontal(0, x1))
            if e.has("hpa"):
                options.append(e.s("hpa", x1) + self._vertical(y0, y1))
        v = shortest(*options)
        self.move_cache[key] = v
        return v

    def _flags_on(self, flags):
        out = b""
        for flag, name in ((tm.BOLD, "bold"), (tm.BLINK, "blink"), (tm.UNDERLINE, "smul"),
                           (tm.REVERSE, "rev")):
            if flags & flag:
                if not self.e.has(name):
                    return None
                out += self.e.s(name)
        return out

    def _colours(self, fg, bg):
        out = b""
        if fg >= 0:
            out += self.e.s("setaf", fg)
        if bg >= 0:
            out += self.e.s("setab", bg)
        return out

    def pen_change(self, p, q):
        """The shortest way from the colours and attributes in force (None:
        not known) to q."""
        if p == q:
            return b""
        key = (p, q)
        v = self.pen_cache.get(key)
        if v is not None:
            return v
        e = self.e
        options = []
        on = self._flags_on(q[2])
        if on is not None:
            options.append(e.s("sgr0") + on + self._colours(q[0], q[1]))
        if p is not None:
            gone = p[2] & ~q[2]
            off = b""
            for flag, name in ((tm.UNDERLINE, "rmul"), (tm.REVERSE, "rmso")):
                if gone & flag and e.has(name):
                    off += e.s(name)
                    gone &= ~flag
            added = self._flags_on(q[2] & ~p[2])
            if not gone and added is not None:
                if (q[0] < 0 <= p[0]) or (q[1] < 0 <= p[1]):
                    if e.has("op"):
                        options.append(off + added + e.s("op") + self._colours(q[0], q[1]))
                else:
                    options.append(off + added +
                                   (e.s("setaf", q[0]) if q[0] != p[0] else b"") +
                                   (e.s("setab", q[1]) if q[1] != p[1] else b""))
        v = shortest(*options)
        self.pen_cache[key] = v
        return v

    # --- One row --------------------------------------------------------------

    def _row(self, y, shown, want, start, allow_rep, hint):
        """The cheapest bytes that make row y show `want` (looks) over
        `shown` (looks) from `start` (a Pen); with the move to `hint` (where
        the cursor goes next) counted, not written. Returns (cost with the
        move to the hint, bytes, the Pen after)."""
        cols = self.columns
        wl = [tm.look(c) for c in want]
        first = next((c for c in range(cols) if wl[c] != shown[c]), None)
        if first is None:
            return 0, b"", start
        blank_look = {}

        def current(c, el):
            if el is None:
                return shown[c]
            v = blank_look.get(el)
            if v is None:
                v = blank_look[el] = tm.look(tm.blank(el))
            return v

        def next_needed(x, el):
            for c in range(x, cols):
                if wl[c] != current(c, el):
                    return c
            return None

        def style(cell):
            return (cell[1], cell[2], cell[3])

        styles_by_bg = {}
        for cell in want:
            if cell[0] != " " or cell[3] & PAPER_FLAGS:
                styles_by_bg.setdefault(cell[2], set()).add(style(cell))

        def blank_pens(bg, pen):
            if pen is not None and pen[1] == bg and not pen[2] & PAPER_FLAGS:
                return [pen]
            pens = {(-1, bg, 0)} | styles_by_bg.get(bg, set())
            if pen is not None:
                pens.add((pen[0], bg, pen[2] & ~PAPER_FLAGS))
            return list(pens)

        def is_plain_blank(cell):
            return cell[0] == " " and not cell[3] & PAPER_FLAGS

        states = [dict() for _ in range(cols + 1)]  # x -> {(pen, el): (cost, back)}
        ends = []  # (total, the state it ends from, its last bytes, the Pen after)

        def push(x, pen, el, cost, back):
            key = (pen, el)
            old = states[x].get(key)
            if old is None or cost < old[0]:
                states[x][key] = (cost, back)

        def hint_cost(yx, wrap):
            return len(self.move(yx[0], yx[1], wrap, *hint))

        for x0 in range(max(0, first - MAX_BRIDGE), first + 1):
            m = self.move(start.y, start.x, start.wrap, y, x0)
            push(x0, start.pen, None, len(m), (None, m))
        for x in range(cols + 1):
            for (pen, el), (cost, back) in list(states[x].items()):
                here = (x, pen, el)
                wrap = x == cols
                cx = cols - 1 if wrap else x
                d = next_needed(x, el) if x < cols else None
                if d is None:
                    ends.append((cost + hint_cost((y, cx), wrap), here, b"", Pen(y, cx, wrap, pen)))
                    continue
                if d > x:
                    m = self.move(y, x, False, y, d)
                    push(d, pen, el, cost + len(m), (here, m))
                w = want[x]
                if is_plain_blank(w):
                    pens = blank_pens(w[2], pen)
                else:
                    pens = [style(w)]
                glyph = w[0].encode()
                run = 0
                while x + 1 + run < cols and wl[x + 1 + run] == wl[x]:
                    run += 1
                for q in pens:
                    change = self.pen_change(pen, q)
                    frag = change + glyph
                    push(x + 1, q, el, cost + len(frag), (here, frag))
                    if allow_rep and run > 0 and self.repeats:
                        for k in self._lengths(x + 1, run, el, next_needed):
                            # The character is written; the rest of rep repeats it.
                            tail = self.e.s("rep", ord("A"), k + 1)[1:]
                            push(x + 1 + k, q, el, cost + len(frag) + len(tail),
                                 (here, frag + tail))
                if not is_plain_blank(w):
                    continue
                for q in pens:
                    change = self.pen_change(pen, q)
                    if self.e.has("ech"):
                        for k in self._lengths(x, run + 1, el, next_needed):
                            frag = change + self.e.s("ech", k)
                            nxt = next_needed(x + k, el) if x + k < cols else None
                            if nxt is None:
                                ends.append((cost + len(frag) + hint_cost((y, x), False),
                                             here, frag, Pen(y, x, False, q)))
                                continue
                            m = self.move(y, x, False, y, nxt)
                            push(nxt, q, el, cost + len(frag) + len(m), (here, frag + m))
                    if self.e.has("el"):
                        frag = change + self.e.s("el")
                        nxt = next((c for c in range(x, cols) if wl[c] != tm.look(tm.blank(q[1]))),
                                   None)
                        if nxt is None:
                            ends.append((cost + len(frag) + hint_cost((y, x), False),
                                         here, frag, Pen(y, x, False, q)))
                            continue
                        m = self.move(y, x, False, y, nxt)
                        push(nxt, q, q[1], cost + len(frag) + len(m), (here, frag + m))
        total, key, last, end = min(ends, key=lambda e: e[0])
        # The bytes, from the end back to the start.
        pieces = [last]
        while key is not None:
            x, pen, el = key
            _, (prev, frag) = states[x][(pen, el)]
            pieces.append(frag)
            key = prev
        return total, b"".join(reversed(pieces)), end

    @staticmethod
    def _lengths(x, run, el, next_needed):
        """The lengths worth trying for a run of `run` like cells from x:
        all of it, and up to its last cell that must change."""
        ks = {run}
        last = None
        for c in range(x, x + run):
            if next_needed(c, el) == c:
                last = c
        if last is not None:
            ks.add(last - x + 1)
        return sorted(k for k in ks if k > 0)

    # --- Shifting a row -----------------------------------------------------

    def _shift_plans(self, shown, want):
        """Ways to move cells along the row before it is drawn: lists of
        (column, "ich" | "dch", count), the best few by cells lined up."""
        cols = self.columns
        wl = [tm.look(c) for c in want]
        found = []
        for s in [k for n in range(1, MAX_SHIFT + 1) for k in (n, -n)]:
            gain = []
            for c in range(cols):
                src = c - s
                moved = 0 <= src < cols and wl[c] == shown[src]
                stays = wl[c] == shown[c]
                gain.append((1 if moved else 0) - (1 if stays else 0))
            # The best stretch of target columns [a, b] to take from c - s.
            best, best_a, best_b = 0, 0, -1
            run, run_a = 0, 0
            for c in range(cols):
                if run <= 0:
                    run, run_a = 0, c
                run += gain[c]
                if run > best:
                    best, best_a, best_b = run, run_a, c
            if best <= 0:
                continue
            found.append((best, s, best_a, best_b))
        found.sort(reverse=True)
        plans = []
        for _, s, a, b in found[:3]:
            n = abs(s)
            for end in sorted({b, cols - 1}):
                if s > 0:
                    if a - s < 0:
                        continue
                    if end + 1 >= cols:
                        plans.append([(a - s, "ich", n)])
                    else:
                        plans.append([(end + 1 - s, "dch", n), (a - s, "ich", n)])
                        plans.append([(a - s, "ich", n), (end + 1, "dch", n)])
                else:
                    if end >= cols - 1:
                        plans.append([(a, "dch", n)])
                    else:
                        plans.append([(a, "dch", n), (end + 1, "ich", n)])
                        if end + 1 + n < cols:
                            plans.append([(end + 1 + n, "ich", n), (a, "dch", n)])
        return plans

    def _shift_bytes(self, kind, n):
        one, many = ("ich1", "ich") if kind == "ich" else ("dch1", "dch")
        return self._steps(one, many, n)

    # --- A frame --------------------------------------------------------------

    def _paint_rows(self, term, state, want, allow_rep, cursor):
        """Draws every row that differs, row after row or with the shifts
        swept down the rows first, whichever is shorter; the bytes, fed to
        `term`, and the Pen after."""
        best = self._paint_in_order(term.copy(), state, want, allow_rep, cursor)
        swept = self._paint_swept(term.copy(), state, want, allow_rep, cursor)
        if swept is not None and len(swept[0]) < len(best[0]):
            best = swept
        term.feed(best[0])
        return best

    def _changed_rows(self, term, want):
        wanted = [[tm.look(c) for c in row] for row in want]
        rows = []
        for y in range(self.rows):
            shown = [tm.look(c) for c in term.cells[y]]
            first = next((c for c in range(self.columns) if shown[c] != wanted[y][c]), None)
            if first is not None:
                rows.append((y, first))
        return rows

    def _apply_ops(self, term, cur, y, plan):
        """The shift's operations from the cursor `cur`: their bytes (fed to
        `term`) and the Pen after."""
        data = b""
        for col, kind, n in plan:
            data += self.move(cur.y, cur.x, cur.wrap, y, col) + self._shift_bytes(kind, n)
            cur = Pen(y, col, False, cur.pen)
        term.feed(data)
        return data, cur

    def _paint_in_order(self, term, state, want, allow_rep, cursor):
        """Each row in turn, with the shift that pays best for it."""
        out = bytearray()
        todo = self._changed_rows(term, want)
        for i, (y, _) in enumerate(todo):
            hint = todo[i + 1] if i + 1 < len(todo) else (cursor[0], cursor[1])
            shown = [tm.look(c) for c in term.cells[y]]
            best = self._row(y, shown, want[y], state, allow_rep, hint)
            best_ops = b""
            for plan in self._shift_plans(shown, want[y]):
                for reset in ([False, True] if state.pen != tm.DEFAULT_PEN else [False]):
                    trial = term.copy()
                    start = state
                    ops = b""
                    if reset or state.pen is None:
                        ops = self.pen_change(state.pen, tm.DEFAULT_PEN)
                        start = Pen(state.y, state.x, state.wrap, tm.DEFAULT_PEN)
                    trial.feed(ops)
                    data, after = self._apply_ops(trial, start, y, plan)
                    ops += data
                    cost, rest, end = self._row(y, [tm.look(c) for c in trial.cells[y]], want[y],
                                                after, allow_rep, hint)
                    if len(ops) + cost < best[0] + len(best_ops):
                        best, best_ops = (cost, rest, end), ops
            data = best_ops + best[1]
            term.feed(data)
            out += data
            state = best[2]
        return bytes(out), state

    def _paint_swept(self, term, state, want, allow_rep, cursor):
        """The first operation of every two-part shift down the rows, then
        each row: its other operation and its drawing. Each row's shift is
        chosen as if the cursor came to it from the row above. None when no
        row has a shift of two parts."""
        todo = self._changed_rows(term, want)
        plans = {}
        for y, first in todo:
            shown = [tm.look(c) for c in term.cells[y]]
            above = max(y - 1, 0)
            best = self._row(y, shown, want[y], Pen(above, first, False, state.pen), allow_rep,
                             (min(y + 1, self.rows - 1), first))[0]
            for plan in self._shift_plans(shown, want[y]):
                trial = term.copy()
                cost = 0
                cur = Pen(above, plan[0][0], False, state.pen)
                for col, kind, n in plan:
                    # Each operation as if the cursor came down to it.
                    trial.y, trial.x, trial.wrap = above, col, False
                    data, cur = self._apply_ops(trial, Pen(above, col, False, state.pen), y,
                                                [(col, kind, n)])
                    cost += len(data)
                cost += self._row(y, [tm.look(c) for c in trial.cells[y]], want[y], cur,
                                  allow_rep, (min(y + 1, self.rows - 1), first))[0]
                if cost < best:
                    best, plans[y] = cost, plan
        if not any(len(p) == 2 for p in plans.values()):
            return None
        out = bytearray()
        cur = state
        for y, _ in todo:
            if len(plans.get(y, [])) == 2:
                data, cur = self._apply_ops(term, cur, y, plans[y][:1])
                out += data
        for i, (y, first) in enumerate(todo):
            plan = plans.get(y, [])
            rest = plan[1:] if len(plan) == 2 else plan
            data, cur = self._apply_ops(term, cur, y, rest)
            out += data
            if i + 1 < len(todo):
                ny, nfirst = todo[i + 1]
                nplan = plans.get(ny, [])
                hint = (ny, (nplan[1:] if len(nplan) == 2 else nplan)[0][0]) if nplan \
                    else (ny, nfirst)
            else:
                hint = (cursor[0], cursor[1])
            _, data, cur = self._row(y, [tm.look(c) for c in term.cells[y]], want[y], cur,
                                     allow_rep, hint)
            term.feed(data)
            out += data
        return bytes(out), cur

    def _scroll_plans(self, term, want):
        """Rows that moved together by k: (top, bottom, k), k > 0 down."""
        wanted_looks = [[tm.look(c) for c in row] for row in want]
        shown = term.looks()
        changed = [y for y in range(self.rows) if shown[y] != wanted_looks[y]]
        if len(changed) < 3:
            return []
        top, bottom = changed[0], changed[-1]
        plans = []
        for k in [v for n in range(1, MAX_SCROLL + 1) for v in (n, -n)]:
            moved = sum(1 for y in changed if 0 <= y - k < self.rows and
                        shown[y - k] == wanted_looks[y] and
                        len(set(wanted_looks[y])) > 1)
            if moved >= 2 and bottom - top > abs(k):
                plans.append((moved, top, bottom, k))
        plans.sort(reverse=True)
        return [p[1:] for p in plans[:2]]

    def frame(self, term, state, want, cursor, allow_rep=True):
        """The floor bytes from what `term` shows (the renderer's Pen
        `state`) to `want` (rows of cells) with the cursor at `cursor` (y,
        x, visible). Returns (bytes, Pen after); `term` is left as it was."""
        best = None
        candidates = [(None, state)]
        for top, bottom, k in self._scroll_plans(term, want):
            for reset in ([False, True] if state.pen != tm.DEFAULT_PEN else [False]):
                pen = state.pen
                pre = b""
                if reset or pen is None:
                    pre += self.pen_change(pen, tm.DEFAULT_PEN)
                    pen = tm.DEFAULT_PEN
                e = self.e
                pre += e.s("csr", top, bottom)
                if k > 0:
                    pre += e.s("cup", top, 0) + self._steps("ri", "rin", k)
                else:
                    pre += e.s("cup", bottom, 0) + self._steps("ind", "indn", -k)
                pre += e.s("csr", 0, self.rows - 1)
                candidates.append((pre, Pen(None, None, False, pen)))
        for pre, start in candidates:
            trial = term.copy()
            data = b""
            if pre is not None:
                trial.feed(pre)
                data = pre
            rows, after = self._paint_rows(trial, start, want, allow_rep, cursor)
            data += rows
            y, x, visible = cursor
            if visible:
                data += self.move(after.y, after.x, after.wrap, y, x)
                if not trial.visible:
                    data += self.e.s("cnorm")
                after = Pen(y, x, False, after.pen)
            elif trial.visible:
                data += self.e.s("civis")
            if best is None or len(data) < len(best[0]):
                best = (data, after)
        data, after = best
        check = term.copy()
        check.feed(data)
        wanted_looks = [[tm.look(c) for c in row] for row in want]
        if check.looks() != wanted_looks:
            bad = [(y, x) for y in range(self.rows) for x in range(self.columns)
                   if check.looks()[y][x] != wanted_looks[y][x]]
            raise AssertionError("the floor played back differs in %d cells, first %s" %
                                 (len(bad), bad[:5]))
        if cursor[2] and (check.y, check.x) != (cursor[0], cursor[1]):
            raise AssertionError("the floor played back leaves the cursor at %s, not %s" %
                                 ((check.y, check.x), cursor[:2]))
        return data, after
