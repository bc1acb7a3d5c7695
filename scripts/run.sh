#!/usr/bin/env bash
# The main job: builds the Linux stand-in host and component, then opens the
# ATP report of a sample BOM item with a cut-off date from the sample database.
# Extra arguments go to `ostrel-host show` in place of the sample ones.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --native >&2
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc)" --target ostrel-host >&2
if [ $# -eq 0 ]; then
  set -- 57 --date 2026-12-31 --bom 1101
fi
exec build/native/apps/ostrel-host show "$@"
