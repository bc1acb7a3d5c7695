#!/usr/bin/env bash
# Both widths' packages in one 64-bit prefix: Ostrel's and the stand-in
# host's, 32-bit and 64-bit, installed side by side, each listed once in
# Programs and Features with its width and folder. The 32-bit and the 64-bit
# VBScript client each get the report, and the type library loads for a
# program of either width. Removing one width's two packages leaves the other
# width working (its class, ProgID, type library, and its host's ProgIDs:
# the keys both widths share stay until the last package that uses them
# goes), either way round; removing all of them leaves no file, no key in
# either registry view, and no entry.
#
# Usage: msi_side_by_side_test.sh <wine-test.sh of the 64-bit build> <64-bit packages dir>
#                                 <32-bit packages dir> <64-bit typelib_check.exe>
#                                 <32-bit typelib_check.exe> <version> <atp_client.vbs>
set -uo pipefail
source "$1"
declare -A packages=([64]=$2 [32]=$3) typelib_check=([64]=$4 [32]=$5)
version=$6 client_script=$7
source "$(dirname "$0")/common.sh"
prefix=${OSTREL_WINEPREFIX:-$(dirname "$wine_run")/wineprefix}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ((wine_bits != 64)); then
  echo "FAIL: this test runs in a 64-bit prefix"
  exit 1
fi
for file in "${packages[32]}/Ostrel-$version-x86.msi" "${typelib_check[32]}"; do
  if [[ ! -f $file ]]; then
    echo "FAIL: no $file: build the 32-bit Windows preset (windows) first"
    exit 1
  fi
done

declare -A arch=([64]=x64 [32]=x86)
declare -A folder=([64]='C:\Program Files' [32]='C:\Program Files (x86)')
declare -A unix_folder=([64]="$prefix/drive_c/Program Files" [32]="$prefix/drive_c/Program Files (x86)")
package() { winpath "${packages[$1]}/$2-$version-${arch[$1]}.msi"; }
msiexec() { quiet_msiexec "$wine_run" "$work/msiexec.log" "$@"; }
# install BITS / remove BITS: both packages of that width.
install() {
  local name
  for name in Ostrel OstrelHost; do
    msiexec /i "$(package "$1" "$name")" || fail "installing $name $1-bit returned $?"
  done
}
remove() {
  local name
  for name in Ostrel OstrelHost; do
    msiexec /x "$(package "$1" "$name")" || fail "removing $name $1-bit returned $?"
  done
}
# Both registry views' entries.
all_products() { { products "$wine_run"; products "$wine_run" "$(system_program reg 32)"; } | sort -u; }
entries() {
  local bits
  for bits in "$@"; do
    echo "Ostrel ($bits-bit) | $version | Ostrel | ${folder[$bits]}\\Ostrel\\"
    echo "Ostrel Stand-in Host ($bits-bit) | $version | Ostrel | ${folder[$bits]}\\Ostrel Stand-in Host\\"
  done | sort
}
export OSTREL_REPORT_HTML
OSTREL_REPORT_HTML=$(winpath "$work/report.html")
export OSTREL_LOCAL_CNN="Provider=SQLite;Data Source=ostrel-sample.db"
unset OSTREL_RUNNER_FAIL OSTREL_RUNNER_FAIL_SILENT
client() {
  "$wine_run" "$(system_program cscript "$1")" //nologo "$(winpath "$client_script")" 42 2>&1 |
    tr -d '\r' | grep -E '^(GetLocalCnn|Show)'
}
report="GetLocalCnn: [$OSTREL_LOCAL_CNN]
Show: False"
# works BITS LABEL: that width's client gets the report and its programs
# load the type library.
works() {
  check "$1-bit client, $2" "$report" "$(client "$1")"
  check "$1-bit type library, $2" "loaded, 2 types" \
    "$("$wine_run" "$(winpath "${typelib_check[$1]}")" 2>&1 | tr -d '\r')"
}
# Every key of Ostrel's and of the stand-in host's, in both views.
keys_left() {
  local bits key
  for bits in 64 32; do
    ostrel_keys "$wine_run" HKCR '-' "$(system_program reg "$bits")"
    for key in 'VornHost.Environment' 'VornQuery.Runner' 'CLSID\{9F7D4284-36A2-4750-8D20-5142032ABA89}' \
      'TypeLib\{4092F1C5-1ED7-4298-A3D9-8679F6920AD7}' 'Interface\{22E54A03-2FF5-423B-875D-6E3B2F0DAA7A}'; do
      "$wine_run" "$(system_program reg "$bits")" query "HKCR\\$key" >/dev/null 2>&1 &&
        echo "$bits-bit view: $key"
    done
    "$wine_run" "$(system_program reg "$bits")" query 'HKLM\Software\Ostrel' >/dev/null 2>&1 &&
      echo "$bits-bit view: HKLM\Software\Ostrel"
  done
}

# From nothing installed, whatever an earlier run left.
for bits in 64 32; do
  for name in Ostrel OstrelHost; do msiexec /x "$(package "$bits" "$name")" >/dev/null 2>&1; done
done

install 32
install 64
check "both widths in Programs and Features" "$(entries 32 64)" "$(all_products)"
works 64 "both widths installed"
works 32 "both widths installed"

# Each width removed in turn, the other one still working.
for gone in 64 32; do
  kept=$((96 - gone))
  remove "$gone"
  check "Programs and Features without $gone-bit" "$(entries "$kept")" "$(all_products)"
  works "$kept" "the $gone-bit packages removed"
  check "$gone-bit client, its packages removed (it stops at CreateObject)" "" "$(client "$gone")"
  [[ ! -e ${unix_folder[$gone]}/Ostrel && ! -e "${unix_folder[$gone]}/Ostrel Stand-in Host" ]] ||
    fail "files of the $gone-bit packages left"
  install "$gone"
done

remove 32
remove 64
check "Programs and Features after removing everything" "" "$(all_products)"
check "keys in either view after removing everything" "" "$(keys_left)"
for bits in 64 32; do
  [[ ! -e ${unix_folder[$bits]}/Ostrel && ! -e "${unix_folder[$bits]}/Ostrel Stand-in Host" ]] ||
    fail "files left in ${folder[$bits]}"
done

finish "both widths' packages side by side as expected"
