#!/usr/bin/env bash
# How long orderform takes from its start to its prompt on the screen, for
# each kind of printer, against a ready file printer in the same run: no
# printer may hold up the prompt. Runs each one RUNS times (default 7) in a
# private tmux server and prints the median in milliseconds and the ratio.
#   bash bench/printer_prompt.sh [build/orderform] [RUNS]
set -euo pipefail
program=$(realpath "${1:-build/orderform}")
runs=${2:-7}
work=$(mktemp -d)
server="quilla-prompt-$$"
trap 'tmux -L "$server" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"
mkdir bin folder
mkfifo fifo
printf '#!/bin/sh\nexec sleep 60\n' > bin/lp
chmod 755 bin/lp
tmux -L "$server" -f /dev/null new-session -d -s bench -x 80 -y 25 \
  "cd '$work' && PS1='$ ' exec bash --norc --noprofile"
sleep 0.3

# Milliseconds from typing the command to the prompt on the screen.
time_to_prompt() {
  local settings=$1
  tmux -L "$server" send-keys -t bench "clear; $settings '$program' 2>/dev/null >/dev/null" Enter
  local start=$(date +%s%N)
  until tmux -L "$server" capture-pane -p -t bench | grep -q 'press any key'; do :; done
  local end=$(date +%s%N)
  tmux -L "$server" send-keys -t bench Space
  until tmux -L "$server" capture-pane -p -t bench | grep -q '^\$ *$'; do sleep 0.02; done
  echo $(((end - start) / 1000))
}

median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

declare -A label=(
  [file]="a ready file (LPT1.PRN)"
  [fifo]="a FIFO without a reader"
  [full]="a full device (/dev/full)"
  [folder]="a folder (open fails)"
  [lpstall]="lp that never reads"
  [lpmissing]="lp missing"
)
declare -A settings=(
  [file]=""
  [fifo]="QUILLA_PRINTER=fifo QUILLA_PRINTER_TIMEOUT=0.2"
  [full]="QUILLA_PRINTER=/dev/full"
  [folder]="QUILLA_PRINTER=folder"
  [lpstall]="PATH=bin:\$PATH QUILLA_PRINTER=lp:office QUILLA_PRINTER_TIMEOUT=0.2"
  [lpmissing]="PATH=/nonexistent QUILLA_PRINTER=lp:office"
)
order=(file fifo full folder lpstall lpmissing)
declare -A times
# Each round starts one further along the list, so that no printer always
# follows the same one.
for ((i = 0; i < runs; i++)); do
  for ((k = 0; k < ${#order[@]}; k++)); do
    kind=${order[$(((i + k) % ${#order[@]}))]}
    times[$kind]+="$(time_to_prompt "${settings[$kind]}") "
  done
done
base=$(tr ' ' '\n' <<<"${times[file]}" | grep . | median)
printf '%-28s %12s %8s\n' "printer" "prompt (ms)" "ratio"
for kind in "${order[@]}"; do
  us=$(tr ' ' '\n' <<<"${times[$kind]}" | grep . | median)
  awk -v l="${label[$kind]}" -v us="$us" -v b="$base" \
    'BEGIN {printf "%-28s %12.1f %8.2f\n", l, us / 1000, us / b}'
done
