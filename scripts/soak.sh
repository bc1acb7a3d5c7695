#!/usr/bin/env bash
# The soak benchmarks (they print figures; nothing here is a test):
#   1. a million Show calls through libostrel over the stand-in host, with the
#      resident memory, the host objects alive and the time per call every
#      100 000 calls (build/native/tests/threads/ostrel_soak);
#   2. under Wine, sixteen apartments each doing 200 rounds of create, call,
#      free unused libraries and uninitialise, and the clients in the
#      multithreaded apartment, with Ostrel.dll and OstrelHost.dll.
#
#   scripts/soak.sh [CALLS [ROUNDS]]     defaults: 1000000 and 200
set -euo pipefail
cd "$(dirname "$0")/.."
calls=${1:-1000000}
rounds=${2:-200}

cmake --preset native >/dev/null
cmake --build --preset native --target ostrel_soak
echo "=== ${calls} Show calls through libostrel"
build/native/tests/threads/ostrel_soak "$calls"

cmake --preset windows >/dev/null
cmake --build --preset windows --target apartments_tests
build/windows/wine-prefix-init >/dev/null
echo "=== 16 apartments x ${rounds} rounds under Wine"
SECONDS=0
OSTREL_APARTMENT_ROUNDS=$rounds OSTREL_WINE_TIMEOUT=3600 \
  build/windows/wine-run build/windows/bin/apartments_tests.exe --gtest_color=no
echo "Wine apartments: ${SECONDS} s"
