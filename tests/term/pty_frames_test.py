#!/usr/bin/env python3
"""Every frame the terminal is sent, rendered, against the PC's screen.

The programs run as on a terminal (term_frames: the front end with a log of
each frame's PC screen) in a pseudo-terminal of 80 x 25. What they write is
fed, frame by frame, to a terminal emulator (pyte, with what it lacks of
xterm's sequences added below), and after each frame the emulator's screen
must show the PC's screen cell for cell: the glyph, and the colours and
attributes the PC's attribute byte asks for on that terminal: every cell
the program drew in explicit colours, black included, and (for the
calculator, which pops up over the host's screen) every cell it left as the
host had it in the host's look: the terminal's own colours for plain grey
on black (07), the PC's for every other attribute. The live terminal answers the display's request for the cursor's
place; with NO_COLOR set the screen is the one of a terminal without
colours; and on a terminal that ignores the repeat sequence (answering the
probe with the cursor where it is) or that answers nothing, the sequence is
never used and every frame is still right. The terminal's cursor is
tracked too (DECSCUSR, OSC 12 and the questions for them, answered with a
user's blinking bar and colour, or not, or with garbage): while the PC's
cursor shows it has the PC's shape and the colour of its character, and
after Esc, the quit key, SIGTERM and Ctrl-Z the user's own (or the
terminal's default style where the terminal told nothing), and so under an
interactive shell through Ctrl-Z, bg and fg. For the
calculator over a long random session of keys (typed one by one and pasted
in runs) and for the order program's run, with each TERM named (by
default xterm-256color, screen-256color, tmux-256color, linux, vt100 and
ansi).

    pty_frames_test.py TERM_FRAMES [TERM...]

Exit code 0 when every frame matched, 1 on a mismatch, 77 when pyte is
missing (the test is skipped).
"""

import fcntl
import os
import random
import re
import select
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

try:
    import pyte
    from pyte import modes as pyte_modes
except ImportError:
    print("pty_frames_test: python3-pyte is not installed", file=sys.stderr)
    sys.exit(77)

COLUMNS, ROWS = 80, 25
# The terminals of the tests, and ansi: one that wraps as soon as its last
# column is written, whose bottom right cell must be put in place otherwise.
TERMS = ["xterm-256color", "screen-256color", "tmux-256color", "linux", "vt100", "ansi"]

# --- The terminal emulator -------------------------------------------------------

# Glyphs of the PC's control codes; 80h..FFh are Python's cp437.
LOW_GLYPHS = (" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼")


def glyph(ch):
    if ch < 0x20:
        return LOW_GLYPHS[ch]
    if ch == 0x7F:
        return "⌂"
    return bytes([ch]).decode("cp437")


class Cell:
    __slots__ = ("data", "fg", "bg", "bold", "blink", "underline", "reverse")

    def __init__(self, data=" ", fg=-1, bg=-1, bold=False, blink=False, underline=False,
                 reverse=False):
        self.data, self.fg, self.bg = data, fg, bg
        self.bold, self.blink, self.underline, self.reverse = bold, blink, underline, reverse

    def _replace(self, **changes):
        c = Cell(self.data, self.fg, self.bg, self.bold, self.blink, self.underline, self.reverse)
        for k, v in changes.items():
            setattr(c, k, v)
        return c

    def _asdict(self):
        return {k: getattr(self, k) for k in self.__slots__}

    def __repr__(self):
        flags = "".join(f for f, on in (("B", self.bold), ("K", self.blink), ("U", self.underline),
                                          ("R", self.reverse)) if on)
        return "%r fg=%d bg=%d %s" % (self.data, self.fg, self.bg, flags)


class Screen(pyte.Screen):
    """pyte's screen with the rendition xterm has (bright colours apart from
    bold, blink, colour numbers), and the repeat and scroll sequences."""

    @property
    def default_char(self):
        return Cell()

    def reset(self):
        super().reset()
        self.cursor.attrs = Cell()
        self.last_drawn = None

    # A terminal with automatic margins but without xenl: writing the last
    # column moves the cursor to the next line at once (pyte waits for the
    # next character, as xenl terminals do).
    wraps_at_once = False

    def draw(self, data):
        if self.wraps_at_once:
            for ch in data:
                super().draw(ch)
                if self.cursor.x >= self.columns and pyte_modes.DECAWM in self.mode:
                    self.carriage_return()
                    self.linefeed()
        else:
            super().draw(data)
        if data:
            self.last_drawn = data[-1]

    def repeat(self, count=None):
        if self.last_drawn is not None:
            self.draw(self.last_drawn * (count or 1))

    def scroll_up(self, count=None):
        top, bottom = self.margins or pyte.screens.Margins(0, self.lines - 1)
        for _ in range(count or 1):
            for y in range(top, bottom):
                self.buffer[y] = self.buffer[y + 1]
            self.buffer.pop(bottom, None)

    def scroll_down(self, count=None):
        top, bottom = self.margins or pyte.screens.Margins(0, self.lines - 1)
        for _ in range(count or 1):
            for y in range(bottom, top, -1):
                self.buffer[y] = self.buffer[y - 1]
            self.buffer.pop(top, None)

    def select_graphic_rendition(self, *attrs, **kwargs):
        if kwargs.get("private"):
            return
        a = self.cursor.attrs._replace()
        params = list(attrs) or [0]
        while params:
            p = params.pop(0)
            if p == 0:
                a = Cell()
            elif p == 1:
                a.bold = True
            elif p == 4:
                a.underline = True
            elif p == 5:
                a.blink = True
            elif p == 7:
                a.reverse = True
            elif p == 22:
                a.bold = False
            elif p == 24:
                a.underline = False
            elif p == 25:
                a.blink = False
            elif p == 27:
                a.reverse = False
            elif 30 <= p <= 37:
                a.fg = p - 30
            elif p == 39:
                a.fg = -1
            elif 40 <= p <= 47:
                a.bg = p - 40
            elif p == 49:
                a.bg = -1
            elif 90 <= p <= 97:
                a.fg = p - 90 + 8
            elif 100 <= p <= 107:
                a.bg = p - 100 + 8
            elif p in (38, 48) and len(params) >= 2 and params[0] == 5:
                value = params[1]
                params = params[2:]
                if p == 38:
                    a.fg = value
                else:
                    a.bg = value
        a.data = " "
        self.cursor.attrs = a


class TerminalWithoutRepeat(Screen):
    """A terminal whose entry says it repeats characters, but does not (as
    rxvt-unicode with TERM=xterm-256color): the sequence is ignored."""

    def repeat(self, count=None):
        pass


class AnsweringScreen(Screen):
    """The live terminal of a run: answers requests for the cursor's place."""

    def __init__(self, columns, lines, answers):
        super().__init__(columns, lines)
        self.answers = answers

    def write_process_input(self, data):
        self.answers.append(data.encode())


class AnsweringScreenWithoutRepeat(AnsweringScreen):
    def repeat(self, count=None):
        pass


class Stream(pyte.ByteStream):
    csi = dict(pyte.ByteStream.csi)
    csi.update({"b": "repeat", "S": "scroll_up", "T": "scroll_down", "`": "cursor_to_column"})


class CursorTracker:
    """What a terminal does with its cursor's style and colour: DECSCUSR,
    OSC 12 (a colour set, or the question for it) and OSC 112, and the
    question for the style (DECRQSS), which pyte knows none of. Each is
    answered as `answer` says: "answers" with the user's own (a blinking
    bar and a colour), "garbage" in the answers' frame with nothing a
    terminal would say (digits among it, which as keys the calculator would
    show), "silent" not at all. What pyte is to draw is handed back without
    the status strings, an incomplete sequence held back for the next bytes."""

    USER_STYLE = 5  # a blinking bar
    USER_COLOUR = (0x1234, 0x5678, 0x9ABC)
    DEFAULT_COLOUR = (0xCCCC, 0xCCCC, 0xCCCC)  # what OSC 112 sets
    SEQUENCE = re.compile(
        rb"\x1bP(?P<dcs>[^\x1b]*)\x1b\\|\x1b\](?P<osc>[^\x07\x1b]*)(?:\x07|\x1b\\)|"
        rb"\x1b\[(?P<decscusr>\d*) q")
    GARBAGE = b"\x1bP1$r12\x1b\\\x1b]12;rgb:12/34\x1b\\"

    def __init__(self, answer="answers"):
        self.answer = answer
        self.style = self.USER_STYLE
        self.colour = self.USER_COLOUR
        self.carry = b""

    def feed(self, data):
        """(the bytes for pyte, the terminal's answers)."""
        data = self.carry + data
        self.carry = b""
        # A sequence that starts but does not end in these bytes waits.
        at = data.find(b"\x1b")
        while at >= 0:
            end = sequence_end(data, at)
            if end is None:
                data, self.carry = data[:at], data[at:]
                break
            at = data.find(b"\x1b", end)
        answers = []
        kept = []
        at = 0
        for m in self.SEQUENCE.finditer(data):
            kept.append(data[at:m.start()])
            at = m.end()
            if m.group("dcs") is not None:
                if m.group("dcs") == b"$q q":
                    answers.append(b"\x1bP1$r%d q\x1b\\" % self.style)
            elif m.group("osc") is not None:
                kept.append(m.group(0))
                self.osc(m.group("osc"), answers)
            else:
                kept.append(m.group(0))
                self.style = int(m.group("decscusr") or 0)
        kept.append(data[at:])
        if self.answer == "silent":
            answers = []
        elif self.answer == "garbage":
            answers = [self.GARBAGE for _ in answers]
        return b"".join(kept), b"".join(answers)

    def osc(self, text, answers):
        if text == b"112":
            self.colour = self.DEFAULT_COLOUR
        elif text == b"12;?":
            answers.append(b"\x1b]12;rgb:%04x/%04x/%04x\x1b\\" % self.colour)
        elif text.startswith(b"12;"):
            self.colour = parse_colour(text[3:].decode())


def sequence_end(data, at):
    """Where the escape sequence at `at` ends; None when it is not complete."""
    if at + 1 >= len(data):
        return None
    kind = data[at + 1:at + 2]
    if kind in (b"P", b"]"):
        ends = [e + 2 for e in [data.find(b"\x1b\\", at + 2)] if e >= 0]
        if kind == b"]":
            ends += [e + 1 for e in [data.find(b"\x07", at + 2)] if e >= 0]
        return min(ends) if ends else None
    if kind == b"[":
        i = at + 2
        while i < len(data) and 0x20 <= data[i] <= 0x3F:
            i += 1
        return i + 1 if i < len(data) else None
    return at + 2


def parse_colour(spec):
    """rgb:R/G/B with 1 to 4 hexadecimal digits each, as 16-bit components."""
    parts = spec[4:].split("/") if spec.startswith("rgb:") else []
    if len(parts) != 3:
        return ("not understood", spec)
    return tuple(int(p, 16) * 0xFFFF // (16 ** len(p) - 1) for p in parts)


# The PC's text colours, 16 bits a component.
PALETTE = [tuple(v * 0x101 for v in rgb) for rgb in [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF)]]
# The DECSCUSR number of the PC's cursor: the normal one is a blinking underline.
PC_SHAPE = 3


# --- What the PC's screen asks for on a terminal -----------------------------------


def ansi(pc_colour):
    """The terminal's number of a PC colour: red and blue change places."""
    return (pc_colour & 0x0A) | ((pc_colour & 1) << 2) | ((pc_colour & 4) >> 2)


def expected_cell(ch, attr, colours, as_host=False):
    """What a PC cell shows: in the PC's colours, black included, but for a
    cell that still shows the host's screen (`as_host`) in plain grey on
    black (07), which is the terminal's own colours."""
    cell = Cell(glyph(ch))
    cell.blink = bool(attr & 0x80)
    bg = (attr >> 4) & 7
    if colours == 0:
        cell.bold = bool(attr & 0x08)
        cell.reverse = bg != 0
        return cell
    if colours >= 16:
        fg = ansi(attr & 0x0F)
    else:
        fg = ansi(attr & 0x07)
        cell.bold = bool(attr & 0x08)
    if as_host and attr == 0x07:
        return cell  # plain grey on black: the terminal's own colours
    cell.bg, cell.fg = ansi(bg), fg
    return cell


def same(want, got):
    if want.data != got.data:
        return False
    if want.data == " ":
        # A blank shows only its paper.
        if want.reverse != got.reverse or want.underline != got.underline:
            return False
        if want.reverse:
            return want.fg == got.fg and want.bold == got.bold
        return want.bg == got.bg
    return (want.fg, want.bg, want.bold, want.blink, want.underline, want.reverse) == (
        got.fg, got.bg, got.bold, got.blink, got.underline, got.reverse)


def has_flag(term, name):
    return subprocess.run(["tput", "-T", term, name], capture_output=True).returncode == 0


def wraps_at_once(term):
    return has_flag(term, "am") and not has_flag(term, "xenl")


def colours_of(term):
    out = subprocess.run(["tput", "-T", term, "colors"], capture_output=True, text=True)
    try:
        n = int(out.stdout.strip())
    except ValueError:
        return 0
    return n if n >= 8 else 0


# --- Running a program in a pseudo-terminal ----------------------------------------


def read_frames(path):
    frames = []
    with open(path, "rb") as f:
        data = f.read()
    at = 0
    while at + 14 <= len(data):
        offset = struct.unpack_from("<Q", data, at)[0]
        mode, rows, columns, ccol, crow, visible = data[at + 8:at + 14]
        n = rows * columns * 2
        cells = data[at + 14:at + 14 + n]
        frames.append((offset, mode, rows, columns, ccol, crow, visible, cells))
        at += 14 + n
    return frames


class Run:
    """One program in a pseudo-terminal: keys in, everything it writes out."""

    def __init__(self, binary, program, args, term, folder, host="blank", extra_env=None,
                 terminal="answers", cursor=None):
        """`terminal`: "answers" requests for the cursor's place, "no-repeat"
        answers them but ignores the repeat sequence, "silent" answers none.
        `cursor`: how the questions for the user's cursor are answered
        (CursorTracker), by default as the terminal answers."""
        self.answers = []
        self.cursor = CursorTracker(cursor or ("silent" if terminal == "silent" else "answers"))
        self.live = None
        if terminal != "silent":
            kind = AnsweringScreenWithoutRepeat if terminal == "no-repeat" else AnsweringScreen
            self.live = kind(COLUMNS, ROWS, self.answers)
            self.live_stream = Stream()
            self.live_stream.attach(self.live)
        self.master, slave = os.openpty()
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        self.slave_name = os.ttyname(slave)
        self.log = os.path.join(folder, "frames-%s-%s" % (program, term))
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": folder,
            "TERM": term,
            "LANG": "C.UTF-8",
            "QUILLA_FRAME_LOG": self.log,
            "QUILLA_HOST_SCREEN": host,
            "QUILLA_SOUND": "off",
            "QUILLA_PRINTER": os.path.join(folder, "LPT1.PRN"),
        }
        env.update(extra_env or {})
        self.process = subprocess.Popen([binary, program] + args, stdin=slave, stdout=slave,
                                        stderr=slave, cwd=folder, env=env, start_new_session=True,
                                        preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        # Kept open: the queue of what the program has not read is asked of it.
        self.slave = slave
        os.set_blocking(self.master, False)
        self.output = bytearray()

    def pump(self, timeout):
        """Reads what the program wrote, waiting at most `timeout` for it."""
        r, _, _ = select.select([self.master], [], [], timeout)
        if not r:
            return False
        try:
            data = os.read(self.master, 65536)
        except (BlockingIOError, OSError):
            return False
        self.output += data
        drawn, answers = self.cursor.feed(data)
        if self.live is not None:
            self.live_stream.feed(drawn)
            answers = b"".join(self.answers) + answers
            self.answers.clear()
        if answers:
            os.write(self.master, answers)
        return bool(data)

    def unread(self):
        return struct.unpack("i", fcntl.ioctl(self.slave, termios.FIONREAD, b"\0\0\0\0"))[0]

    def send(self, data):
        while data:
            _, w, _ = select.select([self.master], [self.master], [], 1.0)
            self.pump(0)
            if w:
                try:
                    n = os.write(self.master, data)
                    data = data[n:]
                except BlockingIOError:
                    pass
            if self.process.poll() is not None:
                return False
        return True

    def settle(self, quiet=0.01, limit=5.0):
        """Waits until the program has read its keys and written nothing for
        `quiet` seconds."""
        end = time.time() + limit
        while time.time() < end and self.process.poll() is None:
            if self.unread() > 0:
                self.pump(0.005)
                continue
            if not self.pump(quiet):
                return

    def logged(self):
        try:
            return os.path.getsize(self.log)
        except OSError:
            return 0

    def settle_for_frame(self, before, limit=5.0):
        """Waits for a frame after the log had `before` bytes, then settles."""
        end = time.time() + limit
        while self.logged() == before and time.time() < end and self.process.poll() is None:
            self.pump(0.01)
        self.settle()

    def finish(self, limit=10.0):
        end = time.time() + limit
        while self.process.poll() is None and time.time() < end:
            self.pump(0.05)
        while self.pump(0.05):
            pass
        try:
            code = self.process.wait(timeout=1)
        except subprocess.TimeoutExpired:
            self.process.kill()  # it did not end: a failure, and the frames still compared
            code = self.process.wait()
        os.close(self.slave)
        os.close(self.master)
        return code


def expected_cursor(cells, ccol, crow, colours, start, shape, colour):
    """The terminal's cursor style and colour while the PC's cursor shows:
    the PC's shape where `shape`, the colour of the character it is on where
    `colour` (the user's own on a cell in the terminal's own colours), else
    the user's."""
    i = (crow * COLUMNS + ccol) * 2
    want_colour = CursorTracker.USER_COLOUR
    if colour:
        as_host = start is not None and start[i:i + 2] == cells[i:i + 2]
        if expected_cell(cells[i], cells[i + 1], colours, as_host).fg != -1:
            want_colour = PALETTE[cells[i + 1] & 0x0F]
    return (PC_SHAPE if shape else CursorTracker.USER_STYLE), want_colour


def compare(run, term, colours, label, start=None, emulator=Screen, cursor=(False, False)):
    """Each frame against the emulator's screen; `start`: the host's screen
    the calculator pops up over, whose cells it left alone keep the host's
    look (None: every cell is the PC's, as for the order program). From the
    second frame on (the first goes out with the questions for the user's
    cursor), the terminal's cursor as expected_cursor says, `cursor` being
    whether the PC's shape and colour are to be shown."""
    frames = read_frames(run.log)
    tracker = CursorTracker("silent")
    stream = Stream()
    screen = emulator(COLUMNS, ROWS)
    screen.wraps_at_once = wraps_at_once(term)
    stream.attach(screen)
    fed = 0
    failures = 0
    for number, (offset, mode, rows, columns, ccol, crow, visible, cells) in enumerate(frames):
        if offset > len(run.output):
            print("%s: frame %d ends at byte %d, but the terminal got %d" %
                  (label, number, offset, len(run.output)))
            return 1, len(frames)
        stream.feed(tracker.feed(bytes(run.output[fed:offset]))[0])
        fed = offset
        assert mode == 3 and rows == ROWS and columns == COLUMNS, (mode, rows, columns)
        wrong = []
        for row in range(rows):
            line = screen.buffer[row]
            for col in range(columns):
                i = (row * columns + col) * 2
                as_host = start is not None and start[i:i + 2] == cells[i:i + 2]
                want = expected_cell(cells[i], cells[i + 1], colours, as_host)
                got = line[col]
                if not same(want, got):
                    wrong.append((row, col, want, got))
        if visible and pyte_modes.DECTCEM in screen.mode:
            if (screen.cursor.x, screen.cursor.y) != (ccol, crow):
                wrong.append(("cursor", (ccol, crow), (screen.cursor.x, screen.cursor.y), None))
        if visible and pyte_modes.DECTCEM not in screen.mode:
            wrong.append(("cursor hidden", (ccol, crow), None, None))
        if visible and number > 0:
            want = expected_cursor(cells, ccol, crow, colours, start, *cursor)
            if (tracker.style, tracker.colour) != want:
                wrong.append(("cursor style and colour", want, (tracker.style, tracker.colour),
                              None))
        if wrong:
            failures += 1
            if failures <= 3:
                print("%s: frame %d (bytes %d): %d cells differ, the first: %s" %
                      (label, number, offset, len(wrong), wrong[:4]))
    if os.environ.get("QUILLA_SHOW_SCREEN"):
        stream.feed(tracker.feed(bytes(run.output[fed:]))[0])
        print("\n".join(screen.display))
    return failures, len(frames)


# --- The sessions ----------------------------------------------------------------

KEYS = {
    "{Enter}": b"\r", "{F1}": b"\x1bOP", "{F3}": b"\x1bOR", "{F9}": b"\x1b[20~",
    "{Ins}": b"\x1b[2~", "{Up}": b"\x1b[A", "{F5}": b"\x1b[15~", "{Left}": b"\x1b[D",
    "{Right}": b"\x1b[C", "{Down}": b"\x1b[B", "{Esc}": b"\x1b",
}
LOOP_KEYS = list("0123456789.+-*/=") + ["{Enter}", "C", "c", "x", "{F1}", "{F3}", "{F9}",
                                        "{Ins}", "{Up}", "R", "r", "M", "M", "m", "D", "{F5}",
                                        "{Left}", "{Right}", "{Down}"]


def calc_session(seed, count):
    """Random keys of the calculator's key loop and its prompts, refused ones
    among them, as the random session of the program's tests builds them:
    Esc only inside a prompt, where it does not end the program."""
    rnd = random.Random(seed)
    keys = []
    mode = "loop"
    closes_memory = {"+", "-", "=", "{Enter}", "C", "c", "R", "r", "{F3}", "{F9}", "{Ins}"}
    for _ in range(count):
        key = rnd.choice(LOOP_KEYS)
        keys.append(key)
        if mode == "loop":
            mode = {"M": "memory", "m": "memory", "D": "decimals", "{F5}": "move"}.get(key, "loop")
        elif mode == "memory":
            if key in closes_memory:
                mode = "loop"
        elif mode == "decimals":
            if key.isdigit():
                mode = "loop"
        elif mode == "move":
            if key == "{Enter}":
                mode = "loop"
        # Now and then a prompt is left by its Esc (each costs the Esc key's
        # wait), else by a digit or Enter.
        if mode != "loop" and rnd.random() < 0.25:
            if mode == "move":
                keys.append("{Enter}")
            elif mode == "decimals":
                keys.append("2")
            else:
                keys.append("{Esc}" if rnd.random() < 0.1 else "=")
            mode = "loop"
    if mode == "move":
        keys.append("{Enter}")
    elif mode == "decimals":
        keys.append("2")
    elif mode == "memory":
        keys.append("=")
    return keys


def type_keys(run, keys, rnd):
    """Types the keys: some one at a time, most pasted in runs of up to 40;
    an Esc alone, given the time it takes to be told from a sequence."""
    i = 0
    while i < len(keys):
        if keys[i] == "{Esc}":
            # It leaves a prompt, which the next frame shows; until then
            # nothing may follow it, or it would start a sequence.
            before = run.logged()
            if not run.send(KEYS["{Esc}"]):
                return False
            run.settle_for_frame(before)
            i += 1
            continue
        n = 1 if rnd.random() < 0.3 else rnd.randint(2, 40)
        chunk = []
        while i < len(keys) and len(chunk) < n and keys[i] != "{Esc}":
            chunk.append(keys[i])
            i += 1
        if not run.send(b"".join(KEYS.get(k, k.encode()) for k in chunk)):
            return False
        run.settle()
    return True


def varied_host_screen(path):
    """A host screen whose every cell differs from its neighbours in
    character and colour: whatever moves over it must leave each cell right."""
    cells = bytearray()
    for row in range(ROWS):
        for col in range(COLUMNS):
            ch = 0x21 + (row * 7 + col * 3) % 0x5D
            attr = 0x01 + (row + col * 5) % 0x7E
            cells += bytes([ch, attr])
    with open(path, "wb") as f:
        f.write(bytes(cells))


def host_cells(host):
    if host == "blank":
        return b" \x07" * (COLUMNS * ROWS)
    with open(host, "rb") as f:
        return f.read()


def repeats_after_probe(output):
    """The repeat sequences sent after the probe (CSI n b), which the probe's
    own (the first one, before the request for the cursor's place) is not."""
    at = output.find(b"\x1b[6n")
    rest = output[at + 4:] if at >= 0 else output
    return len(re.findall(rb"\x1b\[\d+b", bytes(rest)))


def has_string(term, name):
    return subprocess.run(["tput", "-T", term, name], capture_output=True).returncode == 0


def cursor_shown(term, cursor_answer, colours):
    """Whether the PC's shape and colour are to be shown: the shape through
    the entry's Ss or where the terminal told its style, the colour where
    it told its colour and the screen is drawn in colours."""
    told = cursor_answer == "answers"
    return has_string(term, "Ss") or told, told and colours > 0


def calc_run(binary, term, colours, folder, host, count, label, extra_env=None,
             terminal="answers", emulator=Screen, repeats_allowed=None):
    rnd = random.Random(20261221)
    keys = calc_session(20261221, count)
    run = Run(binary, "calc", ["/QX"], term, folder, host, extra_env, terminal)
    run.settle(quiet=0.05)
    typed = type_keys(run, keys, rnd)
    if typed:
        run.send(KEYS["{Esc}"])
    code = run.finish()
    failures, frames = compare(run, term, colours, label, host_cells(host), emulator,
                               cursor_shown(term, run.cursor.answer, colours))
    repeats = repeats_after_probe(run.output)
    print("%s: %d keys, %d frames, %d bytes, %d frames differ, %d repeats, exit code %d%s" %
          (label, len(keys), frames, len(run.output), failures, repeats, code,
           "" if typed else ", ended before its keys were typed"))
    if repeats_allowed is None:
        repeats_allowed = terminal == "answers"
    if not repeats_allowed and repeats:
        print("%s: the repeat sequence was used without the terminal's proof" % label)
        return 1
    return 0 if (failures == 0 and code == 0 and typed and frames >= 50) else 1


def display_text(run):
    """The calculator's display in the last frame the terminal was sent."""
    frames = read_frames(run.log)
    if not frames:
        return None
    cells = frames[-1][7]
    return "".join(glyph(cells[(6 * COLUMNS + col) * 2]) for col in range(30, 45)).strip()


# How a run ends, and its exit code. Ctrl-Z: the test's pseudo-terminal has
# no shell, so the program is an orphaned process group, which the stop does
# not stop: it gives the terminal back and goes on, and a SIGCONT has it take
# the terminal again, as `fg` would.
ENDINGS = [("Esc", b"\x1b", 0), ("the quit key", b"\x1c", 131),
           ("SIGTERM", signal.SIGTERM, -signal.SIGTERM), ("Ctrl-Z", b"\x1a", 0)]


def cursor_ending_run(binary, term, folder, answer, ending, switched_off=False):
    """The calculator shows a digit and ends as `ending` says, on a terminal
    whose user has a blinking bar cursor in a colour of their own, answering
    the questions for them as `answer` says: the terminal's cursor shows the
    PC's shape and colour (where it can), and on every way out the user's
    style and colour are back, or (where the terminal told nothing) its
    default style where the PC's shape was shown and its colour untouched;
    not one byte of an answer is a key. `switched_off`: with
    QUILLA_TERMINFO_OFF=Ss,Cs the terminal is neither asked nor changed."""
    name, stop, code_wanted = ending
    label = "calc %s, a terminal that %s, %s%s" % (term, {
        "answers": "tells its cursor", "silent": "does not answer",
        "garbage": "answers garbage"}[answer], name,
        ", QUILLA_TERMINFO_OFF=Ss,Cs" if switched_off else "")
    shape, colour = (False, False) if switched_off else cursor_shown(term, answer, 16)
    user = (CursorTracker.USER_STYLE, CursorTracker.USER_COLOUR)
    given_back = user if answer == "answers" or not shape else (
        0 if has_string(term, "Ss") else CursorTracker.USER_STYLE, CursorTracker.USER_COLOUR)
    shown = (PC_SHAPE if shape else CursorTracker.USER_STYLE,
             PALETTE[0x0F] if colour else CursorTracker.USER_COLOUR)
    run = Run(binary, "calc", ["/QX"], term, folder, cursor=answer,
              extra_env={"QUILLA_TERMINFO_OFF": "Ss,Cs"} if switched_off else None)
    problems = []

    def check(when, want):
        got = (run.cursor.style, run.cursor.colour)
        if got != want:
            problems.append("%s: the cursor's style and colour are %s, not %s" % (when, got, want))

    run.settle(quiet=0.05)
    before = run.logged()
    run.send(b"7")
    run.settle_for_frame(before)
    check("while the PC's cursor shows", shown)
    if name == "Ctrl-Z":
        run.send(stop)
        run.settle(quiet=0.05)
        check("after Ctrl-Z", given_back)
        before = run.logged()
        os.kill(run.process.pid, signal.SIGCONT)
        run.settle_for_frame(before)
        check("continued", shown)
        run.send(b"\x1b")
    elif isinstance(stop, bytes):
        run.send(stop)
    else:
        os.kill(run.process.pid, stop)
    code = run.finish()
    check("at the end", given_back)
    if code != code_wanted:
        problems.append("exit code %d, not %d" % (code, code_wanted))
    if display_text(run) != "7":
        problems.append("the display shows %r, not the 7 typed" % display_text(run))
    if switched_off and (b"\x1bP$q" in run.output or b"\x1b]12;" in run.output):
        problems.append("the terminal was asked for its cursor")
    for problem in problems:
        print("%s: %s" % (label, problem))
    print("%s: %s" % (label, "as it should" if not problems else "%d faults" % len(problems)))
    return 1 if problems else 0


def cursor_job_control_run(binary, folder):
    """Job control as a user has it, under an interactive shell: the
    calculator's Ctrl-Z gives the user's cursor back, `bg` writes nothing
    (the program stops again until it has the terminal), `fg` shows the
    PC's cursor again, Esc gives the user's back."""
    term = "xterm-256color"
    label = "calc %s under a shell, Ctrl-Z, bg, fg, Esc" % term
    user = (CursorTracker.USER_STYLE, CursorTracker.USER_COLOUR)
    shown = (PC_SHAPE, PALETTE[0x0F])
    run = Run("/bin/bash", "--norc", ["--noprofile", "-i"], term, folder,
              extra_env={"PS1": "$ "})
    problems = []

    def check(when, want):
        got = (run.cursor.style, run.cursor.colour)
        if got != want:
            problems.append("%s: the cursor's style and colour are %s, not %s" % (when, got, want))

    run.settle(quiet=0.1)
    before = run.logged()
    run.send(b"%s calc /QX\r" % os.path.abspath(binary).encode())
    run.settle_for_frame(before)
    before = run.logged()
    run.send(b"7")
    run.settle_for_frame(before)
    check("while the PC's cursor shows", shown)
    run.send(b"\x1a")
    run.settle(quiet=0.2)
    check("after Ctrl-Z", user)
    sent = len(run.output)
    run.send(b"bg\r")
    run.settle(quiet=0.3)
    check("in the background", user)
    if re.search(rb"\x1b\[\d* q|\x1b\]12;", bytes(run.output[sent:])):
        problems.append("the cursor was changed in the background")
    before = run.logged()
    run.send(b"fg\r")
    run.settle_for_frame(before)
    check("in the foreground again", shown)
    run.send(b"\x1b")
    run.settle(quiet=0.2)
    check("after Esc", user)
    run.send(b"exit\r")
    run.finish()
    if display_text(run) != "7":
        problems.append("the display shows %r, not the 7 typed" % display_text(run))
    for problem in problems:
        print("%s: %s" % (label, problem))
    print("%s: %s" % (label, "as it should" if not problems else "%d faults" % len(problems)))
    return 1 if problems else 0


def main():
    binary = os.path.abspath(sys.argv[1])
    terms = sys.argv[2:] or TERMS
    count = int(os.environ.get("QUILLA_SESSION_KEYS", "3000"))
    status = 0
    with tempfile.TemporaryDirectory(prefix="quilla-pty-") as folder:
        host = os.path.join(folder, "host.screen")
        varied_host_screen(host)
        for term in terms:
            colours = colours_of(term)
            # The calculator's whole random session, over a blank screen and
            # (a shorter one) over a screen where no two cells side by side
            # or one above the other are alike.
            status |= calc_run(binary, term, colours, folder, "blank", count, "calc %s" % term)
            status |= calc_run(binary, term, colours, folder, host, count // 3,
                               "calc over a varied screen %s" % term)
            # The order program: its prompt and tune, a key, the form printed.
            run = Run(binary, "orderform", [], term, folder)
            deadline = time.time() + 10
            while b"press any key" not in run.output and time.time() < deadline:
                run.pump(0.05)
            run.settle(quiet=0.2)
            run.send(b" ")
            code = run.finish()
            label = "orderform %s" % term
            failures, frames = compare(run, term, colours, label, None,
                                       cursor=cursor_shown(term, run.cursor.answer, colours))
            print("%s: %d frames, %d bytes, %d frames differ, exit code %d" %
                  (label, frames, len(run.output), failures, code))
            if failures or code != 0 or frames < 1:
                status = 1
        # NO_COLOR: the screen as on a terminal without colours. A terminal
        # that does not repeat as its entry says, and one that answers
        # nothing: the repeat sequence is never used, and every frame is right.
        term = terms[0]
        status |= calc_run(binary, term, 0, folder, "blank", count // 3,
                           "calc with NO_COLOR %s" % term, {"NO_COLOR": "1"})
        status |= calc_run(binary, term, colours_of(term), folder, host, count // 3,
                           "calc on a terminal without repeat %s" % term,
                           terminal="no-repeat", emulator=TerminalWithoutRepeat)
        status |= calc_run(binary, term, colours_of(term), folder, host, count // 3,
                           "calc on a terminal that does not answer %s" % term,
                           terminal="silent", emulator=TerminalWithoutRepeat)
        # A capability switched off by its name is never used, proof or not.
        status |= calc_run(binary, term, colours_of(term), folder, host, count // 3,
                           "calc with QUILLA_TERMINFO_OFF=rep %s" % term,
                           {"QUILLA_TERMINFO_OFF": "rep"}, emulator=TerminalWithoutRepeat,
                           repeats_allowed=False)
        # The user's cursor given back on every way out, however the
        # terminal answers: through the entry's Ss and Cs, and with an entry
        # that has neither.
        for term in ["xterm-256color", "rxvt-unicode-256color"]:
            for answer in ["answers", "silent", "garbage"]:
                for ending in ENDINGS:
                    status |= cursor_ending_run(binary, term, folder, answer, ending)
        status |= cursor_ending_run(binary, "xterm-256color", folder, "answers", ENDINGS[0],
                                    switched_off=True)
        status |= cursor_job_control_run(binary, folder)
    return status


if __name__ == "__main__":
    sys.exit(main())
