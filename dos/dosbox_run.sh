#!/usr/bin/env bash
# Runs a batch file in DOSBox without a window or sound: FOLDER becomes
# drive C: and the current drive, and DOSBox ends when the batch file does
# (it should end with `exit`). DOSBox has no exit status of its own for what
# ran inside it, so the batch file leaves its results in FOLDER.
#
#   bash dos/dosbox_run.sh FOLDER BATCH.BAT [SECONDS]
#
# The machine is an S3 VGA (text modes 0 to 3 and 7, 43 and 50 rows with
# the 8 x 8 font), 16 MiB, DOS 5 as DOSBox's own DOS reports it; sound is
# off. Exit status: 0 when DOSBox ended within SECONDS (default 60), 1 when
# not (its log goes to stderr), 77 when DOSBox is not installed (1 with
# CI=true).
set -euo pipefail

folder=$1
batch=$2
seconds=${3:-60}
if ! command -v dosbox >/dev/null 2>&1; then
  # CI installs DOSBox (scripts/setup): there a missing one is a failure.
  if [ "${CI:-}" = true ]; then
    echo "dosbox_run: dosbox is not installed (Debian package dosbox), and CI=true needs it" >&2
    exit 1
  fi
  echo "dosbox_run: dosbox is not installed (Debian package dosbox)" >&2
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%s\n' \
  '[sdl]' 'fullscreen=false' \
  '[dosbox]' 'machine=svga_s3' 'memsize=16' \
  '[cpu]' 'core=auto' 'cputype=auto' 'cycles=max' \
  '[mixer]' 'nosound=true' \
  '[speaker]' 'pcspeaker=false' \
  '[autoexec]' >"$work/dosbox.conf"

# HOME keeps DOSBox's own settings file out of the user's home.
if ! HOME="$work" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout "$seconds" \
  dosbox -conf "$work/dosbox.conf" -c "mount c \"$folder\"" -c "c:" -c "$batch" -exit \
  >"$work/dosbox.log" 2>&1; then
  echo "dosbox_run: DOSBox did not finish $batch within $seconds s; its log:" >&2
  cat "$work/dosbox.log" >&2
  exit 1
fi
