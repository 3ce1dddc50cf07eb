#!/usr/bin/env python3
"""pcsim --cast, played through a terminal emulator, against pcsim's screens.

pcsim runs a session of the calculator and one of the order program with a
{Snap} before every key and writes the run's asciicast. The cast's events
are fed one by one to the terminal emulator of the pty test (pyte with what
it lacks of xterm's sequences), and the screen it shows must be, cell for
cell (glyph, colours, attributes, the cursor), each snapshot in turn and
then the final screen; the times must run forward in machine time and end
with the run.

    cast_frames_test.py PCSIM

Exit code 0 when every screen matched, 1 on a mismatch, 77 when pyte is
missing (the test is skipped).
"""

import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
try:
    import pyte  # noqa: F401  (the pty test's module needs it)
except ImportError:
    print("cast_frames_test: python3-pyte is not installed", file=sys.stderr)
    sys.exit(77)
import pty_frames_test as frames  # noqa: E402

COLOURS = 16  # xterm-256color: the PC's sixteen colours are its first sixteen


def expected(screen, row, col):
    glyph = screen["text"][row][col]
    attr = int(screen["attr"][row][2 * col:2 * col + 2], 16)
    cell = frames.expected_cell(0x20, attr, COLOURS)
    cell.data = glyph
    return cell


def differences(pc, term_screen):
    wrong = []
    for row in range(frames.ROWS):
        line = term_screen.buffer[row]
        for col in range(frames.COLUMNS):
            want = expected(pc["screen"], row, col)
            if not frames.same(want, line[col]):
                wrong.append((row, col, want, line[col]))
    cursor = pc["cursor"]
    shown = frames.pyte_modes.DECTCEM in term_screen.mode
    if cursor["visible"] != shown:
        wrong.append(("cursor shown", cursor["visible"], shown))
    elif shown and (term_screen.cursor.x, term_screen.cursor.y) != (cursor["col"] - 1,
                                                                    cursor["row"] - 1):
        wrong.append(("cursor", cursor, (term_screen.cursor.x, term_screen.cursor.y)))
    return wrong


def check(pcsim, label, keys, program_args, folder):
    cast_path = os.path.join(folder, label + ".cast")
    run = subprocess.run([pcsim, "--keys", keys, "--cast", cast_path] + program_args,
                         capture_output=True, text=True)
    if run.returncode != 0:
        print("%s: pcsim ended with %d: %s" % (label, run.returncode, run.stderr))
        return 1
    report = json.loads(run.stdout)
    wanted = [{"screen": s["screen"], "cursor": s["cursor"]} for s in report["snapshots"]]
    wanted.append({"screen": report["screen"], "cursor": report["cursor"]})
    with open(cast_path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    header = json.loads(lines[0])
    if (header.get("version"), header.get("width"), header.get("height"),
            header.get("env", {}).get("TERM")) != (2, 80, 25, "xterm-256color"):
        print("%s: header %s" % (label, header))
        return 1
    events = [json.loads(line) for line in lines[1:]]
    stream = frames.Stream()
    screen = frames.Screen(frames.COLUMNS, frames.ROWS)
    stream.attach(screen)
    times = [e[0] for e in events]
    if times != sorted(times) or abs(times[-1] * 1000 - report["elapsed_ms"]) > 0.001:
        print("%s: event times %s, the run took %s ms" % (label, times[:8], report["elapsed_ms"]))
        return 1
    # Each wanted screen is shown after some event, in order; the last event
    # gives the terminal back, and the final screen is shown before it.
    matched = 0
    first_wrong = None
    for number, (at, kind, data) in enumerate(events[:-1]):
        if kind != "o":
            print("%s: event %d is %r, not output" % (label, number, kind))
            return 1
        stream.feed(data.encode("utf-8"))
        while matched < len(wanted):
            wrong = differences(wanted[matched], screen)
            if wrong:
                first_wrong = (matched, number, len(wrong), wrong[:3])
                break
            matched += 1
    if matched < len(wanted):
        print("%s: screen %d of %d never shown; at event %s, %s cells differ, the first: %s" %
              ((label, matched, len(wanted)) + first_wrong[1:]))
        return 1
    print("%s: %d events, %d screens matched" % (label, len(events), matched))
    return 0


def main():
    pcsim = os.path.abspath(sys.argv[1])
    calc_keys = ["1", "2", "+", "3", "4", "{Enter}", "M", "+", "C", "7", "/", "8", "=", "D",
                 "4", "M", "R", "{F5}", "{Up}", "{Left}", "{Left}", "{Enter}", "{F1}", "x",
                 "{Esc}"]
    calc_script = "".join("{Snap}{Wait:40}" + key for key in calc_keys)
    status = 0
    with tempfile.TemporaryDirectory(prefix="quilla-cast-") as folder:
        host = os.path.join(folder, "host.screen")
        frames.varied_host_screen(host)
        status |= check(pcsim, "calc", calc_script, ["calc", "/QX"], folder)
        status |= check(pcsim, "calc-over-a-varied-screen", calc_script,
                        ["--screen", host, "--cursor", "1,25", "calc", "/QX"], folder)
        status |= check(pcsim, "orderform", "{Wait:3000}{Snap}x", ["orderform"], folder)
    return status


if __name__ == "__main__":
    sys.exit(main())
