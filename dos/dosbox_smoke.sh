#!/usr/bin/env bash
# Runs a DOS program in DOSBox without a window or sound and checks that it
# ends with exit code 0: a batch file writes what DOS's errorlevel says into
# a file of the mounted folder.
#
#   bash dos/dosbox_smoke.sh [build-dos/CALC.COM] [ARGUMENTS...]
#
# Exit status: 0 when the program ended with 0, 1 when not (or when it did
# not end within the time limit), 77 when DOSBox is not installed (1 with
# CI=true, where it must be).
set -euo pipefail

here=$(dirname "$0")
program=${1:-build-dos/CALC.COM}
shift || true
if [ ! -f "$program" ]; then
  echo "dosbox_smoke: no program at $program" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
name=$(basename "$program" | tr '[:lower:]' '[:upper:]')
cp "$program" "$work/$name"
# DOS wants CR LF line ends in a batch file.
printf '%s\r\n' \
  '@echo off' \
  "$name $*" \
  'if errorlevel 1 goto failed' \
  'echo exit-0> RESULT.TXT' \
  'goto done' \
  ':failed' \
  'echo exit-not-0> RESULT.TXT' \
  ':done' \
  'exit' >"$work/SMOKE.BAT"

bash "$here/dosbox_run.sh" "$work" SMOKE.BAT 60 || exit $?
result=$(tr -d '\r\n ' <"$work/RESULT.TXT" 2>/dev/null || true)
echo "dosbox_smoke: $name $*: ${result:-no result}"
[ "$result" = "exit-0" ]
