#!/usr/bin/env bash
# The Windows Installer packages under Wine: installing Ostrel's package
# writes exactly the keys that regsvr32 writes, machine-wide and per user (its
# own registry rows, no self-registration) and puts the DLL and its manifest
# in Program Files\Ostrel, without the stand-in host; a script client then
# gets the "no host" error, and with the host's package installed as well
# (ostrel-host.exe with it), the report. Programs and Features shows one entry
# per package, named with its width, with its publisher and location. A
# rebuild of the same version replaces the installed package either way
# round, a newer version replaces an older one, an older one is refused;
# a repair puts back a deleted file and key; INSTALLDIR moves the files and
# the keys with them; an install log is written with /l*v; uninstalling
# leaves no key and no file.
#
# Usage: msi_test.sh <wine-test.sh> <ship dir> <packages dir> <version> <arch> <build_msi.sh>
#                    <source dir>
set -uo pipefail
source "$1"
bin=$2 packages=$3 version=$4 arch=$5 build_msi=$6 source=$7
source "$(dirname "$0")/common.sh"
prefix=${OSTREL_WINEPREFIX:-$(dirname "$wine_run")/wineprefix}
product=$(winpath "$packages/Ostrel-$version-$arch.msi")
host=$(winpath "$packages/OstrelHost-$version-$arch.msi")
installed='C:\Program Files\Ostrel\Ostrel.dll'
folder="$prefix/drive_c/Program Files/Ostrel"
host_folder="$prefix/drive_c/Program Files/Ostrel Stand-in Host"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

msiexec() { quiet_msiexec "$wine_run" "$work/msiexec.log" "$@"; }
client() {
  "$wine_run" cscript //nologo "$(winpath "$source/tests/clients/atp_client.vbs")" "$@" 2>&1 |
    tr -d '\r' | grep -E '^(GetLocalCnn|Show)'
}
bits=32
[[ $arch == x64 ]] && bits=64
# The Programs and Features entries of the two packages at VERSION (default:
# this one), installed in the default folders.
entry() { echo "Ostrel ($bits-bit) | ${1:-$version} | Ostrel | C:\\Program Files\\Ostrel\\"; }
host_entry() {
  echo "Ostrel Stand-in Host ($bits-bit) | ${1:-$version} | Ostrel | C:\\Program Files\\Ostrel Stand-in Host\\"
}
# package VERSION FILE: a package of Ostrel.dll at VERSION, built as the build
# builds its own (each build has a ProductCode of its own).
package() {
  "$build_msi" "$source/packaging/Ostrel.wxs" "$2" "$1" "$arch" Ostrel "$bin" ||
    fail "build_msi.sh could not build $1"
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
check "products after installing" "$(entry)" "$(products "$wine_run")"
check "VBScript, Ostrel installed, no host" \
  "GetLocalCnn failed: 429 | Ostrel.clsATP | ActiveX component can't create object" "$(client)"

msiexec /i "$host" || fail "installing OstrelHost-$version-$arch.msi returned $?"
cmp -s "$host_folder/ostrel-host.exe" "$bin/ostrel-host.exe" ||
  fail "the stand-in host's package has not installed ostrel-host.exe"
check "products with the stand-in host" "$(entry)
$(host_entry)" "$(products "$wine_run")"
check "ostrel-host.exe from the stand-in host's package" "Connection: Provider=SQLite;Data Source=ostrel-sample.db" \
  "$("$wine_run" "C:\Program Files\Ostrel Stand-in Host\ostrel-host.exe" show 42 --no-html 2>&1 |
    tr -d '\r' | grep '^Connection:')"
check "VBScript, Ostrel and the stand-in host installed" \
  "GetLocalCnn: [Provider=SQLite;Data Source=ostrel-sample.db]
Show: False" "$(client 42)"

# A rebuild of the same version replaces the installed package, and the
# first build replaces the rebuild in turn: one entry either way.
package "$version" "$work/rebuild.msi"
for msi in "$work/rebuild.msi" "$packages/Ostrel-$version-$arch.msi"; do
  msiexec /i "$(winpath "$msi")" || fail "installing $(basename "$msi") over $version returned $?"
  check "products after installing $(basename "$msi") over the same version" "$(entry)
$(host_entry)" "$(products "$wine_run")"
  check "the keys after installing $(basename "$msi") over the same version" "$by_regsvr32" \
    "$(ostrel_keys "$wine_run" HKCR "$installed")"
done

# A repair (REINSTALL, which msiexec /f sets) puts back a deleted file and key.
rm -f "$folder/Ostrel.dll"
"$wine_run" reg delete 'HKCR\CLSID\{B67EEA05-8F3C-492F-9DF6-582807D65BBF}' /f >/dev/null 2>&1
msiexec /i "$product" REINSTALL=ALL REINSTALLMODE=amus || fail "repairing returned $?"
check "the keys after a repair" "$by_regsvr32" "$(ostrel_keys "$wine_run" HKCR "$installed")"
cmp -s "$folder/Ostrel.dll" "$bin/Ostrel.dll" || fail "the repair did not put back Ostrel.dll"

# A newer package (the same files, the next patch version) replaces this one.
IFS=. read -r major minor patch <<<"$version"
next="$major.$minor.$((patch + 1))"
package "$next" "$work/next.msi"
msiexec /i "$(winpath "$work/next.msi")" || fail "installing $next over $version returned $?"
check "products after the upgrade" "$(entry "$next")
$(host_entry)" "$(products "$wine_run")"
check "the upgrade's keys are those of regsvr32" "$by_regsvr32" \
  "$(ostrel_keys "$wine_run" HKCR "$installed")"
# An older package does not replace a newer one.
if msiexec /i "$product" >/dev/null 2>&1; then fail "installing $version over $next succeeded"; fi
check "products after a refused downgrade" "$(entry "$next")
$(host_entry)" "$(products "$wine_run")"

msiexec /x "$(winpath "$work/next.msi")" || fail "uninstalling $next returned $?"
msiexec /x "$host" || fail "uninstalling the stand-in host returned $?"
check "Ostrel's keys after uninstalling" "" "$(ostrel_keys "$wine_run" HKCR "$installed")"
check "the stand-in host's keys after uninstalling" "" "$(host_keys)"
if "$wine_run" reg query 'HKLM\Software\Ostrel' >/dev/null 2>&1; then
  fail "HKLM\Software\Ostrel left after uninstalling"
fi
check "products after uninstalling" "" "$(products "$wine_run")"
[[ ! -e $folder && ! -e $host_folder ]] || fail "files left: $(ls -R "$folder" "$host_folder" 2>&1)"

# Into a folder of the administrator's choice (INSTALLDIR), with a log: the
# keys name the DLL there, and so does Programs and Features.
custom='C:\Ostrel Test\Ostrel'
"$wine_run" msiexec /i "$product" /qn "INSTALLDIR=$custom" /l*v "$(winpath "$work/install.log")" \
  >"$work/msiexec.log" 2>&1 || fail "installing into $custom returned $?"
check "the keys with INSTALLDIR" "$by_regsvr32" "$(ostrel_keys "$wine_run" HKCR "$custom\Ostrel.dll")"
check "products with INSTALLDIR" "Ostrel ($bits-bit) | $version | Ostrel | $custom\\" \
  "$(products "$wine_run")"
[[ -f $prefix/drive_c/Ostrel\ Test/Ostrel/Ostrel.dll ]] || fail "Ostrel.dll not in $custom"
grep -aq 'INSTALLDIR' "$work/install.log" 2>/dev/null || fail "no install log written with /l*v"
# An upgrade (here a rebuild) stays in that folder.
msiexec /i "$(winpath "$work/rebuild.msi")" || fail "installing the rebuild into $custom returned $?"
check "the keys after an upgrade in $custom" "$by_regsvr32" \
  "$(ostrel_keys "$wine_run" HKCR "$custom\Ostrel.dll")"
[[ ! -e $folder ]] || fail "the upgrade moved the files out of $custom"
msiexec /x "$(winpath "$work/rebuild.msi")" || fail "uninstalling from $custom returned $?"
check "Ostrel's keys after uninstalling from $custom" "" \
  "$(ostrel_keys "$wine_run" HKCR "$custom\Ostrel.dll")"
[[ ! -e $prefix/drive_c/Ostrel\ Test/Ostrel ]] || fail "files left in $custom: $(ls -laR "$prefix/drive_c/Ostrel Test")"

finish "install, upgrade and uninstall as expected"
