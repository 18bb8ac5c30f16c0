#!/usr/bin/env bash
# Runs a Windows program under Wine: test discovery and ctest use it for the
# test programs. Two failures are Wine's, not the program's, and the program
# runs once more; the second run's result stands:
# - Wine's Linux side died in the host loader after the program had ended
#   ("Inconsistency detected by ld.so: dl-fini.c", a race between Wine's
#   threads and the exit);
# - the program failed without writing a byte: it never reached its main
#   (every test program writes Google Test's header first).
#   scripts/wine_run.sh PROGRAM [ARGS...]
set -uo pipefail

dir=$(mktemp -d "${TMPDIR:-/tmp}/adrbridge-wine-run.XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
for attempt in 1 2; do
  # Output goes through files, not pipes: a process the program leaves
  # running may hold a pipe open long after the program ended.
  wine "$@" >"$dir/out" 2>"$dir/err"
  rc=$?
  cat "$dir/out"
  cat "$dir/err" >&2
  [ "$rc" -eq 0 ] || [ "$attempt" -eq 2 ] && exit "$rc"
  if grep -q "Inconsistency detected by ld.so: dl-fini.c" "$dir/err"; then
    echo "wine_run: Wine failed in the host loader after the program ended; running it once more" >&2
  elif [ ! -s "$dir/out" ] && [ ! -s "$dir/err" ]; then
    echo "wine_run: the program failed (status $rc) before it wrote anything; running it once more" >&2
  else
    exit "$rc"
  fi
done
