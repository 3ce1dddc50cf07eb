#!/usr/bin/env bash
# pcsim's own peak resident memory for a key script of one key and of N
# keys (default 1,000,000 random calculator keys):
#   bash bench/pcsim_memory.sh [N] [BUILD]     (BUILD: build/ by default)
# Each run is a child of bench/exec_rusage, a small C++ parent, whose wait4
# reports the child's peak; a child forked from a large parent (a Python
# script) would count that parent's pages as its own. What a key costs is
# the difference, divided by N.
set -euo pipefail
cd "$(dirname "$0")/.."
keys="${1:-1000000}"
build="${2:-build}"
pcsim="$build/pcsim"
rusage="$build/bench/exec_rusage"
for tool in "$pcsim" "$rusage"; do
  [ -x "$tool" ] || { echo "pcsim_memory: $tool is missing: build first (bash scripts/build)" >&2; exit 1; }
done
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
printf 1 >"$folder/one.keys"
python3 -c '
import random, sys
rng = random.Random(1)
sys.stdout.write("".join(rng.choice("0123456789+-*/=.C") for _ in range(int(sys.argv[1]))))
' "$keys" >"$folder/many.keys"
# Peak resident memory (kB) and wall time (us) of one run.
run() {
  "$rusage" "$folder/costs" "$pcsim" --keys-file "$1" calc /QX >/dev/null
  read -r maxrss _ _ wall _ <"$folder/costs"
  echo "$maxrss $wall"
}
read -r one _ < <(run "$folder/one.keys")
read -r many wall < <(run "$folder/many.keys")
awk -v one="$one" -v many="$many" -v wall="$wall" -v n="$keys" 'BEGIN {
  printf "1 key: %.1f MB; %d keys: %.1f MB in %.2f s; %.1f bytes a key\n",
         one * 1024 / 1e6, n, many * 1024 / 1e6, wall / 1e6, (many - one) * 1024 / n }'
