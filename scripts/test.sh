#!/usr/bin/env bash
# Checks the layers, sets up the machine, then builds and runs every test: the
# normal build and the sanitizer build (both with warnings as errors), and a
# short run of each fuzz target. The tests that need a session bus get their
# own private one from dbus-run-session.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "== layers"
scripts/check_layers.sh

scripts/setup.sh

fuzz_seconds=${ADRBRIDGE_FUZZ_SECONDS:-20}

for preset in default asan; do
  echo "== build: $preset"
  scripts/build.sh "$preset"
  echo "== test: $preset"
  dbus-run-session -- ctest --preset "$preset" -j "$(nproc)"
done

echo "== fuzz: ${fuzz_seconds}s per target"
scripts/build.sh fuzz
for f in build/fuzz/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus="fuzz/corpus/${name#fuzz_}"
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  echo "-- $name"
  "$f" -max_total_time="$fuzz_seconds" -print_final_stats=0 "$work" 2>&1 | tail -n 2
  rm -rf "$work"
done
echo "== all tests passed"
