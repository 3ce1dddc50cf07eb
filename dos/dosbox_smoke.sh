#!/usr/bin/env bash
# Runs a DOS program in DOSBox without a window or sound and checks that it
# ends with exit code 0. DOSBox has no exit status of its own for this, so a
# batch file writes what DOS's errorlevel says into a file of the mounted
# folder.
#
#   bash dos/dosbox_smoke.sh [build-dos/CALC.COM] [ARGUMENTS...]
#
# Exit status: 0 when the program ended with 0, 1 when not (or when it did
# not end within the time limit), 77 when DOSBox is not installed.
set -euo pipefail

program=${1:-build-dos/CALC.COM}
shift || true
if ! command -v dosbox >/dev/null 2>&1; then
  echo "dosbox_smoke: dosbox is not installed (Debian package dosbox)" >&2
  exit 77
fi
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
printf '%s\n' \
  '[sdl]' 'fullscreen=false' \
  '[dosbox]' 'machine=svga_s3' 'memsize=16' \
  '[cpu]' 'core=auto' 'cputype=auto' 'cycles=max' \
  '[mixer]' 'nosound=true' \
  '[speaker]' 'pcspeaker=false' \
  '[autoexec]' >"$work/dosbox.conf"

# HOME keeps DOSBox's own settings file out of the user's home.
if ! HOME="$work" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 \
  dosbox -conf "$work/dosbox.conf" -c "mount c \"$work\"" -c "c:" -c "SMOKE.BAT" -exit \
  >"$work/dosbox.log" 2>&1; then
  echo "dosbox_smoke: DOSBox did not finish; its log:" >&2
  cat "$work/dosbox.log" >&2
  exit 1
fi
result=$(tr -d '\r\n ' <"$work/RESULT.TXT" 2>/dev/null || true)
echo "dosbox_smoke: $name $*: ${result:-no result}"
[ "$result" = "exit-0" ]
