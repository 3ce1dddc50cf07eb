#!/usr/bin/env bash
# ctest's verdict on the DOSBox host test when DOSBox is missing: the
# entry runs with an empty PATH (no dosbox on it) and must be reported as
# skipped, never passed; with CI=true, where DOSBox must be installed, as
# failed.
#
#   bash missing_dosbox_test.sh CTEST FOLDER
set -euo pipefail
ctest=$1
folder=$2
verdict() {
  # ctest itself is named by its full path; only the test's PATH is empty.
  env -u CI "$@" PATH=/nonexistent "$ctest" --test-dir "$folder" -R '^dosbox_host$' 2>&1 || true
}
without=$(verdict)
grep -q 'dosbox_host .*Skipped' <<<"$without" || {
  echo "missing_dosbox_test: without DOSBox ctest did not say skipped:"
  echo "$without"
  exit 1
}
in_ci=$(verdict CI=true)
grep -q 'dosbox_host .*Failed' <<<"$in_ci" || {
  echo "missing_dosbox_test: without DOSBox and with CI=true ctest did not say failed:"
  echo "$in_ci"
  exit 1
}
echo "missing_dosbox_test: skipped without DOSBox, failed with CI=true"
