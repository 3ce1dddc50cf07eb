#!/usr/bin/env python3
"""The calculator end to end in a pseudo-terminal of 80 x 25, as a person's
terminal would see it (TERM=xterm-256color, LANG=C.UTF-8), in one run:

* the bytes each frame sends for the keys of bench/term_bench's
  BM_CalcFrames (the first frame, twelve digits, F5 and a move each way),
  typed one at a time, against the floors term_bench computes for them;
* 10^4 digits pasted at once: calc's CPU a key beyond a run without them,
  against pcsim's for the same keys, and the frames drawn against the
  reads of the terminal;
* start-up, paired with `dialog --infobox` in the same pty: the time to the
  first frame, the whole process, and the peak memory.

    python3 bench/term_pty_bench.py [BUILD_DIR] [ROUNDS]

BUILD_DIR is build/ by default (it needs calc, pcsim, bench/term_bench and
bench/exec_rusage); ROUNDS (30) is how many pairs of start-ups are timed.
Medians are shown. To end the calculator at once after its first frame the
script types Esc twice: a lone Esc waits 50 ms to be told from the start
of a key's escape sequence, which is not the program's start-up.
"""

import fcntl
import json
import os
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

COLUMNS, ROWS = 80, 25
PASTED = 10_000


class Pty:
    """A program on a pseudo-terminal of its own, through exec_rusage."""

    def __init__(self, rusage, argv, folder, env_extra=None):
        self.master, slave = os.openpty()
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        self.costs = os.path.join(folder, "costs")
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": folder,
               "TERM": "xterm-256color", "LANG": "C.UTF-8", "QUILLA_HOST_SCREEN": "blank"}
        env.update(env_extra or {})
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


def floors(build):
    out = subprocess.run([os.path.join(build, "bench", "term_bench"),
                          "--benchmark_filter=BM_CalcFrames", "--benchmark_format=json",
                          "--benchmark_min_time=0.2"],
                         capture_output=True, text=True, check=True)
    return json.loads(out.stdout)["benchmarks"][0]


DIGITS = "123456789123"
MOVES = [("f5", b"\x1b[15~"), ("right", b"\x1b[C"), ("left", b"\x1b[D"), ("down", b"\x1b[B"),
         ("up", b"\x1b[A")]


def frames_in_pty(build, rusage, folder):
    """Bytes for each action, the keys typed one at a time."""
    run = Pty(rusage, [os.path.join(build, "calc"), "/QX"], folder)
    run.wait_for(b"Quit.")
    run.quiet()
    sizes = {"first_frame": len(run.output)}
    digit_bytes = []
    for digit in DIGITS:
        before = len(run.output)
        run.send(digit.encode())
        run.quiet()
        digit_bytes.append(len(run.output) - before)
    sizes["digit"] = sum(digit_bytes) / len(digit_bytes)
    sizes["second_digit"] = digit_bytes[1]
    for name, key in MOVES:
        before = len(run.output)
        run.send(key)
        run.quiet()
        sizes[name] = len(run.output) - before
    run.send(b"\r\x1b\x1b")
    run.finish()
    return sizes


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


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 30
    rusage = os.path.abspath(os.path.join(build, "bench", "exec_rusage"))
    build = os.path.abspath(build)
    dialog = shutil.which("dialog")
    with tempfile.TemporaryDirectory(prefix="quilla-bench-") as folder:
        floor = floors(build)
        sizes = frames_in_pty(build, rusage, folder)
        print("| action | bytes in the pty | term_bench's bytes | floor | ratio |")
        print("| --- | --- | --- | --- | --- |")
        for name in ["first_frame", "digit", "second_digit", "f5", "right", "left", "down", "up"]:
            f = floor[name + "_floor"]
            print("| %s | %.1f | %.1f | %.1f | %.2f |" %
                  (name, sizes[name], floor[name + "_bytes"], f, sizes[name] / f))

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
            return 0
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
        for key, label, scale in [("first_frame_us", "to the first frame (ms)", 1000.0),
                                  ("wall_us", "whole process (ms)", 1000.0),
                                  ("cpu_us", "CPU (ms)", 1000.0),
                                  ("maxrss_kb", "peak memory (MB)", 1024.0)]:
            c = median([x[key] for x in calcs]) / scale
            d = median([x[key] for x in dialogs]) / scale
            ratio = median([x[key] / y[key] for x, y in zip(calcs, dialogs) if y[key] > 0])
            print("| %s | %.2f | %.2f | %.2f |" % (label, c, d, ratio))
    return 0


if __name__ == "__main__":
    sys.exit(main())
