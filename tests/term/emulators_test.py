#!/usr/bin/env python3
"""The programs in real terminal emulators under Xvfb, screenshot by screenshot.

In xterm, rxvt-unicode and st (80 x 25, DejaVu Sans Mono), each with its own
TERM and with TERM=xterm-256color, on a white and on a black background, one
emulator process for each of those runs: the calculator over a blank and
over a varied host screen through digits, memory, F5 moves and the decimal
prompt, and the order form to its prompt. Keys are typed into the window
(xdotool). After each step the window's screenshot is compared cell by cell
with a reference drawn in the same emulator from pcsim's video memory for
the same keys, with nothing but absolute moves, text and explicit colours
(a cell the calculator left as the host had it in the host's look). A cell
differs when at least 3 of its inner pixels differ by more than 100 in the
sum of R, G and B. Once in each run a reference with one cell changed must
be found to differ.

The user's cursor is a blinking bar (DECSCUSR 5) in the theme's colour, the
window focused so that it blinks where the emulator blinks cursors. Where
the emulator tells its cursor's colour (OSC 12), the cursor's cell is
compared too: what differs from the reference (drawn without a cursor) has
the PC's cursor colour, the colour of the character it is on, and it is
seen so at least once (a blinking one's first screen is taken in both its
phases); elsewhere the cursor's cell is not compared. After the first
calculator's Esc the shell's cursor looks as it did before (blink
included), or, where the emulator does not tell its style but the entry
sets the PC's shapes, as its own default style (DECSCUSR 0) looks.

    emulators_test.py CALC ORDERFORM PCSIM

Exit code 0 when every screenshot matched, 1 otherwise, 77 when Xvfb, xwd,
xdotool, xwininfo or an emulator is missing (the test is skipped), except
with CI=true, where that is a failure.
"""

import json
import os
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time
import tty

COLUMNS, ROWS = 80, 25
FONT = "DejaVu Sans Mono"
PIXELS = 15

# Each emulator: how to start it with a title, size, background and command.
EMULATORS = {
    "xterm": lambda title, bg, fg, cmd: [
        "xterm", "-T", title, "-geometry", "80x25+0+0", "-fa", FONT, "-fs", "11", "-b", "0",
        "-bg", bg, "-fg", fg, "+sb", "-xrm", "XTerm*cursorBlink: false", "-e"] + cmd,
    "urxvt": lambda title, bg, fg, cmd: [
        "urxvt", "-title", title, "-geometry", "80x25+0+0",
        "-fn", "xft:%s:pixelsize=%d" % (FONT, PIXELS), "-b", "0", "+sb", "-bg", bg, "-fg", fg,
        "-e"] + cmd,
    "st": lambda title, bg, fg, cmd: [
        "st", "-t", title, "-g", "80x25+0+0", "-f", "%s:pixelsize=%d" % (FONT, PIXELS),
        "-e"] + cmd,
}
BACKGROUNDS = [("white", "black"), ("black", "white")]
# The user's own cursor, as a shell of theirs sets it: a blinking bar
# (DECSCUSR 5), in the theme's colour.
USER_STYLE = 5
USER_CURSOR = "\x1b[%d q" % USER_STYLE
# The PC's text colours as the programs send them for the terminal's cursor.
PALETTE = [(0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
           (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
           (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
           (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF)]
# The emulators a run goes through (QUILLA_EMULATORS, separated by commas,
# chooses fewer of the table).
TESTED = [e for e in os.environ.get("QUILLA_EMULATORS", "xterm,urxvt,st").split(",") if e]

CALC_STEPS = [
    # (what xdotool types, the same keys for pcsim)
    ([], ""),
    (["1", "2", "3", "period", "5", "plus", "4", "Return"], "123.5+4{Enter}"),
    (["m"], "M"),
    (["plus", "F5", "Right", "Right", "Down", "Return"], "+{F5}{Right}{Right}{Down}{Enter}"),
    (["d"], "D"),
]


def fail_or_skip(message):
    print("emulators_test: " + message, file=sys.stderr)
    return 1 if os.environ.get("CI") == "true" else 77


def varied_host_screen():
    cells = bytearray()
    for row in range(ROWS):
        for col in range(COLUMNS):
            cells += bytes([0x21 + (row * 7 + col * 3) % 0x5D, 0x01 + (row + col * 5) % 0x7E])
    return bytes(cells)


def pc_screens(pcsim, program, args, keys, screen_file):
    """The PC's screen after each step: (text rows, attribute bytes, cursor),
    the cursor's row and column counted from 0."""
    script = "".join(k + "{Snap}" for k in keys)
    command = [pcsim, "--keys", script]
    if screen_file:
        command += ["--screen", screen_file]
    out = subprocess.run(command + [program] + args, capture_output=True, text=True, check=True)
    screens = []
    for snap in json.loads(out.stdout)["snapshots"]:
        s = snap["screen"]
        attrs = [bytes.fromhex(row) for row in s["attr"]]
        cursor = dict(snap["cursor"], row=snap["cursor"]["row"] - 1, col=snap["cursor"]["col"] - 1)
        screens.append((s["text"], attrs, cursor))
    return screens


def ansi(pc_colour):
    return (pc_colour & 0x0A) | ((pc_colour & 1) << 2) | ((pc_colour & 4) >> 2)


def sgr_of(attr, colours, as_host):
    """The SGR sequence of a PC attribute as the display sends it: explicit
    PC colours, black included; only a cell that still shows the host's
    screen in plain grey on black (07) has the terminal's own colours."""
    if as_host and attr == 0x07:
        return "\x1b[0m"
    fg, bg = attr & 0x0F, (attr >> 4) & 7
    parts = ["0"]
    if colours < 16:
        if fg & 8:
            parts.append("1")
        fg &= 7
    fg = ansi(fg)
    bg = ansi(bg)
    parts.append(str(30 + fg) if fg < 8 else str(90 + fg - 8))
    parts.append(str(40 + bg))
    return "\x1b[" + ";".join(parts) + "m"


def reference_bytes(text, attrs, colours, host, changed_cell=None):
    out = ["\x1b[?25l\x1b[0m\x1b[2J"]
    for row in range(ROWS):
        for col in range(COLUMNS):
            ch = text[row][col]
            attr = attrs[row][col]
            if changed_cell == (row, col):
                ch = "#" if ch != "#" else "%"
            as_host = host is not None and host[(row * COLUMNS + col) * 2 + 1] == attr and \
                host_text(host, row, col) == text[row][col]
            # Every cell by itself, at its place.
            out.append("\x1b[%d;%dH%s%s" % (row + 1, col + 1, sgr_of(attr, colours, as_host), ch))
    # Without the cursor: the program's is compared with the cell as drawn.
    out.append("\x1b[0m")
    return "".join(out).encode()


def host_text(host, row, col):
    ch = host[(row * COLUMNS + col) * 2]
    return bytes([ch]).decode("cp437") if ch >= 0x20 else None


# --- Screenshots -------------------------------------------------------------------


def window_geometry(title):
    """The window's (left, top, width, height) once it is shown, else None.

    xterm names its window while it is still 1 x 1 pixels and sizes it
    only afterwards; it maps it once it has its size, so only a window
    shown (viewable) has the size its screenshots will have."""
    out = subprocess.run(["xwininfo", "-name", title], capture_output=True, text=True)
    if out.returncode != 0:
        return None
    values = {}
    for line in out.stdout.splitlines():
        if ":" in line:
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
    if values.get("Map State") != "IsViewable":
        return None
    return tuple(int(values[k]) for k in ["Absolute upper-left X", "Absolute upper-left Y",
                                            "Width", "Height"])


class Shot:
    """The window's pixels, cut from the screen as xwd gives it."""

    def __init__(self, window):
        left, top, width, height = window
        data = subprocess.run(["xwd", "-silent", "-root"], capture_output=True,
                              check=True).stdout
        header = struct.unpack(">25I", data[:100])
        header_size, bpp, self.line = header[0], header[11], header[12]
        byte_order, ncolors = header[7], header[19]
        self.masks = header[14:17]
        self.shifts = [(m & -m).bit_length() - 1 for m in self.masks]
        self.step = bpp // 8
        self.format = "<I" if byte_order == 0 else ">I"
        start = header_size + ncolors * 12 + left * self.step
        self.rows = [data[start + y * self.line:start + y * self.line + width * self.step]
                     for y in range(top, top + height)]

    def __eq__(self, other):
        return self.rows == other.rows

    def same(self, other, boxes=()):
        """Alike but perhaps in `boxes` (pixel rectangles: a blinking cursor's cells)."""
        for y, (a, b) in enumerate(zip(self.rows, other.rows)):
            if a == b:
                continue
            for left, top, right, bottom in boxes:
                if top <= y < bottom:
                    l, r = left * self.step, right * self.step
                    a, b = a[:l] + a[r:], b[:l] + b[r:]
            if a != b:
                return False
        return True

    def cell(self, box):
        left, top, right, bottom = box
        return tuple(row[left * self.step:right * self.step] for row in self.rows[top:bottom])

    def save(self, path):
        """As a PPM picture (QUILLA_EMULATORS_KEEP: of each step that differs)."""
        width = len(self.rows[0]) // self.step
        with open(path, "wb") as f:
            f.write(b"P6 %d %d 255\n" % (width, len(self.rows)))
            for y in range(len(self.rows)):
                f.write(bytes(v for x in range(width) for v in self.pixel(x, y)))

    def pixel(self, x, y):
        (v,) = struct.unpack_from(self.format, self.rows[y], x * self.step)
        return [(v & m) >> s for m, s in zip(self.masks, self.shifts)]


def stable_screenshot(window, boxes=(), quiet=0.15, limit=5.0):
    """A screenshot once the window is still (but for `boxes`, where a
    cursor may blink)."""
    time.sleep(quiet)  # what was just sent is drawn
    last = Shot(window)
    end = time.time() + limit
    while time.time() < end:
        time.sleep(quiet)
        now = Shot(window)
        if now.same(last, boxes):
            return now
        last = now
    return last


def cell_geometry(width, height):
    """A cell's width and height and the window's border, in pixels."""
    cw = width // COLUMNS
    ch = height // ROWS
    return cw, ch, (width - cw * COLUMNS) // 2, (height - ch * ROWS) // 2


def cell_box(window, cell):
    """The pixels of `cell` (row, column): (left, top, right, bottom)."""
    cw, ch, bx, by = cell_geometry(*window[2:])
    row, col = cell
    return (bx + col * cw, by + row * ch, bx + (col + 1) * cw, by + (row + 1) * ch)


def far(pa, pb):
    return abs(pa[0] - pb[0]) + abs(pa[1] - pb[1]) + abs(pa[2] - pb[2]) > 100


def differing_cells(a, b, width, height, masked):
    cw, ch, bx, by = cell_geometry(width, height)
    step = a.step
    wrong = []
    for row in range(ROWS):
        top = by + row * ch
        # Rows of pixels alike in both: nothing there differs.
        if all(a.rows[y] == b.rows[y] for y in range(top, top + ch)):
            continue
        for col in range(COLUMNS):
            if (row, col) == masked:
                continue
            left = bx + col * cw
            if all(a.rows[y][left * step:(left + cw) * step] ==
                   b.rows[y][left * step:(left + cw) * step] for y in range(top, top + ch)):
                continue
            count = 0
            # The cell's inner pixels: its edges may take a neighbour's bleed.
            for y in range(top + 1, top + ch - 1):
                for x in range(left + 1, left + cw - 1):
                    if far(a.pixel(x, y), b.pixel(x, y)):
                        count += 1
            if count >= 3:
                wrong.append((row, col))
    return wrong


def cursor_seen(shot, reference, box, colour):
    """How the program's cursor shows in its cell, against the reference
    drawn without it: "off" (as drawn: a blink's dark phase), "on" (what
    differs has `colour`, the PC's cursor colour), or what differs. The
    whole cell: an underline is on its last rows of pixels."""
    left, top, right, bottom = box
    cursor = other = 0
    for y in range(top, bottom):
        for x in range(left, right):
            pixel = shot.pixel(x, y)
            if far(pixel, reference.pixel(x, y)):
                if far(pixel, colour):
                    other += 1
                else:
                    cursor += 1
    if cursor + other < 3:
        return "off"
    if other == 0:
        return "on"
    return "%d pixels in the PC's cursor colour %s, %d in others" % (cursor, colour, other)


def blinked(window, shot, box, limit=0.8):
    """A screenshot in which the cell `box` looks otherwise than in `shot`
    (a blinking cursor's other phase), or None after `limit` seconds."""
    end = time.time() + limit
    while time.time() < end:
        time.sleep(0.04)
        now = Shot(window)
        if now.cell(box) != shot.cell(box):
            return now
    return None


def cursor_looks(window, want=None, limit=1.0):
    """The pictures of the top left cell, where the driver's cursor waits,
    each once, over `limit` seconds: two when the cursor blinks. Ends once
    it has seen two, or when `want` (what it should see) has two, both."""
    box = cell_box(window, (0, 0))
    seen = []
    end = time.time() + limit
    while time.time() < end:
        look = Shot(window).cell(box)
        if look not in seen:
            seen.append(look)
        if len(seen) == 2 and (want is None or all(w in seen for w in want)):
            break
        time.sleep(0.04)
    return seen


# --- Inside the emulator: the driver -------------------------------------------------


def ask_cursor():
    """What the terminal tells of its cursor: "colour" when it answers
    OSC 12, "style" when it answers DECRQSS for DECSCUSR. A request for the
    cursor's place after the questions marks the end of whatever answer
    comes."""
    old = termios.tcgetattr(0)
    tty.setraw(0)
    got = b""
    try:
        os.write(1, b"\x1b]12;?\x1b\\\x1bP$q q\x1b\\\x1b[6n")
        end = time.time() + 2
        while not got.endswith(b"R") and time.time() < end:
            ready, _, _ = select.select([0], [], [], 0.1)
            if ready:
                got += os.read(0, 256)
    finally:
        termios.tcsetattr(0, termios.TCSADRAIN, old)
    told = [word for word, answer in [("colour", b"\x1b]12;"), ("style", b" q\x1b\\")]
            if answer in got]
    return " ".join(told) or "nothing"



def inside(control, acks, bg, fg):
    """Runs in the emulator: each line of the control FIFO is a command with
    its number, told as done in the file `acks` ("NUMBER RESULT")."""
    # The emulator's default colours (st takes none on its command line),
    # and the user's own cursor.
    os.write(1, ("\x1b]11;%s\x07\x1b]10;%s\x07%s" % (bg, fg, USER_CURSOR)).encode())
    with open(control) as commands:
        for line in commands:
            number, word, rest = (line.rstrip("\n").split(" ", 2) + ["", ""])[:3]
            result = ""
            if word == "run":
                os.write(1, b"\x1b[?25h")  # the cursor shown, as at a shell's prompt
                env = dict(os.environ)
                spec = json.loads(rest)
                env.update(spec["env"])
                result = str(subprocess.call(spec["argv"], env=env, cwd=spec["cwd"]))
                os.write(1, b"\x1b[0m\x1b[2J\x1b[H")
            elif word == "draw":
                with open(rest, "rb") as f:
                    data = f.read()
                while data:
                    data = data[os.write(1, data):]
            elif word == "term":
                result = os.environ.get("TERM", "")
            elif word == "ask":
                result = ask_cursor()
            elif word == "style":
                os.write(1, ("\x1b[%d q" % int(rest)).encode())
            elif word == "exit":
                return 0
            with open(acks, "a") as f:
                f.write("%s %s\n" % (number, result))
    return 0


# --- The test ----------------------------------------------------------------------


class Emulator:
    def __init__(self, name, bg, fg, folder, display_env):
        self.folder = folder
        self.control = os.path.join(folder, "control")
        self.acks = os.path.join(folder, "acks")
        if os.path.exists(self.control):
            os.unlink(self.control)
        os.mkfifo(self.control)
        open(self.acks, "w").close()
        self.title = "quilla-%s-%s" % (name, bg)
        cmd = [sys.executable, os.path.abspath(__file__), "--inside", self.control, self.acks, bg,
               fg]
        self.process = subprocess.Popen(EMULATORS[name](self.title, bg, fg, cmd), env=display_env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.writer = None
        self.sent = 0
        end = time.time() + 10
        self.window = None
        while time.time() < end and self.window is None:
            time.sleep(0.1)
            self.window = window_geometry(self.title)
        if self.window is None:
            return
        self.writer = open(self.control, "w")
        # Keys go to the window under the pointer; focused, it blinks its
        # cursor as for a user.
        subprocess.run(["xdotool", "mousemove", "20", "20"], env=display_env)
        subprocess.run(["xdotool", "search", "--name", self.title, "windowfocus"], env=display_env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def send(self, line):
        """Sends a command; its number, to wait for."""
        self.sent += 1
        self.writer.write("%d %s\n" % (self.sent, line))
        self.writer.flush()
        return self.sent

    def wait(self, number, limit=10.0):
        """The result of command `number` once it is done (None: not in time)."""
        end = time.time() + limit
        while time.time() < end:
            with open(self.acks) as f:
                for line in f.read().splitlines():
                    done, _, result = line.partition(" ")
                    if done == str(number):
                        return result
            time.sleep(0.05)
        return None

    def do(self, line, limit=10.0):
        return self.wait(self.send(line), limit)

    def close(self):
        if self.writer is not None:
            try:
                self.send("exit")
                self.writer.close()
            except BrokenPipeError:
                pass
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def changed_by(before, window, boxes=(), limit=5.0):
    """Waits (at most `limit` seconds) until the window no longer shows
    `before` (but for `boxes`, where a cursor may blink)."""
    end = time.time() + limit
    while time.time() < end and Shot(window).same(before, boxes):
        time.sleep(0.05)


def run_combination(name, term, bg, fg, programs, scenarios, folder, display_env):
    """One emulator process through every scenario; the number of failures."""
    label = "%s TERM=%s %s" % (name, term or "(its own)", bg)
    emu = Emulator(name, bg, fg, folder, display_env)
    if emu.window is None:
        print("%s: the window did not appear" % label)
        emu.close()
        return 1
    window = emu.window
    width, height = window[2:]
    if width < COLUMNS * 5 or height < ROWS * 8:
        # Cells of a pixel or none would all compare alike.
        print("%s: the window is %d x %d pixels, too small for %d x %d cells" %
              (label, width, height, COLUMNS, ROWS))
        emu.close()
        return 1
    term = term or emu.do("term") or ""
    colours = int(subprocess.run(["tput", "-T", term, "colors"], capture_output=True,
                                 text=True).stdout.strip() or 0)
    # Where the emulator tells its cursor's colour, the program's cursor
    # takes the PC's colour, and its cell is compared too.
    told = (emu.do("ask") or "").split()
    tells_colour = "colour" in told
    # The PC's shapes go out through the entry's Ss, or where the emulator
    # tells its style; where it does not, its own default comes back.
    tells_style = "style" in told
    default_style_back = not tells_style and subprocess.run(
        ["tput", "-T", term, "Ss"], capture_output=True).returncode == 0
    user_cursor = cursor_looks(window)
    # An emulator that blinks its user's cursor blinks the program's.
    blinks = len(user_cursor) == 2
    failures = 0
    checked_change = False
    cursor_shown = 0
    for number_of_scenario, scenario in enumerate(scenarios):
        program, args, host_file, steps, screens = scenario
        env = {"TERM": term, "QUILLA_SOUND": "off", "LANG": "C.UTF-8",
               "QUILLA_HOST_SCREEN": host_file or "blank",
               "QUILLA_PRINTER": os.path.join(folder, "LPT1.PRN")}
        running = emu.send("run " + json.dumps({"argv": [programs[program]] + args,
                                                "env": env, "cwd": folder}))
        host = open(host_file, "rb").read() if host_file else b" \x07" * (COLUMNS * ROWS)
        other_phase = None
        if program != "calc":
            host = None  # a full-screen program: every cell is the PC's
        shots = []
        for (keys, _), screen in zip(steps, screens):
            # The cursor's cells, before the keys and after: it may blink.
            boxes = [cell_box(window, (c["row"], c["col"]))
                     for c in [screen[2]] + [s[2] for s in screens[len(shots) - 1:len(shots)]]
                     if c["visible"]]
            if keys:
                subprocess.run(["xdotool", "key", "--delay", "30"] + keys, env=display_env)
            elif not shots:
                time.sleep(0.5)
            if shots and screen != screens[len(shots) - 1]:
                # The keys change the screen: wait until it shows, however
                # busy the machine is, then until it is still.
                changed_by(shots[-1], window, boxes)
            shots.append(stable_screenshot(window, boxes))
            if tells_colour and blinks and len(shots) == 1 and screen[2]["visible"]:
                # The first screen in the cursor's other phase too: one of
                # the two shows it.
                other_phase = blinked(window, shots[0], boxes[0])
        # The program ends: Esc leaves the prompt, Esc again ends the
        # calculator; the order form by the quit key.
        if program == "calc":
            for _ in range(2):
                subprocess.run(["xdotool", "key", "Escape"], env=display_env)
                time.sleep(0.2)
        else:
            subprocess.run(["xdotool", "key", "ctrl+backslash"], env=display_env)
        if emu.wait(running) is None:
            print("%s: %s did not end" % (label, program))
            emu.close()
            return failures + 1
        if number_of_scenario == 0:
            # The shell's cursor as it was before, blinking if it blinked.
            time.sleep(0.2)
            # An emulator that did not blink the user's blinking bar blinks
            # no cursor: one look is all.
            limit = 1.0 if blinks else 0.05
            after = cursor_looks(window, user_cursor, limit)
            want = user_cursor
            if default_style_back:
                emu.do("style 0")
                want = cursor_looks(window, None, limit)
                emu.do("style %d" % USER_STYLE)
            if sorted(after) != sorted(want):
                failures += 1
                print("%s: after Esc the shell's cursor has %d looks (two: it blinks), not the %d "
                      "of %s, or not the same" % (label, len(after), len(want), "its default style"
                                                  if default_style_back else "the user's"))
        for number, (shot, screen) in enumerate(zip(shots, screens)):
            text, attrs, cursor = screen
            masked = (cursor["row"], cursor["col"]) if cursor["visible"] else None
            path = os.path.join(folder, "reference")
            with open(path, "wb") as f:
                f.write(reference_bytes(text, attrs, colours, host))
            # A reference the emulator has not shown yet would differ for
            # nothing: a difference counts when it stays over three draws.
            for _ in range(3):
                emu.do("draw " + path)
                reference = stable_screenshot(window)
                wrong = differing_cells(shot, reference, width, height, masked)
                if not wrong:
                    break
            if wrong:
                keep = os.environ.get("QUILLA_EMULATORS_KEEP")
                if keep:
                    base = os.path.join(keep, "%s-%s-%s-%s-%d" % (
                        name, term, bg, program + ("-varied" if host_file else ""), number))
                    shot.save(base + "-shot.ppm")
                    reference.save(base + "-reference.ppm")
                failures += 1
                print("%s: %s %s step %d: %d cells differ, the first %s" %
                      (label, program, "over a varied screen" if host_file else "", number,
                       len(wrong), wrong[:6]))
            if tells_colour and masked:
                colour = PALETTE[attrs[masked[0]][masked[1]] & 0x0F]
                phases = [shot] + ([other_phase] if number == 0 and other_phase else [])
                for phase in phases:
                    seen = cursor_seen(phase, reference, cell_box(window, masked), colour)
                    if seen == "on":
                        cursor_shown += 1
                    elif seen != "off":
                        failures += 1
                        print("%s: %s %s step %d: the cursor's cell %s has %s" %
                              (label, program, "over a varied screen" if host_file else "",
                               number, masked, seen))
            if not checked_change:
                # The comparison sees one changed cell of the reference.
                cell = (12, 40) if masked != (12, 40) else (13, 41)
                with open(path, "wb") as f:
                    f.write(reference_bytes(text, attrs, colours, host, cell))
                for _ in range(3):
                    emu.do("draw " + path)
                    changed_by(reference, window)
                    changed = stable_screenshot(window)
                    found = differing_cells(shot, changed, width, height, masked)
                    if found:
                        break
                if found != [cell] and not wrong:
                    failures += 1
                    print("%s: a reference with cell %s changed was found to differ in %s" %
                          (label, cell, found[:6]))
                checked_change = True
    emu.close()
    if tells_colour and cursor_shown == 0:
        failures += 1
        print("%s: the cursor was never seen in the PC's colour" % label)
    print("%s: %d screenshots, %d differ; the cursor %s" %
          (label, sum(len(s[3]) for s in scenarios), failures,
           "in the PC's colour in %d" % cursor_shown if tells_colour else "not compared"))
    return failures


def main():
    if len(sys.argv) >= 2 and sys.argv[1] == "--inside":
        return inside(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5])
    calc, orderform, pcsim = (os.path.abspath(p) for p in sys.argv[1:4])
    for tool in ["Xvfb", "xwd", "xdotool", "xwininfo", "tput"] + [e for e in TESTED]:
        if shutil.which(tool) is None:
            return fail_or_skip("%s is not installed" % tool)
    with tempfile.TemporaryDirectory(prefix="quilla-emulators-") as folder:
        # A display of its own: Xvfb names the first free one.
        read_end, write_end = os.pipe()
        # -noreset: a server resetting after its last client went (the
        # probes of xwininfo and xdotool come and go) refuses new clients
        # for a moment, which an emulator starting on a busy machine can meet.
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                 "1024x768x24", "-nolisten", "tcp", "-noreset"],
                                pass_fds=(write_end,),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        # Xvfb writes the number and its newline apart, and ends when the
        # newline finds the pipe closed: read to the newline.
        told = b""
        while not told.endswith(b"\n"):
            chunk = os.read(read_end, 32)
            if not chunk:
                break
            told += chunk
        number = told.decode().strip()
        os.close(read_end)
        if not number:
            xvfb.kill()
            return fail_or_skip("Xvfb did not start")
        os.environ["DISPLAY"] = ":" + number  # for xwininfo, xwd and xdotool too
        display_env = dict(os.environ)
        try:
            host_file = os.path.join(folder, "host.screen")
            with open(host_file, "wb") as f:
                f.write(varied_host_screen())
            keys = [pc for _, pc in CALC_STEPS]
            scenarios = [
                ("calc", ["/QX"], None, CALC_STEPS, pc_screens(pcsim, "calc", ["/QX"], keys, None)),
                ("calc", ["/QX"], host_file, CALC_STEPS,
                 pc_screens(pcsim, "calc", ["/QX"], keys, host_file)),
                ("orderform", [], None, [([], "")], pc_screens(pcsim, "orderform", [], [""], None)),
            ]
            programs = {"calc": calc, "orderform": orderform}
            failures = 0
            for name in TESTED:
                for term in ["", "xterm-256color"]:
                    for bg, fg in BACKGROUNDS:
                        failures += run_combination(name, term, bg, fg, programs, scenarios,
                                                    folder, display_env)
        finally:
            xvfb.terminate()
            xvfb.wait()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
