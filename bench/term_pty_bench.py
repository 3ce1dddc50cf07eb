#!/usr/bin/env python3
"""The calculator end to end in a pseudo-terminal of 80 x 25, as a person's
terminal would see it (TERM=xterm-256color, LANG=C.UTF-8), in one run:

* a session typed one key at a time (digits, operations, memory, decimals,
  F5 and moves each way, Esc), over a blank host screen and over a varied
  one: each key's bytes against its floor. The terminal is a model of our
  own (bench/terminal_model.py) that answers the display's request for the
  cursor's place as xterm does; after each key its screen must be pcsim's
  for the same keys, cell for cell. The floor is the cheapest sequence of
  the entry's capabilities our own renderer finds (bench/floor_renderer.py:
  shifts, scrolls, repeats and erases included), from the screen before the
  key to pcsim's after it, played back to check it; what the display sends
  for the cursor's style and colour (which cells do not show) is counted in
  the floor as sent. The first frame's floor takes the terminal (the
  alternate screen, the colours reset, the screen cleared) and proves the
  repeat as the display does, and uses no repeat itself; the end's gives
  the terminal back;
* 10^4 digits pasted at once: calc's CPU a key beyond a run without them,
  against pcsim's for the same keys, and the frames drawn against the
  reads of the terminal;
* start-up, paired with `dialog --infobox` in the same pty: the time to the
  first frame, the whole process, and the peak memory.

    python3 bench/term_pty_bench.py [BUILD_DIR] [ROUNDS] [--json FILE]

BUILD_DIR is build/ by default (it needs calc, pcsim and bench/exec_rusage);
ROUNDS (30) is how many pairs of start-ups are timed. Medians are shown.
With --json the figures are also written to FILE (for
bench/write_performance.py). To end the calculator at once after its first
frame the script types Esc twice: a lone Esc waits 50 ms to be told from
the start of a key's escape sequence, which is not the program's start-up.
"""

import fcntl
import json
import os
import re
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import floor_renderer  # noqa: E402
import terminal_model as tm  # noqa: E402

COLUMNS, ROWS = 80, 25
TERM = "xterm-256color"
PASTED = 10_000


class Pty:
    """A program on a pseudo-terminal of its own, through exec_rusage; with
    `live`, a terminal model that sees everything and answers requests."""

    def __init__(self, rusage, argv, folder, env_extra=None, live=None):
        self.master, slave = os.openpty()
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        self.costs = os.path.join(folder, "costs")
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": folder,
               "TERM": TERM, "LANG": "C.UTF-8", "QUILLA_HOST_SCREEN": "blank",
               "QUILLA_SOUND": "off"}
        env.update(env_extra or {})
        self.live = live
        self.start = time.perf_counter()
        self.process = subprocess.Popen([rusage, self.costs] + argv, stdin=slave, stdout=slave,
                                        stderr=slave, cwd=folder, env=env,
                                        start_new_session=True,
                                        preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        os.set_blocking(self.master, False)
        self.output = bytearray()
        self.last_output_us = 0

    def pump(self, timeout):
        r, _, _ = select.select([self.master], [], [], timeout)
        if not r:
            return False
        try:
            data = os.read(self.master, 65536)
        except OSError:
            return False
        if data:
            self.last_output_us = time.monotonic_ns() // 1000
        self.output += data
        if self.live is not None and data:
            self.live.feed(data)
            for answer in self.live.answers:
                os.write(self.master, answer)
            self.live.answers.clear()
        return bool(data)

    def wait_for(self, marker, limit=10.0):
        """Reads until `marker` has come; when it came (CLOCK_MONOTONIC, µs)."""
        end = time.perf_counter() + limit
        while marker not in self.output and time.perf_counter() < end:
            self.pump(0.05)
        return self.last_output_us

    def quiet(self, quiet=0.03):
        while self.pump(quiet):
            pass

    def send(self, data):
        while data:
            _, w, _ = select.select([self.master], [self.master], [], 1.0)
            self.pump(0)
            if w:
                try:
                    data = data[os.write(self.master, data):]
                except BlockingIOError:
                    pass

    def child_pid(self):
        try:
            with open("/proc/%d/task/%d/children" % (self.process.pid, self.process.pid)) as f:
                return int(f.read().split()[0])
        except (OSError, IndexError, ValueError):
            return None

    def finish(self):
        while self.process.poll() is None:
            self.pump(0.02)
        self.quiet(0.02)
        os.close(self.master)
        with open(self.costs) as f:
            maxrss, utime, stime, wall, start = (int(v) for v in f.read().split())
        return {"maxrss_kb": maxrss, "cpu_us": utime + stime, "wall_us": wall, "start_us": start}


def proc_io(pid):
    values = {}
    with open("/proc/%d/io" % pid) as f:
        for line in f:
            key, value = line.split(":")
            values[key] = int(value)
    return values


# --- The session and pcsim's screens ------------------------------------------------

# (name, the bytes a terminal sends, the key for pcsim), typed one at a time.
SESSION = ([("digit", d.encode(), d) for d in "123456789123"] + [
    ("+", b"+", "+"), ("digit", b"4", "4"), ("=", b"=", "="),
    ("memory", b"M", "M"), ("memory +", b"+", "+"),
    ("decimals", b"D", "D"), ("decimals 3", b"3", "3"),
    ("F5", b"\x1b[15~", "{F5}"), ("right", b"\x1b[C", "{Right}"),
    ("right again", b"\x1b[C", "{Right}"),
    ("left", b"\x1b[D", "{Left}"), ("down", b"\x1b[B", "{Down}"), ("up", b"\x1b[A", "{Up}"),
    ("Enter", b"\r", "{Enter}"), ("clear", b"C", "C"),
])

LOW_GLYPHS = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def glyph(ch):
    if ch < 0x20:
        return LOW_GLYPHS[ch]
    if ch == 0x7F:
        return "⌂"
    return bytes([ch]).decode("cp437")


def ansi(pc_colour):
    """The terminal's number of a PC colour: red and blue change places."""
    return (pc_colour & 0x0A) | ((pc_colour & 1) << 2) | ((pc_colour & 4) >> 2)


def cell_of(text, attr, host_cell):
    """What a PC cell shows on a 256-colour terminal: its glyph in the PC's
    colours; a cell still as the host screen had it in plain grey on black
    (07) in the terminal's own."""
    if host_cell == (text, attr) and attr == 0x07:
        return (text, -1, -1, 0)
    return (text, ansi(attr & 0x0F), ansi((attr >> 4) & 7), tm.BLINK if attr & 0x80 else 0)


def varied_host_screen(path):
    """The pty test's host screen: every cell differs from its neighbours in
    character and colour."""
    cells = bytearray()
    for row in range(ROWS):
        for col in range(COLUMNS):
            cells += bytes([0x21 + (row * 7 + col * 3) % 0x5D, 0x01 + (row + col * 5) % 0x7E])
    with open(path, "wb") as f:
        f.write(bytes(cells))


def pc_screens(build, host_file):
    """pcsim's screen at the first key wait and after each key of the
    session: rows of cells, and the cursor (row, column, visible)."""
    script = "{Snap}" + "".join(k + "{Snap}" for _, _, k in SESSION)
    command = [os.path.join(build, "pcsim"), "--keys", script]
    host = None
    if host_file:
        command += ["--screen", host_file]
        with open(host_file, "rb") as f:
            raw = f.read()
        host = [[(glyph(raw[(r * COLUMNS + c) * 2]), raw[(r * COLUMNS + c) * 2 + 1])
                 for c in range(COLUMNS)] for r in range(ROWS)]
    out = subprocess.run(command + ["calc", "/QX"], capture_output=True, text=True, check=True)
    screens = []
    for snap in json.loads(out.stdout)["snapshots"]:
        s = snap["screen"]
        rows = []
        for r in range(ROWS):
            attrs = bytes.fromhex(s["attr"][r])
            rows.append([cell_of(s["text"][r][c], attrs[c],
                                 host[r][c] if host else (" ", 0x07))
                         for c in range(COLUMNS)])
        cursor = snap["cursor"]  # 1-based
        screens.append((rows, (cursor["row"] - 1, cursor["col"] - 1, cursor["visible"])))
    return screens


# What the display sends for the cursor's style and colour, and the answers
# it asks for: DECSCUSR, OSC and DCS strings.
CURSOR_STYLE = re.compile(rb"\x1b\[\d* q|\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)|\x1bP[^\x1b]*\x1b\\")


def style_bytes(data):
    return sum(len(m.group(0)) for m in CURSOR_STYLE.finditer(bytes(data)))


def differences(model, rows, cursor):
    wrong = [(y, x) for y in range(ROWS) for x in range(COLUMNS)
             if tm.look(model.cells[y][x]) != tm.look(rows[y][x])]
    if cursor[2] and (model.y, model.x) != cursor[:2]:
        wrong.append(("cursor", (model.y, model.x), cursor[:2]))
    return wrong


def session(build, rusage, folder, host_file):
    """Each step's bytes and floor, and how many steps' screens differed from
    pcsim's."""
    screens = pc_screens(build, host_file)
    live = tm.Terminal(ROWS, COLUMNS)
    env = {"QUILLA_HOST_SCREEN": host_file} if host_file else None
    run = Pty(rusage, [os.path.join(build, "calc"), "/QX"], folder, env, live)
    run.wait_for(b"Quit.")
    run.quiet()
    renderer = floor_renderer.FloorRenderer(TERM, ROWS, COLUMNS)
    e = renderer.e
    floor = tm.Terminal(ROWS, COLUMNS)
    steps = []
    wrong_steps = []

    def check(name, rows, cursor):
        wrong = differences(live, rows, cursor)
        if wrong:
            wrong_steps.append((name, len(wrong), wrong[:4]))

    # The first frame: the terminal taken, the repeat proved, the screen drawn.
    rows, cursor = screens[0]
    deadline = time.perf_counter() + 5.0
    while differences(live, rows, cursor) and time.perf_counter() < deadline:
        run.pump(0.05)
    run.quiet()
    check("first frame", rows, cursor)
    start = e.s("smcup") + e.s("sgr0") + e.s("cup", 2, 0) + b" " + e.s("rep", ord(" "), 5)[1:] + \
        e.s("u7") + e.s("clear")
    floor.feed(start)
    state = floor_renderer.Pen(0, 0, False, tm.DEFAULT_PEN)
    data, state = renderer.frame(floor, state, rows, cursor, allow_rep=False)
    floor.feed(data)
    steps.append(("first frame", len(run.output), len(start) + len(data) + style_bytes(run.output)))
    for (name, typed, _), (rows, cursor) in zip(SESSION, screens[1:]):
        before = len(run.output)
        run.send(typed)
        # Until the screen is pcsim's (however busy the machine), then quiet.
        deadline = time.perf_counter() + 5.0
        while differences(live, rows, cursor) and time.perf_counter() < deadline:
            run.pump(0.05)
        run.quiet()
        sent = run.output[before:]
        check(name, rows, cursor)
        data, state = renderer.frame(floor, state, rows, cursor)
        floor.feed(data)
        steps.append((name, len(sent), len(data) + style_bytes(sent)))
        if os.environ.get("QUILLA_BENCH_SHOW"):
            print("%s\n  calc:  %r\n  floor: %r" % (name, bytes(sent), data), file=sys.stderr)
    before = len(run.output)
    run.send(b"\x1b")
    run.finish()
    sent = run.output[before:]
    end = renderer.pen_change(state.pen, tm.DEFAULT_PEN) + \
        (b"" if floor.visible else e.s("cnorm")) + e.s("rmcup")
    steps.append(("end", len(sent), len(end) + style_bytes(sent)))
    return steps, wrong_steps


def step_figures(steps):
    """Bytes and floor by the table's rows: the average over the steps of a
    name, the first of the moves, the whole session."""
    by_name = {}
    for name, sent, floor in steps:
        by_name.setdefault(name, []).append((sent, floor))
    figures = {}
    for name, values in by_name.items():
        figures[name] = (sum(v[0] for v in values) / len(values),
                         sum(v[1] for v in values) / len(values))
    keys = [s for s in steps if s[0] != "first frame"]
    figures["keys"] = (sum(s[1] for s in keys), sum(s[2] for s in keys))
    figures["run"] = (sum(s[1] for s in steps), sum(s[2] for s in steps))
    return figures


# --- Pasted keys and start-up --------------------------------------------------------


def paste_calc(build, rusage, folder, count):
    run = Pty(rusage, [os.path.join(build, "calc"), "/QX"], folder)
    run.wait_for(b"Quit.")
    run.quiet()
    pid = run.child_pid()
    before = proc_io(pid)
    sent_at = len(run.output)
    run.send(bytes((ord("1") + i % 9) for i in range(count)))
    run.quiet(0.1)
    after = proc_io(pid)
    bytes_out = len(run.output) - sent_at
    run.send(b"\x1b\x1b")
    costs = run.finish()
    costs["reads"] = after["syscr"] - before["syscr"]
    costs["frames"] = after["syscw"] - before["syscw"]
    costs["bytes"] = bytes_out
    return costs


def paste_pcsim(build, rusage, folder, count):
    keys = "".join(chr(ord("1") + i % 9) for i in range(count)) + "{Esc}"
    costs = os.path.join(folder, "costs")
    subprocess.run([rusage, costs, os.path.join(build, "pcsim"), "--keys", keys, "calc", "/QX"],
                   stdout=subprocess.DEVNULL, check=True)
    with open(costs) as f:
        return sum(int(v) for v in f.read().split()[1:3])


def start_up(build, rusage, folder, dialog):
    """One start of each: calc to its first frame and out again at once,
    dialog to its box and its end. Times are from the start of the process;
    calc's whole process leaves out the time this script took to answer its
    first frame with the keys."""
    calc = Pty(rusage, [os.path.join(build, "calc"), "/QX"], folder)
    first = calc.wait_for(b"Quit.")
    sent = time.monotonic_ns() // 1000
    os.write(calc.master, b"\x1b\x1b")
    c = calc.finish()
    c["first_frame_us"] = first - c["start_us"]
    c["wall_us"] = c["first_frame_us"] + (c["start_us"] + c["wall_us"] - sent)
    box = Pty(rusage, [dialog, "--infobox", "Quillamonder accessories", "5", "40"], folder)
    d = box.finish()
    d["first_frame_us"] = box.last_output_us - d["start_us"]
    return c, d


def median(values):
    return statistics.median(values)


ROWS_SHOWN = [("first frame", "the first frame (the terminal taken, the repeat proved)"),
              ("digit", "a digit key, the average of 13"), ("+", "+"), ("=", "="),
              ("memory", "M, the memory prompt"), ("memory +", "+ in the memory prompt"),
              ("decimals", "D, the decimals prompt"), ("decimals 3", "3 in the decimals prompt"),
              ("F5", "F5"), ("right", "the box one cell right (after the prompt)"),
              ("right again", "one cell right again"), ("left", "one cell left"),
              ("down", "one row down"), ("up", "one row up"), ("Enter", "Enter, the move ended"),
              ("clear", "C, cleared"), ("end", "Esc, the terminal given back"),
              ("keys", "the session's keys (all but the first frame)"),
              ("run", "the whole run, the first frame too")]


def main():
    args = sys.argv[1:]
    json_path = None
    if "--json" in args:
        i = args.index("--json")
        json_path = args[i + 1]
        del args[i:i + 2]
    build = args[0] if args else "build"
    rounds = int(args[1]) if len(args) > 1 else 30
    rusage = os.path.abspath(os.path.join(build, "bench", "exec_rusage"))
    build = os.path.abspath(build)
    dialog = shutil.which("dialog")
    report = {"frames": {}, "wrong": {}}
    status = 0
    with tempfile.TemporaryDirectory(prefix="quilla-bench-") as folder:
        host_file = os.path.join(folder, "host.screen")
        varied_host_screen(host_file)
        for host, label in [(None, "blank"), (host_file, "varied")]:
            steps, wrong = session(build, rusage, folder, host)
            report["frames"][label] = step_figures(steps)
            report["wrong"][label] = wrong
            if wrong:
                status = 1
                for name, count, first in wrong[:5]:
                    print("over a %s host, after %s: %d cells differ from pcsim's, the first %s" %
                          (label, name, count, first), file=sys.stderr)
        print("| step | blank host: bytes | floor | ratio | varied host: bytes | floor | ratio |")
        print("| --- | --- | --- | --- | --- | --- | --- |")
        for name, text in ROWS_SHOWN:
            cells = []
            for label in ["blank", "varied"]:
                sent, floor = report["frames"][label][name]
                cells.append("%.1f | %.1f | %.2f" % (sent, floor, sent / floor if floor else 0))
            print("| %s | %s |" % (text, " | ".join(cells)))

        per_key_calc = []
        per_key_pcsim = []
        pasted = []
        for _ in range(5):
            with_keys = paste_calc(build, rusage, folder, PASTED)
            without = paste_calc(build, rusage, folder, 0)
            per_key_calc.append((with_keys["cpu_us"] - without["cpu_us"]) / PASTED)
            pasted.append(with_keys)
            per_key_pcsim.append((paste_pcsim(build, rusage, folder, PASTED) -
                                  paste_pcsim(build, rusage, folder, 0)) / PASTED)
        calc_key = median(per_key_calc)
        pcsim_key = median(per_key_pcsim)
        report["paste"] = {"calc_us": calc_key, "pcsim_us": pcsim_key,
                           "frames_reads": [[p["frames"], p["reads"]] for p in pasted],
                           "bytes": [p["bytes"] for p in pasted]}
        print()
        print("| 10^4 pasted keys | calc | pcsim | ratio |")
        print("| --- | --- | --- | --- |")
        print("| CPU a key (us) | %.2f | %.2f | %.2f |" % (calc_key, pcsim_key,
                                                          calc_key / pcsim_key))
        print("| frames / reads of the terminal | %s | | |" %
              ", ".join("%d / %d" % (p["frames"], p["reads"]) for p in pasted))
        print("| bytes sent | %s | | |" % ", ".join(str(p["bytes"]) for p in pasted))

        if dialog is None:
            print("\n(dialog is not installed: no start-up comparison)")
        else:
            calcs = []
            dialogs = []
            for _ in range(rounds):
                c, d = start_up(build, rusage, folder, dialog)
                calcs.append(c)
                dialogs.append(d)
            print()
            print("| start-up, %d pairs: medians, and the median of each pair's ratio "
                  "| calc /QX | dialog --infobox | ratio |" % rounds)
            print("| --- | --- | --- | --- |")
            report["start_up"] = {"rounds": rounds}
            for key, label, scale in [("first_frame_us", "to the first frame (ms)", 1000.0),
                                      ("wall_us", "whole process (ms)", 1000.0),
                                      ("cpu_us", "CPU (ms)", 1000.0),
                                      ("maxrss_kb", "peak memory (MB)", 1024.0)]:
                c = median([x[key] for x in calcs]) / scale
                d = median([x[key] for x in dialogs]) / scale
                ratio = median([x[key] / y[key] for x, y in zip(calcs, dialogs) if y[key] > 0])
                report["start_up"][key] = [c, d, ratio]
                print("| %s | %.2f | %.2f | %.2f |" % (label, c, d, ratio))
    if json_path:
        with open(json_path, "w") as f:
            json.dump(report, f, indent=1)
    return status


if __name__ == "__main__":
    sys.exit(main())
