#!/usr/bin/env bash
# Per-user registration under Wine: regsvr32 /n /i:user writes below
# HKCU\Software\Classes exactly the keys that regsvr32 writes machine-wide and
# nothing below the machine's classes; regsvr32 /u /n /i:user removes them.
# A machine-wide registration stays as it was through both.
#
# Usage: peruser_test.sh <wine-test.sh> <bin dir>
set -uo pipefail
source "$1"
bin=$2
source "$(dirname "$0")/common.sh"
dll=$(winpath "$bin/Ostrel.dll")
user='HKCU\Software\Classes'
machine='HKLM\Software\Classes'
regsvr32() { "$wine_run" regsvr32 /s "$@" "$dll" || fail "regsvr32 $* returned $?"; }
client() {
  "$wine_run" cscript //nologo "$(winpath "$(dirname "$0")/create_client.vbs")" 2>&1 | tr -d '\r'
}

# From nothing registered, whatever an earlier run left.
"$wine_run" regsvr32 /s /u "$dll"
"$wine_run" regsvr32 /s /u /n /i:user "$dll"

regsvr32
by_regsvr32=$(ostrel_keys "$wine_run" HKCR "$dll")
regsvr32 /u
[[ $(wc -l <<<"$by_regsvr32") -ge 20 ]] || fail "regsvr32 wrote only: $by_regsvr32"

regsvr32 /n /i:user
check "the user's keys are those of regsvr32" "$by_regsvr32" "$(ostrel_keys "$wine_run" "$user" "$dll")"
check "nothing of Ostrel below the machine's classes" "" \
  "$(ostrel_keys "$wine_run" "$machine" "$dll")"
# On Windows HKEY_CLASSES_ROOT merges the user's classes over the machine's,
# so a script client creates the class now. Wine's HKEY_CLASSES_ROOT is the
# machine's classes alone (and so is what its COM reads): the class is not
# found there. This row says what Wine does; it changes when Wine does.
check "script client, registered for the user only (Wine: not found)" "create failed: 429" \
  "$(client)"
regsvr32 /u /n /i:user
check "the user's keys after unregistering" "" "$(ostrel_keys "$wine_run" "$user" "$dll")"

# With a machine-wide registration: the per-user one leaves it as it is.
regsvr32
before=$(ostrel_keys "$wine_run" "$machine" "$dll")
check "script client, registered machine-wide" "created" "$(client)"
regsvr32 /n /i:user
check "the machine's keys with the user's registration" "$before" \
  "$(ostrel_keys "$wine_run" "$machine" "$dll")"
regsvr32 /u /n /i:user
check "the machine's keys after removing the user's registration" "$before" \
  "$(ostrel_keys "$wine_run" "$machine" "$dll")"
check "script client after removing the user's registration" "created" "$(client)"
regsvr32 /u
check "nothing left below either root" "" \
  "$(ostrel_keys "$wine_run" "$machine" "$dll")$(ostrel_keys "$wine_run" "$user" "$dll")"

# An unknown command line is refused and writes nothing.
if "$wine_run" regsvr32 /s /n /i:nobody "$dll"; then fail "regsvr32 /n /i:nobody succeeded"; fi
check "nothing written for an unknown command line" "" \
  "$(ostrel_keys "$wine_run" "$machine" "$dll")$(ostrel_keys "$wine_run" "$user" "$dll")"

finish "per-user registration as expected"
