#!/usr/bin/env bash
# pcsim's start: what a whole pcsim process costs for one key against a
# trivial C++ program (bench/trivial_program.cc), and how much of a long
# run the start is. Medians of 30 pairs in one run (bench/start_cost.cc).
#
#   bash bench/pcsim_start.sh [BUILD] [--fork]     (default build/)
#
# Prints the two figures and whether each meets its target: one key at most
# 2 x the trivial program; 10^4 keys at a gross rate (keys over the whole
# process's time) at least 80 % of the net rate (the keys after the first
# over the time they add).
#
# Every process runs on one processor (the first this script may use) and
# is started with posix_spawn; with --fork as a plain launcher starts it
# (fork, then exec, wherever the scheduler puts it).
set -euo pipefail
build=build
plain=
for arg in "$@"; do
  case $arg in
    --fork) plain=1 ;;
    *) build=$arg ;;
  esac
done
pairs=30
start_cost=$build/bench/start_cost
if [ -n "$plain" ]; then
  start_cost="$start_cost --fork"
elif command -v taskset >/dev/null; then
  # A child the scheduler starts on another processor pays for caches that
  # are cold there, a cost of where it runs, not of the program, and the
  # figures' spread (4 points of the rate from run to run) was mostly that.
  cpu=$(taskset -cp $$ | sed 's/.*: //; s/[-,].*//')
  start_cost="taskset -c $cpu $start_cost"
fi
pcsim=$build/pcsim
keys=$(printf '1+1=%.0s' $(seq 2500))  # 10^4 keys

read -r _ trivial_ms _ one_key_ms _ ratio < <($start_cost "$pairs" "$build/bench/trivial_program" \
  ::: "$pcsim" --keys 1 calc /QX)
echo "one key: pcsim $one_key_ms ms, trivial C++ program $trivial_ms ms: $ratio x (target at most 2 x)"

read -r _ one_ms _ many_ms _ _ < <($start_cost "$pairs" "$pcsim" --keys 1 calc /QX \
  ::: "$pcsim" --keys "$keys" calc /QX)
awk -v one="$one_ms" -v many="$many_ms" 'BEGIN {
  gross = 10000 / many; net = 9999 / (many - one);
  printf "10^4 keys: %.3f ms; gross %.0f keys/ms, net %.0f keys/ms: %.1f %% (target at least 80 %%)\n",
         many, gross, net, 100 * gross / net }'
