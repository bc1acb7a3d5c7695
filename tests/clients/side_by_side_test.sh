#!/usr/bin/env bash
# Both widths registered side by side in one 64-bit prefix: the 64-bit
# Ostrel.dll and OstrelHost.dll by the 64-bit regsvr32, the 32-bit ones by the
# 32-bit regsvr32 (syswow64). The 64-bit and the 32-bit cscript each create
# Ostrel.clsATP from the DLL of their own width, which reaches the stand-in
# host of that width: without the 32-bit host the 32-bit client gets 429 and
# the 64-bit one still its report, and the other way round. Unregistering one
# width leaves the other one working; unregistering both leaves nothing.
#
# Usage: side_by_side_test.sh <wine-test.sh of the 64-bit build> <64-bit bin dir>
#                             <32-bit bin dir> <dir of the client scripts>
set -uo pipefail
source "$1"
bin64=$2 bin32=$3 scripts=$4
work=$(mktemp -d)
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

if ((wine_bits != 64)); then
  echo "FAIL: this test runs in a 64-bit prefix"
  exit 1
fi
for file in "$bin32/Ostrel.dll" "$bin32/OstrelHost.dll"; do
  if [[ ! -f $file ]]; then
    echo "FAIL: no $file: build the 32-bit Windows preset (windows) first"
    exit 1
  fi
done

declare -A ostrel=([64]=$(winpath "$bin64/Ostrel.dll") [32]=$(winpath "$bin32/Ostrel.dll"))
declare -A host=([64]=$(winpath "$bin64/OstrelHost.dll") [32]=$(winpath "$bin32/OstrelHost.dll"))

# regsvr32 BITS ARGS...: the regsvr32 of that width.
regsvr32() {
  local bits=$1
  shift
  "$wine_run" "$(system_program regsvr32 "$bits")" /s "$@"
}
unregister_all() {
  for bits in 64 32; do
    regsvr32 "$bits" /u "${ostrel[$bits]}"
    regsvr32 "$bits" /u "${host[$bits]}"
  done
}
trap 'unregister_all; rm -rf "$work"' EXIT

# read_value BITS KEY: the default value of KEY as the reg.exe of that width
# reads it, in $value (empty when reg finds no such key); reg's exit status in
# $reg_status and everything it said in $reg_said, for the failure message.
read_value() {
  local out err
  out=$("$wine_run" "$(system_program reg "$1")" query "$2" /ve 2>"$work/reg.err")
  reg_status=$?
  out=${out//$'\r'/}
  err=$(tr -d '\r' <"$work/reg.err")
  reg_said="exit $reg_status, output [${out//$'\n'/ | }], errors [${err//$'\n'/ | }]"
  value=$(sed -n 's/^ *(Default) *REG_SZ *//p' <<<"$out")
  # reg says that it found nothing (exit 1, with its message); a reg that did
  # not run to an answer says nothing at all.
  reg_found_nothing=0
  ((reg_status == 1)) && [[ -n $out ]] && reg_found_nothing=1
}
# expect_value BITS KEY WANTED: KEY's default value as that width reads it is
# WANTED. A read that finds nothing is made again (at most twice, a second
# apart, and said so in the log): under load, a 32-bit reg.exe right after a
# 64-bit regsvr32 has been seen to find nothing where the keys read next
# showed the registration in place (see wine-prefix-init on the likely
# cause). A value that is not WANTED fails at once, and so does nothing found
# three times.
expect_value() {
  local bits=$1 key=$2 wanted=$3 attempt
  for attempt in 1 2 3; do
    read_value "$bits" "$key"
    [[ -z $value && $wanted && $attempt -lt 3 ]] || break
    echo "note: $key as $bits-bit read nothing (reg: $reg_said); reading it again"
    sleep 1
  done
  [[ $value == "$wanted" ]] ||
    fail "$key as $bits-bit reads it: '$value', expected '$wanted' (reg: $reg_said)"
}

# client BITS: the VBScript client under the cscript of that width, its
# lines that start with GetLocalCnn or Show, and its exit status if not 0.
export OSTREL_REPORT_HTML
OSTREL_REPORT_HTML=$(winpath "$work/report.html")
client() {
  "$wine_run" "$(system_program cscript "$1")" //nologo "$(winpath "$scripts/atp_client.vbs")" 42 \
    >"$work/out" 2>"$work/err"
  local rc=$?
  tr -d '\r' <"$work/out" | grep -E '^(GetLocalCnn|Show)'
  ((rc == 0)) || echo "exit $rc"
}
report=$'GetLocalCnn: [Provider=SQLite;Data Source=ostrel-sample.db]\nShow: False'
no_host=$'GetLocalCnn failed: 429 | Ostrel.clsATP | ActiveX component can\'t create object
Show failed: 429 | Ostrel.clsATP | ActiveX component can\'t create object'
expect_client() {
  local bits=$1 wanted=$2 label=$3 got
  got=$(client "$bits")
  if [[ $got == "$wanted" ]]; then
    echo "ok: $bits-bit client, $label"
  else
    fail "$bits-bit client, $label"
    printf -- '--- expected\n%s\n--- got\n%s\n' "$wanted" "$got"
  fi
}

clsid='{B67EEA05-8F3C-492F-9DF6-582807D65BBF}'
libid='{EC95D800-8B74-4006-BBFE-F94EE097F41F}'
iid='{4CCC4214-F85B-4556-B85E-C5509B09F56B}'
psoa='{00020424-0000-0000-C000-000000000046}'
unset OSTREL_LOCAL_CNN OSTREL_RUNNER_FAIL OSTREL_RUNNER_FAIL_SILENT

unregister_all
for bits in 64 32; do
  regsvr32 "$bits" "${ostrel[$bits]}" || fail "$bits-bit regsvr32 Ostrel.dll returned $?"
  regsvr32 "$bits" "${host[$bits]}" || fail "$bits-bit regsvr32 OstrelHost.dll returned $?"
done

# Each width's class is its own DLL; the type library has an entry per width.
for bits in 64 32; do
  expect_value "$bits" "HKCR\\CLSID\\$clsid\\InprocServer32" "${ostrel[$bits]}"
  expect_value "$bits" "HKCR\\Ostrel.clsATP\\CLSID" "$clsid"
  expect_value "$bits" "HKCR\\TypeLib\\$libid\\1.0\\0\\win$bits" "${ostrel[$bits]}"
  expect_value "$bits" "HKCR\\Interface\\$iid\\ProxyStubClsid32" "$psoa"
done
expect_client 64 "$report" "both widths registered"
expect_client 32 "$report" "both widths registered"

# Each client reaches the stand-in host of its own width.
regsvr32 32 /u "${host[32]}" || fail "32-bit regsvr32 /u OstrelHost.dll returned $?"
expect_client 32 "$no_host" "no 32-bit host"
expect_client 64 "$report" "no 32-bit host"
regsvr32 32 "${host[32]}" || fail "32-bit regsvr32 OstrelHost.dll returned $?"
regsvr32 64 /u "${host[64]}" || fail "64-bit regsvr32 /u OstrelHost.dll returned $?"
expect_client 64 "$no_host" "no 64-bit host"
expect_client 32 "$report" "no 64-bit host"
regsvr32 64 "${host[64]}" || fail "64-bit regsvr32 OstrelHost.dll returned $?"

# Unregistering one width leaves the other one's class, ProgID, interface and
# type library entry; the second unregistration removes what is left.
for gone in 32 64; do
  kept=$((96 - gone))
  regsvr32 "$gone" /u "${ostrel[$gone]}" || fail "$gone-bit regsvr32 /u Ostrel.dll returned $?"
  # The client stops at CreateObject (Wine's cscript ends such a script
  # without output).
  expect_client "$gone" "" "its DLL unregistered"
  expect_value "$kept" "HKCR\\CLSID\\$clsid\\InprocServer32" "${ostrel[$kept]}"
  expect_value "$kept" "HKCR\\Ostrel.clsATP\\CLSID" "$clsid"
  expect_value "$kept" "HKCR\\TypeLib\\$libid\\1.0\\0\\win$kept" "${ostrel[$kept]}"
  expect_value "$kept" "HKCR\\Interface\\$iid\\ProxyStubClsid32" "$psoa"
  read_value "$kept" "HKCR\\TypeLib\\$libid\\1.0\\0\\win$gone"
  ((reg_found_nothing)) ||
    fail "the $gone-bit type library entry is left, or reg did not answer (reg: $reg_said)"
  expect_client "$kept" "$report" "the $gone-bit DLL unregistered"
  regsvr32 "$gone" "${ostrel[$gone]}" || fail "$gone-bit regsvr32 Ostrel.dll returned $?"
done

regsvr32 32 /u "${ostrel[32]}" || fail "32-bit regsvr32 /u Ostrel.dll returned $?"
regsvr32 64 /u "${ostrel[64]}" || fail "64-bit regsvr32 /u Ostrel.dll returned $?"
for bits in 64 32; do
  for key in "HKCR\\CLSID\\$clsid" "HKCR\\Ostrel.clsATP" "HKCR\\TypeLib\\$libid" "HKCR\\Interface\\$iid"; do
    if "$wine_run" "$(system_program reg "$bits")" query "$key" >/dev/null 2>&1; then
      fail "$key left for $bits-bit programs after unregistering both"
    fi
  done
done

if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "both widths side by side as expected"
