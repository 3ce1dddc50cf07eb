#!/usr/bin/env python3
"""Runs the benchmarks and writes their figures into the documents, so that
no figure there is typed: the tables of docs/performance.md between the
marks `<!-- figures: NAME -->` and `<!-- end of figures -->`, and the row of
docs/reliability.md on pcsim's memory.

    python3 bench/write_performance.py [BUILD_DIR]      (build/ by default)

It needs the default build's programs and benchmarks, Debian's `dialog`
(the start-up is compared with it) and valgrind. What it runs, each as the
documents name it: bench/pcsim_start.sh three times as it is and three
times with a plain fork and exec; bench/pcsim_memory.sh for a million keys
and for the largest key script pcsim takes; bench/term_pty_bench.py (30
pairs of start-ups); build/bench/term_bench. A run takes about half a
minute; the machine should be as quiet as it can be.
"""

import datetime
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PERFORMANCE = os.path.join(ROOT, "docs", "performance.md")
RELIABILITY = os.path.join(ROOT, "docs", "reliability.md")
LARGEST_SCRIPT = 8 * 1024 * 1024  # the key script's limit, in keys of a byte each
MOVE_TARGET, SESSION_TARGET = 1.3, 1.2


def run(command, **kwargs):
    print("write_performance: " + " ".join(command), file=sys.stderr)
    return subprocess.run(command, cwd=ROOT, check=True, capture_output=True, text=True,
                          **kwargs).stdout


def number(pattern, text):
    m = re.search(pattern, text)
    if m is None:
        sys.exit("write_performance: no %r in:\n%s" % (pattern, text))
    return float(m.group(1))


def spread(values, fmt):
    lo, hi = min(values), max(values)
    return fmt % lo if fmt % lo == fmt % hi else (fmt + " to " + fmt) % (lo, hi)


def reached(ok):
    return "reached" if ok else "**not reached**"


# --- The runs ---------------------------------------------------------------------


def start_figures(build):
    figures = {}
    for label, extra in [("spawn", []), ("fork", ["--fork"])]:
        one, trivial, ratio, rate, many = [], [], [], [], []
        for _ in range(3):
            out = run(["bash", "bench/pcsim_start.sh", build] + extra)
            one.append(number(r"one key: pcsim ([\d.]+) ms", out))
            trivial.append(number(r"trivial C\+\+ program ([\d.]+) ms", out))
            ratio.append(number(r": ([\d.]+) x \(target", out))
            rate.append(number(r"keys/ms: ([\d.]+) %", out))
            many.append(number(r"10\^4 keys: ([\d.]+) ms", out))
        figures[label] = {"one": one, "trivial": trivial, "ratio": ratio, "rate": rate,
                          "many": many}
    # What pcsim itself does for one key, in instructions: the same on any
    # machine, whatever else it does.
    with tempfile.TemporaryDirectory(prefix="quilla-callgrind-") as folder:
        err = subprocess.run(["valgrind", "--tool=callgrind",
                              "--callgrind-out-file=" + os.path.join(folder, "out"),
                              os.path.join(build, "pcsim"), "--keys", "1", "calc", "/QX"],
                             cwd=ROOT, check=True, capture_output=True, text=True).stderr
    figures["instructions"] = number(r"Collected : (\d+)", err)
    return figures


def memory_figures(build):
    figures = {}
    for keys in [1_000_000, LARGEST_SCRIPT]:
        out = run(["bash", "bench/pcsim_memory.sh", str(keys), build])
        figures[keys] = {"one_mb": number(r"1 key: ([\d.]+) MB", out),
                         "many_mb": number(r"keys: ([\d.]+) MB in", out),
                         "seconds": number(r"MB in ([\d.]+) s", out),
                         "per_key": number(r"; ([\d.]+) bytes a key", out)}
    return figures


def pty_figures(build, folder):
    path = os.path.join(folder, "pty.json")
    run([sys.executable, "bench/term_pty_bench.py", build, "30", "--json", path])
    with open(path) as f:
        return json.load(f)


def term_bench_figures(build):
    out = run([os.path.join(build, "bench", "term_bench"), "--benchmark_format=json",
               "--benchmark_filter=BM_CalcFrames|BM_FirstFrame|BM_PresentMove|BM_PastedKeys"])
    return {re.sub(r"/iterations:\d+$", "", b["name"]): b for b in json.loads(out)["benchmarks"]}


# --- The tables -------------------------------------------------------------------


def when_block(cores):
    today = datetime.date.today()
    load = os.getloadavg()[0]
    return ("These figures were written by `python3 bench/write_performance.py` on %s "
            "on a machine with %d cores (load average %.1f when it started); each ratio "
            "comes from one run of both sides." % (today.strftime("%-d %B %Y"), cores, load))


def start_block(s):
    spawn, fork = s["spawn"], s["fork"]
    rows = [
        ("one key (`--keys 1 calc /QX`): pcsim's whole process against a trivial C++ "
         "program's (`bench/trivial_program.cc`), posix_spawn, one processor",
         "%s ms against %s ms: %s x" % (spread(spawn["one"], "%.2f"),
                                         spread(spawn["trivial"], "%.2f"),
                                         spread(spawn["ratio"], "%.2f")),
         "at most 2 x", max(spawn["ratio"]) <= 2),
        ("the same started with fork and exec, wherever the scheduler puts it",
         "%s ms against %s ms: %s x" % (spread(fork["one"], "%.2f"),
                                         spread(fork["trivial"], "%.2f"),
                                         spread(fork["ratio"], "%.2f")),
         "at most 2 x", max(fork["ratio"]) <= 2),
        ("10^4 keys (`1+1=` 2,500 times): the gross rate (keys over the whole process's "
         "time) against the net rate (the keys after the first over the time they add), "
         "posix_spawn, one processor", "%s %%" % spread(spawn["rate"], "%.1f"),
         "at least 80 %", min(spawn["rate"]) >= 80),
        ("the same started with fork and exec, wherever the scheduler puts it",
         "%s %%" % spread(fork["rate"], "%.1f"), "at least 80 %", min(fork["rate"]) >= 80),
    ]
    notes = [
        ("the 10^4 keys' whole process: posix_spawn on one processor / fork and exec",
         "%s ms / %s ms" % (spread(spawn["many"], "%.2f"), spread(fork["many"], "%.2f"))),
        ("pcsim's own work for one key, from exec to exit (`valgrind --tool=callgrind`)",
         "%s instructions" % format(int(s["instructions"]), ",")),
    ]
    out = ["| what (three runs of `bash bench/pcsim_start.sh`, and of it with `--fork`) "
           "| figure | to reach | |", "| --- | --- | --- | --- |"]
    out += ["| %s | %s | %s | %s |" % (a, b, c, reached(d)) for a, b, c, d in rows]
    out += ["| %s | %s | | |" % note for note in notes]
    return "\n".join(out)


def memory_block(m):
    million, largest = m[1_000_000], m[LARGEST_SCRIPT]
    return "\n".join([
        "| keys (`bash bench/pcsim_memory.sh N`) | one key | N keys | a key | time |",
        "| --- | --- | --- | --- | --- |",
        "| 10^6 random calculator keys | %.1f MB | %.1f MB | %.1f bytes | %.2f s |" % (
            million["one_mb"], million["many_mb"], million["per_key"], million["seconds"]),
        "| the largest key script pcsim takes (8 MiB, 8,388,608 keys) | %.1f MB | %.1f MB | "
        "%.1f bytes | %.2f s |" % (largest["one_mb"], largest["many_mb"], largest["per_key"],
                                   largest["seconds"]),
    ])


STEPS = [("first frame", "the first frame: the terminal taken, the repeat proved, the box"),
         ("digit", "a digit, the average of 13 (the number grows to 12 digits)"),
         ("+", "`+`"), ("=", "`=`"), ("memory", "`M`, the memory prompt"),
         ("memory +", "`+` in it"), ("decimals", "`D`, the decimals prompt"),
         ("decimals 3", "`3` in it"), ("F5", "F5"),
         ("right", "the box one cell right (the first move)"),
         ("right again", "one cell right again"), ("left", "one cell left"),
         ("down", "one row down"), ("up", "one row up"), ("Enter", "Enter: the move ends"),
         ("clear", "`C`"), ("end", "Esc: the terminal given back"),
         ("keys", "**the session's keys** (every step but the first frame)"),
         ("run", "the whole run, the first frame too")]
MOVES = {"right", "right again", "left", "down", "up"}


def bytes_block(p):
    out = ["| step (typed one at a time) | blank host: bytes | floor | ratio "
           "| varied host: bytes | floor | ratio | to reach |",
           "| --- | --- | --- | --- | --- | --- | --- | --- |"]
    for name, text in STEPS:
        cells = []
        worst = 0
        for host in ["blank", "varied"]:
            sent, floor = p["frames"][host][name]
            ratio = sent / floor if floor else 0
            worst = max(worst, ratio)
            cells.append("%s | %s | %.2f" % (format(round(sent, 1), ",g"),
                                             format(round(floor, 1), ",g"), ratio))
        target = ""
        if name in MOVES:
            target = "at most %.1f: %s" % (MOVE_TARGET, reached(worst <= MOVE_TARGET))
        elif name == "keys":
            target = "at most %.1f: %s" % (SESSION_TARGET, reached(worst <= SESSION_TARGET))
        out.append("| %s | %s | %s |" % (text, " | ".join(cells), target))
    wrong = sum(len(v) for v in p["wrong"].values())
    out.append("")
    out.append("After every step the terminal showed pcsim's screen for the same keys, cell "
               "for cell, over both hosts%s." %
               ("" if wrong == 0 else " **but after %d steps**" % wrong))
    return "\n".join(out)


def cpu_block(p, t):
    paste = p["paste"]
    frames = ", ".join("%d / %d" % tuple(fr) for fr in paste["frames_reads"])
    pasted = t["BM_PastedKeys"]
    calc = t["BM_CalcFrames"]
    move = [t["BM_PresentMove/0"]["cpu_time"], t["BM_PresentMove/1"]["cpu_time"]]
    return "\n".join([
        "| what | figure | to reach |", "| --- | --- | --- |",
        "| 10^4 pasted keys, CPU a key beyond a run without them: `calc` in the pty / `pcsim` "
        "| %.2f us / %.2f us: %.2f x | at most 3 x: %s |" % (
            paste["calc_us"], paste["pcsim_us"], paste["calc_us"] / paste["pcsim_us"],
            reached(paste["calc_us"] / paste["pcsim_us"] <= 3)),
        "| the same through the front end's input in-process / a headless run (term_bench) "
        "| %.2f us / %.2f us: %.2f x | |" % (pasted["front_end_us_per_key"],
                                              pasted["headless_us_per_key"],
                                              pasted["cpu_ratio"]),
        "| frames drawn for those keys / reads of the terminal, five pastes in the pty | %s "
        "| at most 1 a read: %s |" % (frames, reached(all(
            f <= r for f, r in paste["frames_reads"]))),
        "| a digit key, from its arrival to the end of its refresh (term_bench) | %.0f us | |"
        % calc["key_to_refresh_us"],
        "| the first frame: the terminal taken, its entry read, drawn (`BM_FirstFrame`) "
        "| %.0f us | |" % t["BM_FirstFrame"]["cpu_time"],
        "| a move's frame, right and back / down and back (`BM_PresentMove`) "
        "| %.0f us / %.0f us | |" % tuple(move),
    ])


def start_up_block(p):
    s = p["start_up"]
    out = ["| start-up, %d pairs in the pty: medians, and the median of the pairs' ratios "
           "| `calc /QX` | `dialog --infobox` | ratio | to reach |" % s["rounds"],
           "| --- | --- | --- | --- | --- |"]
    for key, label, target in [("first_frame_us", "to the first frame (ms)", 1.0),
                               ("wall_us", "the whole process (ms)", 1.0),
                               ("cpu_us", "CPU (ms)", None),
                               ("maxrss_kb", "peak memory (MB)", 1.2)]:
        c, d, ratio = s[key]
        goal = "" if target is None else "at most %g: %s" % (target, reached(ratio <= target))
        out.append("| %s | %.2f | %.2f | %.2f | %s |" % (label, c, d, ratio, goal))
    return "\n".join(out)


# --- Writing ----------------------------------------------------------------------


def replace_blocks(text, blocks):
    for name, body in blocks.items():
        pattern = re.compile(r"(<!-- figures: %s -->\n).*?(<!-- end of figures -->)" %
                             re.escape(name), re.S)
        if not pattern.search(text):
            sys.exit("write_performance: docs/performance.md has no block %r" % name)
        text = pattern.sub(lambda m: m.group(1) + body + "\n" + m.group(2), text)
    return text


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    build = os.path.abspath(build)
    for needed in ["calc", "pcsim", "bench/term_bench", "bench/exec_rusage", "bench/start_cost",
                   "bench/trivial_program"]:
        if not os.access(os.path.join(build, needed), os.X_OK):
            sys.exit("write_performance: %s is missing: build the default preset first" %
                     os.path.join(build, needed))
    for tool, why in [("dialog", "the start-up is compared with it"),
                      ("valgrind", "it counts pcsim's instructions")]:
        if shutil.which(tool) is None:
            sys.exit("write_performance: %s is missing (%s): apt-get install %s" %
                     (tool, why, tool))
    cores = len(os.sched_getaffinity(0))
    when = when_block(cores)
    with tempfile.TemporaryDirectory(prefix="quilla-figures-") as folder:
        start = start_figures(build)
        memory = memory_figures(build)
        pty = pty_figures(build, folder)
        bench = term_bench_figures(build)
    blocks = {"when": when, "start": start_block(start), "memory": memory_block(memory),
              "bytes": bytes_block(pty), "cpu": cpu_block(pty, bench),
              "start-up": start_up_block(pty)}
    with open(PERFORMANCE) as f:
        text = f.read()
    with open(PERFORMANCE, "w") as f:
        f.write(replace_blocks(text, blocks))
    million = memory[1_000_000]
    largest = memory[LARGEST_SCRIPT]
    row = ("| `pcsim` resident memory (`bench/pcsim_memory.sh`, written by "
           "`bench/write_performance.py` on %s) | pcsim's own peak, from a small parent's "
           "wait4: %.1f MB for one key, %.1f MB for a million (%.1f bytes a key, of which 8 "
           "are the step); the largest script allowed (8 MiB of keys) %.1f MB and %.2f s |" % (
               datetime.date.today().strftime("%-d %B %Y"), million["one_mb"],
               million["many_mb"], million["per_key"], largest["many_mb"], largest["seconds"]))
    with open(RELIABILITY) as f:
        lines = f.read().split("\n")
    found = [i for i, line in enumerate(lines) if line.startswith("| `pcsim` resident memory")]
    if len(found) != 1:
        sys.exit("write_performance: docs/reliability.md has no one row on pcsim's memory")
    lines[found[0]] = row
    with open(RELIABILITY, "w") as f:
        f.write("\n".join(lines))
    print("write_performance: docs/performance.md and docs/reliability.md written",
          file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
