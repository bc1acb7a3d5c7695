#!/usr/bin/env bash
# Builds both platforms and runs every test: the Linux suite (plain and under
# ASan/UBSan) and the Windows suite with its real clients under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=$(nproc)
status=0
for preset in native native-asan windows; do
  echo "=== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
for preset in native native-asan windows; do
  echo "=== $preset: tests"
  ctest --preset "$preset" -j "$jobs" || status=1
done
# The release build as it ships (and its size), so that it cannot rot.
echo "=== release"
scripts/release.sh || status=1
exit $status
