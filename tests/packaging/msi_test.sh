#!/usr/bin/env bash
# The Windows Installer packages under Wine: installing Ostrel's package
# writes exactly the keys that regsvr32 writes, machine-wide and per user (its
# own registry rows, no self-registration) and puts the DLL and its manifest in Program Files\Ostrel,
# without the stand-in host; a script client then gets the "no host" error,
# and with the host's package installed as well, the report. A newer package
# replaces the installed one, and uninstalling leaves no key and no file.
#
# Usage: msi_test.sh <wine-test.sh> <bin dir> <packages dir> <version> <arch> <wixl> <source dir>
set -uo pipefail
source "$1"
bin=$2 packages=$3 version=$4 arch=$5 wixl=$6 source=$7
source "$(dirname "$0")/common.sh"
prefix=${OSTREL_WINEPREFIX:-$(dirname "$wine_run")/wineprefix}
product=$(winpath "$packages/Ostrel-$version-$arch.msi")
host=$(winpath "$packages/OstrelHost-$version-$arch.msi")
installed='C:\Program Files\Ostrel\Ostrel.dll'
folder="$prefix/drive_c/Program Files/Ostrel"
host_folder="$prefix/drive_c/Program Files/Ostrel Stand-in Host"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

msiexec() {
  "$wine_run" msiexec "$@" /qn >"$work/msiexec.log" 2>&1 || {
    local rc=$?
    cat "$work/msiexec.log"
    return $rc
  }
}
client() {
  "$wine_run" cscript //nologo "$(winpath "$source/tests/clients/atp_client.vbs")" "$@" 2>&1 |
    tr -d '\r' | grep -E '^(GetLocalCnn|Show)'
}
# The installed products whose name starts with "Ostrel", as "name version".
products() {
  "$wine_run" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null |
    tr -d '\r' | awk '/^HKEY_/ { name = "" }
      $1 == "DisplayName" && $3 ~ /^Ostrel/ { name = substr($0, index($0, $3)) }
      $1 == "DisplayVersion" { version = $3 }
      /^$/ && name != "" { print name " " version; name = "" }
      END { if (name != "") print name " " version }' | sort
}
host_keys() {
  local key
  for key in 'VornHost.Environment' 'VornQuery.Runner' 'CLSID\{9F7D4284-36A2-4750-8D20-5142032ABA89}' \
    'TypeLib\{4092F1C5-1ED7-4298-A3D9-8679F6920AD7}' 'Interface\{22E54A03-2FF5-423B-875D-6E3B2F0DAA7A}'; do
    "$wine_run" reg query "HKCR\\$key" >/dev/null 2>&1 && echo "$key"
  done
}

export OSTREL_REPORT_HTML
OSTREL_REPORT_HTML=$(winpath "$work/report.html")
export OSTREL_LOCAL_CNN="Provider=SQLite;Data Source=ostrel-sample.db"
unset OSTREL_RUNNER_FAIL OSTREL_RUNNER_FAIL_SILENT

# From a clean prefix, whatever an earlier run left.
msiexec /x "$product" >/dev/null 2>&1
msiexec /x "$host" >/dev/null 2>&1
"$wine_run" regsvr32 /u /s "$(winpath "$bin/Ostrel.dll")"
"$wine_run" regsvr32 /u /s "$(winpath "$bin/OstrelHost.dll")"

# What regsvr32 writes, to compare the package's keys with.
"$wine_run" regsvr32 /s "$(winpath "$bin/Ostrel.dll")" || fail "regsvr32 returned $?"
by_regsvr32=$(ostrel_keys "$wine_run" HKCR "$(winpath "$bin/Ostrel.dll")")
"$wine_run" regsvr32 /u /s "$(winpath "$bin/Ostrel.dll")" || fail "regsvr32 /u returned $?"
[[ $(wc -l <<<"$by_regsvr32") -ge 20 ]] || fail "regsvr32 wrote only: $by_regsvr32"
# The per-user registration writes the same keys below the user's classes.
"$wine_run" regsvr32 /s /n /i:user "$(winpath "$bin/Ostrel.dll")" || fail "regsvr32 /n /i:user returned $?"
check "the per-user registration's keys are those of regsvr32" "$by_regsvr32" \
  "$(ostrel_keys "$wine_run" 'HKCU\Software\Classes' "$(winpath "$bin/Ostrel.dll")")"
"$wine_run" regsvr32 /s /u /n /i:user "$(winpath "$bin/Ostrel.dll")"

msiexec /i "$product" || fail "installing Ostrel-$version-$arch.msi returned $?"
check "the package's keys are those of regsvr32" "$by_regsvr32" \
  "$(ostrel_keys "$wine_run" HKCR "$installed")"
[[ -f $folder/Ostrel.dll && -f $folder/Ostrel.manifest ]] ||
  fail "Ostrel.dll and Ostrel.manifest not in Program Files\\Ostrel: $(ls "$folder" 2>&1)"
cmp -s "$folder/Ostrel.dll" "$bin/Ostrel.dll" || fail "the installed Ostrel.dll is not the built one"
[[ ! -e $host_folder && -z $(host_keys) ]] || fail "Ostrel's package installed the stand-in host"
check "products after installing" "Ostrel $version" "$(products)"
check "VBScript, Ostrel installed, no host" \
  "GetLocalCnn failed: 429 | Ostrel.clsATP | ActiveX component can't create object" "$(client)"

msiexec /i "$host" || fail "installing OstrelHost-$version-$arch.msi returned $?"
check "VBScript, Ostrel and the stand-in host installed" \
  "GetLocalCnn: [Provider=SQLite;Data Source=ostrel-sample.db]
Show: False" "$(client 42)"

# A newer package (the same files, the next patch version) replaces this one.
IFS=. read -r major minor patch <<<"$version"
next="$major.$minor.$((patch + 1))"
(cd "$bin" && "$wixl" -a "$arch" -D Version="$next" -D Arch="$arch" -o "$work/next.msi" \
  "$source/packaging/Ostrel.wxs") || fail "wixl could not build $next"
msiexec /i "$(winpath "$work/next.msi")" || fail "installing $next over $version returned $?"
check "products after the upgrade" "Ostrel $next
Ostrel Stand-in Host $version" "$(products)"
check "the upgrade's keys are those of regsvr32" "$by_regsvr32" \
  "$(ostrel_keys "$wine_run" HKCR "$installed")"
# An older package does not replace a newer one.
if msiexec /i "$product" >/dev/null 2>&1; then fail "installing $version over $next succeeded"; fi
check "products after a refused downgrade" "Ostrel $next
Ostrel Stand-in Host $version" "$(products)"

msiexec /x "$(winpath "$work/next.msi")" || fail "uninstalling $next returned $?"
msiexec /x "$host" || fail "uninstalling the stand-in host returned $?"
check "Ostrel's keys after uninstalling" "" "$(ostrel_keys "$wine_run" HKCR "$installed")"
check "the stand-in host's keys after uninstalling" "" "$(host_keys)"
check "products after uninstalling" "" "$(products)"
[[ ! -e $folder && ! -e $host_folder ]] || fail "files left: $(ls -R "$folder" "$host_folder" 2>&1)"

finish "install, upgrade and uninstall as expected"
