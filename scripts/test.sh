#!/usr/bin/env bash
# Checks the layers, sets up the machine, then builds and runs every test: the
# normal build, the sanitizer build and a short run of each fuzz target, all
# built with warnings as errors, then the Windows build with its tests under
# Wine. The tests that need a session bus get their own private one from
# dbus-run-session; the server-mode tests get a private PostgreSQL cluster
# from scripts/with_postgres.sh, removed again at the end.
#
# The plain run fails an upgrade at each of its database calls in turn; the
# slow runs (sanitizers, Wine) fail it at every seventh call and at the first
# and last ones (ADRBRIDGE_TEST_FAULT_STRIDE), which keeps each of them
# within minutes.
set -euo pipefail
cd "$(dirname "$0")/.."

# The time of each phase, printed at the end (also when a phase fails).
phases=()
phase_start=$SECONDS
phase_name=""
phase() {
  [ -z "$phase_name" ] || phases+=("$(printf '%6ds  %s' $((SECONDS - phase_start)) "$phase_name")")
  phase_name=$1
  phase_start=$SECONDS
  [ -z "$phase_name" ] || echo "== $phase_name"
}
report_phases() {
  local status=$?
  phase ""
  echo "== time per phase"
  printf '%s\n' "${phases[@]}"
  printf '%6ds  total\n' "$SECONDS"
  return $status
}
trap report_phases EXIT

phase "layers"
scripts/check_layers.sh

phase "setup"
scripts/setup.sh

fuzz_seconds=${ADRBRIDGE_FUZZ_SECONDS:-20}

for preset in default asan; do
  phase "build: $preset"
  scripts/build.sh "$preset"
  phase "test: $preset"
  stride=1
  [ "$preset" = default ] || stride=7
  ADRBRIDGE_TEST_FAULT_STRIDE=$stride \
    scripts/with_postgres.sh dbus-run-session -- ctest --preset "$preset" -j "$(nproc)"
  if [ "$preset" = default ]; then
    # The Debian package of the default build, checked by lintian and by the
    # relay against its unpacked programs.
    phase "package"
    scripts/package.sh --check
  fi
done

phase "build: fuzz"
scripts/build.sh fuzz
phase "fuzz: ${fuzz_seconds}s per target"
# A crash input is kept below the build tree, one folder per target.
crashes=build/fuzz/crashes
# Undefined behaviour ends a run as a crash does, so its input is kept too.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
work=""
trap '[ -z "$work" ] || rm -rf "$work"; report_phases' EXIT
for f in build/fuzz/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus="fuzz/corpus/${name#fuzz_}"
  work=$(mktemp -d)
  mkdir -p "$work/corpus" "$crashes/$name"
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work/corpus"/
  echo "-- $name"
  # One input that runs longer than 30 s is a hang, kept like a crash.
  if ! "$f" -max_total_time="$fuzz_seconds" -timeout=30 -print_final_stats=0 \
    -artifact_prefix="$crashes/$name/" "$work/corpus" >"$work/log" 2>&1; then
    cat "$work/log"
    echo "== fuzz: $name failed; its input is kept in $crashes/$name/" >&2
    exit 1
  fi
  tail -n 2 "$work/log"
  rm -rf "$work"
  work=""
done

# The Windows programs and their test programs, built with mingw-w64 (with
# warnings as errors), and the tests run under Wine in a fresh private prefix.
phase "build: windows"
scripts/build_windows.sh
phase "test: windows"
ADRBRIDGE_TEST_FAULT_STRIDE=7 scripts/test_windows.sh
echo "== all tests passed"
