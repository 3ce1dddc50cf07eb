#!/usr/bin/env bash
# Peak resident memory of pcsim for a key script of one key and of N keys
# (default 1,000,000 calculator keys), run on build/pcsim:
#   bash bench/pcsim_memory.sh [N]       (PCSIM=path/to/pcsim for another build)
# What a key costs is the difference, divided by N.
set -euo pipefail
cd "$(dirname "$0")/.."
keys="${1:-1000000}"
pcsim="${PCSIM:-build/pcsim}"
[ -x "$pcsim" ] || { echo "pcsim_memory: build first (bash scripts/build)" >&2; exit 1; }
python3 - "$pcsim" "$keys" <<'PY'
import os, random, resource, subprocess, sys, tempfile, time
pcsim, n = sys.argv[1], int(sys.argv[2])
rng = random.Random(1)
keys = "0123456789+-*/=.C"
def run(script):
    with tempfile.NamedTemporaryFile("w", suffix=".keys", delete=False) as f:
        f.write(script)
    start = time.monotonic()
    pid = os.fork()
    if pid == 0:
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 1)
        os.execv(pcsim, [pcsim, "--keys-file", f.name, "calc", "/QX"])
    _, status, usage = os.wait4(pid, 0)
    os.unlink(f.name)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("pcsim_memory: pcsim failed")
    return usage.ru_maxrss * 1024, time.monotonic() - start
one, _ = run("1")
many, seconds = run("".join(rng.choice(keys) for _ in range(n)))
print(f"1 key: {one / 1e6:.1f} MB; {n} keys: {many / 1e6:.1f} MB in {seconds:.2f} s; "
      f"{(many - one) / n:.1f} bytes a key")
PY
