#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset: clang with ASan and UBSan)
# and fuzzes every target for SECONDS (default 20), as many at once as there
# are processors.
#
#   scripts/fuzz.sh [SECONDS]
#
# Each target starts from its seeds in tests/fuzz/seeds/NAME/ and keeps what
# it finds in build/fuzz/fuzz/NAME/corpus/. A crash, a hang or a broken
# invariant fails the run and leaves the input in
# build/fuzz/fuzz/NAME/artifacts/; once the fault is mended, add that input
# to the target's seeds so that every later run tries it first.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
case "$seconds" in
  '' | *[!0-9]*) echo "usage: scripts/fuzz.sh [SECONDS]" >&2; exit 2 ;;
esac
scripts/setup.sh --native
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
OSTREL_FUZZ_SECONDS=$seconds ctest --preset fuzz -j "$(nproc)" --timeout $((seconds + 300))
