#!/usr/bin/env bash
# Runs a Windows program under Wine: test discovery and ctest use it for the
# test programs. Wine's Linux side sometimes dies in the host loader after
# the program has ended ("Inconsistency detected by ld.so: dl-fini.c", a race
# between Wine's threads and the exit). That failure is Wine's, not the
# program's: the program runs once more, and the second run's result stands.
#   scripts/wine_run.sh PROGRAM [ARGS...]
set -uo pipefail

err=$(mktemp "${TMPDIR:-/tmp}/adrbridge-wine-run.XXXXXX")
trap 'rm -f "$err"' EXIT
for attempt in 1 2; do
  # stderr goes through a file, not a pipe: a process the program leaves
  # running may hold it open long after the program ended.
  wine "$@" 2>"$err"
  rc=$?
  cat "$err" >&2
  if [ "$rc" -eq 0 ] || [ "$attempt" -eq 2 ] ||
    ! grep -q "Inconsistency detected by ld.so: dl-fini.c" "$err"; then
    exit "$rc"
  fi
  echo "wine_run: Wine failed in the host loader after the program ended; running it once more" >&2
done
