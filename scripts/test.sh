#!/usr/bin/env bash
# Builds every platform and runs every test: the Linux suite (plain, under
# ASan/UBSan and under ThreadSanitizer), the libFuzzer targets for a short
# while each (scripts/fuzz.sh runs them longer), and the Windows suite,
# 32-bit and 64-bit, with its real clients under Wine (a 32-bit prefix for
# the 32-bit build, a 64-bit one for the 64-bit build).
#
# The builds run at the same time, then the test runs (each
# Windows build has its own prefix); each writes its log to build/logs/,
# shown preset by preset once it is done.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=$(nproc)
presets=(native native-asan native-tsan fuzz windows windows-x64)
logs=build/logs
mkdir -p "$logs"

for preset in "${presets[@]}"; do
  cmake --preset "$preset" >"$logs/$preset.configure.log" 2>&1 || {
    cat "$logs/$preset.configure.log"
    echo "=== $preset: configure FAILED"
    exit 1
  }
done

# run_all STEP COMMAND...: runs COMMAND PRESET for every preset at once and
# shows each log; fails when one of them fails.
run_all() {
  local step=$1 preset failed=0
  shift
  local -A pid
  for preset in "${presets[@]}"; do
    "$@" "$preset" >"$logs/$preset.$step.log" 2>&1 &
    pid[$preset]=$!
  done
  for preset in "${presets[@]}"; do
    if wait "${pid[$preset]}"; then
      if [[ $step == build ]]; then tail -n 1 "$logs/$preset.$step.log"; else cat "$logs/$preset.$step.log"; fi
      echo "=== $preset: $step passed"
    else
      cat "$logs/$preset.$step.log"
      echo "=== $preset: $step FAILED"
      failed=1
    fi
  done
  return $failed
}

build() { cmake --build --preset "$1" -j "$jobs"; }
# Each test run has a temporary folder of its own: runs at the same time
# must not meet in /tmp. A Windows build's wineserver keeps its socket there:
# one left running by an interrupted run is ended before the folder goes
# (else nothing could reach it any more).
tests() {
  local tmp="$PWD/build/$1/tmp"
  if [[ -x build/$1/wine-prefix-init && -d $tmp ]]; then
    TMPDIR=$tmp build/$1/wine-prefix-init --stop >/dev/null 2>&1 || true
  fi
  rm -rf "$tmp"
  mkdir -p "$tmp"
  TMPDIR=$tmp TEST_TMPDIR=$tmp ctest --preset "$1" -j "$jobs"
}

status=0
run_all build build
run_all tests tests || status=1
# The release build as it ships (and its size), so that it cannot rot; then
# signed with a throwaway certificate and verified.
echo "=== release"
scripts/release.sh || status=1
echo "=== signed release"
tests/packaging/release_test.sh || status=1
exit $status
