#!/usr/bin/env python3
"""QPOP's hot key pressed for real: DOSBox in a window under Xvfb, xdotool.

DOSBox (machine vgaonly, which draws text in 9-dot cells as a VGA does, and
no scaler: 720 x 400 pixels) runs QPOP and then POPHOST.COM, which shows a
varied screen and waits for keys through the BIOS. xdotool presses Alt+/
into the window: the keyboard interrupt must see it, with Alt in the BIOS's
shift state, and pop the calculator up. The window's screenshot at each
step (the host, the calculator as it comes up, after some keys, after Esc)
must be pcsim --png's picture of the same screen pixel for pixel, drawn
with DOSBox's own VGA font (POPHOST FONT) and each pixel taken to the
nearest of the 16 text colours (DOSBox's DAC has 6 bits); the cursor's cell,
which DOSBox blinks, is not compared. After Esc the host must get only its
own key (q), and QPOP's record must say that the hot key came through the
keyboard interrupt, not the keyboard buffer.

    dosbox_window_test.py PCSIM DOS_FOLDER

Exit code 0 when every screenshot matched, 1 otherwise, 77 when Xvfb, xwd,
xdotool, xdpyinfo or DOSBox is missing (the test is skipped), except with
CI=true, where that is a failure.
"""

import gzip
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

COLUMNS, ROWS = 80, 25
CELL_W, CELL_H = 9, 16
HOST_CURSOR = (10, 6)  # 0-based
CALC_CURSOR = (44, 6)  # the calculator's display, at its home place
STOP_KEY = 0x1071  # q


def fail_or_skip(message):
    print("dosbox_window_test: " + message, file=sys.stderr)
    return 1 if os.environ.get("CI") == "true" else 77


def varied_cells():
    """Every character, in attributes without the blink bit (DOSBox blinks)."""
    cells = bytearray()
    for i in range(ROWS * COLUMNS):
        cells += bytes([i % 256, (i * 7 + i // 256) % 128])
    return bytes(cells)


def scenario_file(cells):
    """POPHOST's scenario (testing/pop_host_files.h): mode 3, 25 rows, the
    BIOS wait, no keys typed for it, q ends the wait."""
    head = bytearray(22)
    head[0:4] = b"PHS1"
    head[4], head[5], head[6], head[7] = 3, ROWS, 0, 0
    head[8], head[9], head[10], head[11] = HOST_CURSOR[0], HOST_CURSOR[1], 4, 9
    struct.pack_into("<HHH", head, 14, STOP_KEY, 0, len(cells))
    return bytes(head) + cells


def result_fields(path):
    """What POPHOST's result says of the keys and of QPOP's record."""
    with open(path, "rb") as f:
        d = f.read()
    if d[:4] != b"PHR1" or len(d) < 50:
        return None
    key_count, = struct.unpack_from("<H", d, 14)
    pop_ups, beeps, pressed, taken = struct.unpack_from("<HHHH", d, 28)
    keys = list(struct.unpack_from("<%dH" % key_count, d, 50))
    return {"keys": keys, "pop_ups": pop_ups, "pressed": pressed, "taken": taken}


# --- Pictures ------------------------------------------------------------------------


def read_png(path):
    """An 8-bit palette PNG as pcsim writes it: rows of RGB triples."""
    with open(path, "rb") as f:
        d = f.read()
    pos, idat, palette = 8, b"", []
    while pos < len(d):
        n, = struct.unpack(">I", d[pos:pos + 4])
        kind, body = d[pos + 4:pos + 8], d[pos + 8:pos + 8 + n]
        pos += 12 + n
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
    assert depth == 8 and colour == 3, "pcsim's pictures have a palette"
    raw, rows, prev, i = zlib.decompress(idat), [], bytes(width), 0
    for _ in range(height):
        kind, line = raw[i], bytearray(raw[i + 1:i + 1 + width])
        i += 1 + width
        for x in range(width):
            a = line[x - 1] if x else 0
            b, c = prev[x], prev[x - 1] if x else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([palette[v] for v in line])
        prev = bytes(line)
    return rows


def window_shot(window):
    """The window's pixels as xwd gives them."""
    return subprocess.run(["xwd", "-silent", "-id", window], capture_output=True,
                          check=True).stdout


class Colours:
    """Each pixel as the index of the nearest of the 16 text colours."""

    def __init__(self, palette):
        self.palette = palette
        self.known = {}

    def index(self, rgb):
        if rgb not in self.known:
            self.known[rgb] = min(range(len(self.palette)), key=lambda i: sum(
                abs(a - b) for a, b in zip(rgb, self.palette[i])))
        return self.known[rgb]

    def of_rows(self, rows):
        return [bytes(self.index(p) for p in row) for row in rows]

    def of_shot(self, d):
        header = struct.unpack(">25I", d[:100])
        size, width, height, bpp, line = header[0], header[4], header[5], header[11], header[12]
        masks = header[14:17]
        shifts = [(m & -m).bit_length() - 1 for m in masks]
        form = "<%dI" % width if header[7] == 0 else ">%dI" % width
        start = size + header[19] * 12
        assert bpp == 32, "a 24-bit Xvfb screen keeps a pixel in 32 bits"
        indices, by_value = [], {}
        for y in range(height):
            row = bytearray()
            for v in struct.unpack_from(form, d, start + y * line):
                if v not in by_value:
                    by_value[v] = self.index(tuple((v & m) >> s for m, s in zip(masks, shifts)))
                row.append(by_value[v])
            indices.append(bytes(row))
        return indices


def differing_cells(reference, shot, masked):
    """The cells whose pixels differ, but the masked one (the cursor's)."""
    if len(shot) != len(reference) or len(shot[0]) != len(reference[0]):
        return ["the window is %dx%d, not %dx%d" % (len(shot[0]), len(shot),
                                                     len(reference[0]), len(reference))]
    wrong = []
    for row in range(ROWS):
        for col in range(COLUMNS):
            if (col, row) == masked:
                continue
            left = col * CELL_W
            if any(reference[y][left:left + CELL_W] != shot[y][left:left + CELL_W]
                   for y in range(row * CELL_H, (row + 1) * CELL_H)):
                wrong.append((col, row))
    return wrong


def stable_shot(window, quiet=0.2, limit=10.0):
    last = window_shot(window)
    end = time.time() + limit
    while time.time() < end:
        time.sleep(quiet)
        now = window_shot(window)
        if now == last:
            return now
        last = now
    return last


def shot_like(window, reference, colours, masked, limit=15.0):
    """The first stable screenshot that matches, or the last one taken, and
    the cells in which it differs."""
    end = time.time() + limit
    while True:
        shot = colours.of_shot(stable_shot(window))
        wrong = differing_cells(reference, shot, masked)
        if not wrong or time.time() > end:
            return shot, wrong
        time.sleep(0.2)


def with_cell_changed(picture, cell):
    """The picture with every pixel of one cell in another colour."""
    col, row = cell
    changed = list(picture)
    for y in range(row * CELL_H, (row + 1) * CELL_H):
        line = bytearray(changed[y])
        for x in range(col * CELL_W, (col + 1) * CELL_W):
            line[x] = (line[x] + 1) % 16
        changed[y] = bytes(line)
    return changed


# --- The run -------------------------------------------------------------------------


# -noreset: an X server resets itself when its last client goes, and while
# it does a new client cannot connect; xdpyinfo's look and SDL's own first
# look each end a connection, so on a busy machine DOSBox's next one came
# during a reset and DOSBox ended ("Couldn't open X11 display", 13 starts
# of 30 on two busy cores, none with -noreset).
XVFB_OPTIONS = ["-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"]


def start_xvfb(log, display=None):
    """Xvfb on `display`, or on the first free one it finds: (process, number)."""
    if display is not None:
        xvfb = subprocess.Popen(["Xvfb", ":%d" % display] + XVFB_OPTIONS,
                                stdout=log, stderr=subprocess.STDOUT)
        socket = "/tmp/.X11-unix/X%d" % display
        up = wait_for(lambda: os.path.exists(socket) or xvfb.poll() is not None, 10)
        return xvfb, str(display) if up and xvfb.poll() is None else ""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end)] + XVFB_OPTIONS,
                            pass_fds=(write_end,), stdout=log, stderr=subprocess.STDOUT)
    os.close(write_end)
    told = b""
    while not told.endswith(b"\n"):  # the number and its newline come apart
        chunk = os.read(read_end, 32)
        if not chunk:
            break
        told += chunk
    os.close(read_end)
    return xvfb, told.decode().strip()


def wait_for(predicate, limit):
    end = time.time() + limit
    while time.time() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.1)
    return None


def start_dosbox(folder, drive, conf, tries=3):
    """Xvfb, and DOSBox in a window on it with POPHOST waiting: (xvfb,
    dosbox, window), or None with what went wrong told. Xvfb names the
    first display it can take; where DOSBox cannot open that one (a server
    of another mount namespace can hold its abstract socket), Xvfb starts
    again on a display of a number chosen at random."""
    for attempt in range(tries):
        log = open(os.path.join(folder, "xvfb.log"), "wb")
        xvfb, number = start_xvfb(log, None if attempt == 0 else
                                  random.randrange(400, 900))
        if not number:
            xvfb.kill()
            xvfb.wait()
            continue
        os.environ["DISPLAY"] = ":" + number  # for xdotool and xwd too
        reachable = wait_for(lambda: subprocess.run(
            ["xdpyinfo"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0, 5)
        dosbox = None
        if reachable:
            env = dict(os.environ, HOME=folder, SDL_AUDIODRIVER="dummy")
            env.pop("SDL_VIDEODRIVER", None)
            with open(os.path.join(folder, "dosbox.log"), "wb") as out:
                dosbox = subprocess.Popen(
                    ["dosbox", "-conf", conf, "-c", "mount c \"%s\"" % drive, "-c", "c:",
                     "-c", "RUN.BAT", "-exit"], env=env, stdout=out, stderr=subprocess.STDOUT)
            ready = wait_for(lambda: os.path.exists(os.path.join(drive, "READY.TXT")) or
                             dosbox.poll() is not None, 30)
            found = subprocess.run(["xdotool", "search", "--name", "DOSBox"],
                                   capture_output=True, text=True).stdout.split()
            if ready and dosbox.poll() is None and found:
                return xvfb, dosbox, found[0]
        print("dosbox_window_test: try %d: Xvfb on :%s %s, DOSBox %s" % (
            attempt + 1, number, "reachable" if reachable else "not reachable",
            "did not start" if dosbox is None else "ended" if dosbox.poll() is not None
            else "without its window or POPHOST"))
        for name in ["dosbox.log", "xvfb.log"]:
            if os.path.exists(os.path.join(folder, name)):
                with open(os.path.join(folder, name), "rb") as f:
                    print("%s:\n%s" % (name, f.read().decode(errors="replace")[-1000:]))
        if dosbox is not None and dosbox.poll() is None:
            dosbox.kill()
            dosbox.wait()
        xvfb.terminate()
        xvfb.wait()
        if os.path.exists(os.path.join(drive, "READY.TXT")):
            return None  # DOSBox got so far: not the display's fault
    return None


def main():
    pcsim, dos_folder = (os.path.abspath(p) for p in sys.argv[1:3])
    for tool in ["Xvfb", "xwd", "xdotool", "xdpyinfo", "dosbox"]:
        if shutil.which(tool) is None:
            return fail_or_skip("%s is not installed" % tool)
    failures = 0
    with tempfile.TemporaryDirectory(prefix="quilla-qpop-window-") as folder:
        drive = os.path.join(folder, "c")
        os.mkdir(drive)
        for exe in ["QPOP.COM", "POPHOST.COM"]:
            shutil.copy(os.path.join(dos_folder, exe), drive)
        cells = varied_cells()
        with open(os.path.join(drive, "W.PHS"), "wb") as f:
            f.write(scenario_file(cells))
        with open(os.path.join(drive, "RUN.BAT"), "wb") as f:
            f.write(b"@echo off\r\nPOPHOST FONT FONT.BIN\r\nQPOP > INSTALL.TXT\r\n"
                    b"POPHOST W.PHS W.PHR\r\nQPOP /U > REMOVE.TXT\r\nexit\r\n")
        conf = os.path.join(folder, "dosbox.conf")
        with open(conf, "w") as f:
            f.write("[sdl]\nfullscreen=false\nautolock=false\noutput=surface\n"
                    "[render]\nscaler=none\naspect=false\nframeskip=0\n"
                    "[dosbox]\nmachine=vgaonly\nmemsize=16\n[cpu]\ncore=auto\ncycles=max\n"
                    "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n")
        started = start_dosbox(folder, drive, conf)
        if started is None:
            return 1
        xvfb, dosbox, window = started
        try:
            # pcsim's pictures, in DOSBox's own font.
            fonts = os.path.join(folder, "fonts")
            os.mkdir(fonts)
            with open(os.path.join(drive, "FONT.BIN"), "rb") as f:
                psf = bytes([0x36, 0x04, 0, 16]) + f.read()
            for name in ["Uni2-VGA16.psf.gz", "FullGreek-VGA16.psf.gz"]:
                with gzip.open(os.path.join(fonts, name), "wb") as f:
                    f.write(psf)
            screen = os.path.join(folder, "host.screen")
            with open(screen, "wb") as f:
                f.write(cells)

            def picture(name, args):
                png = os.path.join(folder, name + ".png")
                subprocess.run([pcsim, "--mouse", "--screen", screen, "--cursor",
                                "%d,%d" % (HOST_CURSOR[0] + 1, HOST_CURSOR[1] + 1),
                                "--cursor-shape", "4,9", "--png", png] + args,
                               env=dict(os.environ, QA_CONSOLE_FONTS=fonts), check=True,
                               capture_output=True)
                return read_png(png)

            host_rgb = picture("host", ["calc"])  # without its switch: the host's screen
            colours = Colours(sorted({p for r in host_rgb for p in r}))
            host = colours.of_rows(host_rgb)
            steps = [
                ("the host", [], host, HOST_CURSOR),
                ("the calculator at Alt+/", ["alt+slash"],
                 colours.of_rows(picture("up", ["calc", "/QX"])), CALC_CURSOR),
                ("after 12*3=", ["1", "2", "KP_Multiply", "3", "equal"],
                 colours.of_rows(picture("keys", ["--keys", "12*3=", "calc", "/QX"])),
                 CALC_CURSOR),
                ("after Esc", ["Escape"], host, HOST_CURSOR),
            ]
            for label, keys, reference, cursor in steps:
                for key in keys:
                    subprocess.run(["xdotool", "key", "--window", window, key],
                                   stderr=subprocess.DEVNULL)
                    time.sleep(0.05)
                shot, wrong = shot_like(window, reference, colours, cursor)
                print("%s: %d cells differ %s" % (label, len(wrong), wrong[:8]))
                failures += 1 if wrong else 0
                if label == "after 12*3=":
                    # The comparison sees a single cell that differs.
                    seen = differing_cells(with_cell_changed(reference, (40, 6)), shot, cursor)
                    if seen != [(40, 6)]:
                        print("dosbox_window_test: one changed cell was seen as %s" % seen[:8])
                        failures += 1
            subprocess.run(["xdotool", "key", "--window", window, "q"],
                           stderr=subprocess.DEVNULL)
            dosbox.wait(timeout=30)
        except subprocess.TimeoutExpired:
            print("dosbox_window_test: DOSBox did not end")
            failures += 1
        finally:
            if dosbox.poll() is None:
                dosbox.kill()
                dosbox.wait()
            xvfb.terminate()
            xvfb.wait()
        got = result_fields(os.path.join(drive, "W.PHR"))
        if got is None:
            print("dosbox_window_test: no result from POPHOST")
            return 1
        print("host's keys %s; QPOP: %d pop-up, hot key pressed %d times, taken from the "
              "buffer %d times" % (["%04X" % k for k in got["keys"]], got["pop_ups"],
                                   got["pressed"], got["taken"]))
        if got["keys"] != [STOP_KEY]:
            print("dosbox_window_test: the host got keys of the calculator's")
            failures += 1
        if (got["pop_ups"], got["pressed"], got["taken"]) != (1, 1, 0):
            print("dosbox_window_test: the hot key did not come through the keyboard interrupt")
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
