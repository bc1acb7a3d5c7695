#!/usr/bin/env bash
# The main job: builds the Linux stand-in host and component, then opens the
# ATP report of a sample BOM item with a cut-off date from the sample database.
#
#   scripts/run.sh                     the sample report
#   scripts/run.sh 42 --date 2026-12-31  `ostrel-host show` with these arguments
#   scripts/run.sh items               any other command of ostrel-host (items, cnn,
#                                      session, help, --help, --version)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --native >&2
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc)" --target ostrel-host >&2
if [ $# -eq 0 ]; then
  set -- show 57 --date 2026-12-31 --bom 1101
elif [[ $1 =~ ^-?[0-9]+$ ]]; then
  # An item ID first: the report of that item.
  set -- show "$@"
fi
# The sample database as a file of its own, made from host/sql when it is
# missing: show and items read it (and the connection string names it)
# unless another --database is given.
sample=build/ostrel-sample.db
if [[ $1 == show || $1 == items ]] && [[ " $* " != *" --database "* ]]; then
  [ -f "$sample" ] || scripts/make-db.sh "$sample" >&2
  set -- "$1" --database "$sample" "${@:2}"
fi
exec build/native/apps/ostrel-host "$@"
