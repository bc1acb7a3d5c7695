#!/usr/bin/env bash
# regsvr32 writes exactly the registry entries listed in a checked-in file
# (the DLL's own path written as <dll>), and regsvr32 /u leaves the classes
# as they were before.
# Usage: registry_keys.sh <wine-test.sh of the build> <path of the DLL> <expected entries>
set -uo pipefail
source "$1"
dll=$(winpath "$2")
expected=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/ostrel-keys.XXXXXX") || exit 125
trap 'rm -rf "$work"' EXIT

# Every entry below the machine's classes as one line: key, value name and
# data (the DLL's path as <dll>, its folder as <dir>), sorted.
snapshot() {
  local out=$1
  "$wine_run" reg export 'HKEY_LOCAL_MACHINE\Software\Classes' "$(winpath "$work/export.reg")" /y \
    >/dev/null || return 1
  iconv -f UTF-16LE -t UTF-8 "$work/export.reg" | tr -d '\r' | DLL=$dll DIR=${dll%\\*} awk '
    function swap(line, from, to,  i) {
      i = index(line, from)
      return i ? substr(line, 1, i - 1) to substr(line, i + length(from)) : line
    }
    /^\[/ { key = substr($0, 2, length($0) - 2); print key; next }
    /^$/ || /Registry Editor/ { next }
    { line = $0; gsub(/\\\\/, "\\", line); print key " | " swap(swap(line, ENVIRON["DLL"], "<dll>"), ENVIRON["DIR"], "<dir>") }
  ' | LC_ALL=C sort >"$out"
}

"$wine_run" regsvr32 /u /s "$dll"
snapshot "$work/before" || { echo "FAIL: cannot export the registry"; exit 1; }
"$wine_run" regsvr32 /s "$dll" || { echo "FAIL: regsvr32 returned $?"; exit 1; }
snapshot "$work/registered" || exit 1
LC_ALL=C comm -13 "$work/before" "$work/registered" | sed 's/^HKEY_LOCAL_MACHINE\\Software\\Classes\\//' \
  >"$work/written"
"$wine_run" regsvr32 /u /s "$dll" || { echo "FAIL: regsvr32 /u returned $?"; exit 1; }
snapshot "$work/after" || exit 1

status=0
if ! diff -u "$expected" "$work/written"; then
  echo "FAIL: the entries written differ from $expected"
  status=1
fi
if ! diff -u "$work/before" "$work/after" >"$work/left"; then
  cat "$work/left"
  echo "FAIL: unregistering did not restore the classes"
  status=1
fi
((status == 0)) && echo "$(wc -l <"$expected") entries written and removed as listed"
exit $status
