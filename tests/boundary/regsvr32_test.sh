#!/usr/bin/env bash
# regsvr32 registers Ostrel.dll with exactly its keys, registering twice is
# harmless, and unregistering leaves none of them.
# Usage: regsvr32_test.sh <wine-test.sh of the build> <path of Ostrel.dll>
set -uo pipefail
source "$1"
dll=$(winpath "$2")
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

clsid='{B67EEA05-8F3C-492F-9DF6-582807D65BBF}'
libid='{EC95D800-8B74-4006-BBFE-F94EE097F41F}'
iid='{4CCC4214-F85B-4556-B85E-C5509B09F56B}'
psoa='{00020424-0000-0000-C000-000000000046}'
keys=("HKCR\\CLSID\\$clsid" "HKCR\\Ostrel.clsATP" "HKCR\\TypeLib\\$libid" "HKCR\\Interface\\$iid")

# The value of one registry entry ("" for the default value), or nothing.
value() {
  local key=$1 name=$2 out
  if [[ -z $name ]]; then
    out=$("$wine_run" reg query "$key" /ve 2>/dev/null) || return 1
    sed -n 's/^ *(Default) *REG_SZ *//p' <<<"$out" | tr -d '\r'
  else
    out=$("$wine_run" reg query "$key" /v "$name" 2>/dev/null) || return 1
    sed -n "s/^ *$name *REG_SZ *//p" <<<"$out" | tr -d '\r'
  fi
}

expect() {
  local key=$1 name=$2 wanted=$3 got
  got=$(value "$key" "$name") || {
    fail "$key [$name] missing"
    return
  }
  [[ $got == "$wanted" ]] || fail "$key [$name] is '$got', expected '$wanted'"
}

expect_registered() {
  expect "HKCR\\CLSID\\$clsid\\InprocServer32" "" "$dll"
  expect "HKCR\\CLSID\\$clsid\\InprocServer32" ThreadingModel Apartment
  expect "HKCR\\CLSID\\$clsid\\ProgID" "" Ostrel.clsATP
  expect "HKCR\\CLSID\\$clsid\\TypeLib" "" "$libid"
  expect "HKCR\\Ostrel.clsATP\\CLSID" "" "$clsid"
  # The type library's entry is the DLL's width: win32 or win64.
  expect "HKCR\\TypeLib\\$libid\\1.0\\0\\win$wine_bits" "" "$dll"
  expect "HKCR\\Interface\\$iid\\ProxyStubClsid32" "" "$psoa"
  expect "HKCR\\Interface\\$iid\\TypeLib" "" "$libid"
}

expect_unregistered() {
  for key in "${keys[@]}"; do
    if "$wine_run" reg query "$key" >/dev/null 2>&1; then fail "$key left after unregistering"; fi
  done
}

# From a clean state, whatever an earlier run left.
"$wine_run" regsvr32 /u /s "$dll"
expect_unregistered

"$wine_run" regsvr32 /s "$dll" || fail "regsvr32 returned $?"
expect_registered
"$wine_run" regsvr32 /s "$dll" || fail "registering again returned $?"
expect_registered

"$wine_run" regsvr32 /u /s "$dll" || fail "regsvr32 /u returned $?"
expect_unregistered
"$wine_run" regsvr32 /u /s "$dll" || fail "unregistering again returned $?"

if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "registration and unregistration as expected"
