#!/usr/bin/env bash
# Ostrel.dll without registration under Wine: a program with the DLL and its
# side-by-side manifest beside it, in a prefix where nothing of Ostrel is
# registered, creates Ostrel.clsATP through an activation context built from
# the manifest and calls it through the slots and through IDispatch: first
# with no host (the 429 error both ways), then with the stand-in host; then
# through an application manifest of the program instead of a context of
# its own.
#
# Usage: regfree_test.sh <wine-test.sh> <bin dir> <regfree_client.exe>
set -uo pipefail
source "$1"
bin=$2 client=$3
source "$(dirname "$0")/common.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT


# The program's folder: the client, Ostrel.dll and Ostrel.manifest.
app="$work/app"
mkdir -p "$app"
cp "$client" "$bin/Ostrel.dll" "$bin/Ostrel.manifest" "$app/"
run() {
  "$wine_run" "$(winpath "$app/$(basename "$client")")" "$(winpath "$app/Ostrel.manifest")" 42 \
    2>&1 | tr -d '\r'
}

export OSTREL_REPORT_HTML
OSTREL_REPORT_HTML=$(winpath "$work/report.html")
export OSTREL_LOCAL_CNN="Provider=SQLite;Data Source=regfree.db"
unset OSTREL_RUNNER_FAIL OSTREL_RUNNER_FAIL_SILENT

# Nothing of Ostrel registered, whatever an earlier run left.
"$wine_run" regsvr32 /u /s "$(winpath "$bin/Ostrel.dll")"
"$wine_run" regsvr32 /u /s "$(winpath "$bin/OstrelHost.dll")"
check "nothing of Ostrel registered" "" "$(ostrel_keys "$wine_run" HKCR "$(winpath "$app/Ostrel.dll")")"

not_found="before the context: ProgID 0x800401F3, create 0x80040154"
check "no host" "$not_found
in the context: ProgID 0x00000000
create by class ID 0x00000000
create by ProgID 0x00000000
slot GetLocalCnn failed 0x800A01AD Ostrel.clsATP: ActiveX component can't create object
slot Show failed 0x800A01AD Ostrel.clsATP: ActiveX component can't create object
dispatch GetLocalCnn (0x60030001): exception 0x800A01AD Ostrel.clsATP: ActiveX component can't create object
dispatch Show (0x60030000): exception 0x800A01AD Ostrel.clsATP: ActiveX component can't create object
${not_found/before/after}" "$(run)"

"$wine_run" regsvr32 /s "$(winpath "$bin/OstrelHost.dll")" || check "regsvr32 OstrelHost.dll" 0 $?
check "the stand-in host registered" "$not_found
in the context: ProgID 0x00000000
create by class ID 0x00000000
create by ProgID 0x00000000
slot GetLocalCnn: [Provider=SQLite;Data Source=regfree.db]
slot Show: 0
dispatch GetLocalCnn (0x60030001): [Provider=SQLite;Data Source=regfree.db]
dispatch Show (0x60030000): 0
${not_found/before/after}" "$(run | grep -E '^(before|in the|create|slot|dispatch|after)')"
# The other way, as the README gives it: no context of the program's own,
# but an application manifest beside it that depends on the assembly
# "Ostrel" (its version and architecture as Ostrel.manifest names them).
identity=$(tr -d '\r\n' <"$app/Ostrel.manifest" | grep -o '<assemblyIdentity[^>]*>')
version=$(sed -n 's/.* version="\([^"]*\)".*/\1/p' <<<"$identity")
arch=$(sed -n 's/.* processorArchitecture="\([^"]*\)".*/\1/p' <<<"$identity")
cat >"$app/$(basename "$client").manifest" <<XML
<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <dependency>
    <dependentAssembly>
      <assemblyIdentity type="win32" name="Ostrel" version="$version"
                        processorArchitecture="$arch" />
    </dependentAssembly>
  </dependency>
</assembly>
XML
in_process() {
  "$wine_run" "$(winpath "$app/$(basename "$client")")" - 42 2>&1 | tr -d '\r' |
    grep -E '^(in the|create|slot|dispatch)'
}
check "the application manifest" "in the process: ProgID 0x00000000
create by class ID 0x00000000
create by ProgID 0x00000000
slot GetLocalCnn: [Provider=SQLite;Data Source=regfree.db]
slot Show: 0
dispatch GetLocalCnn (0x60030001): [Provider=SQLite;Data Source=regfree.db]
dispatch Show (0x60030000): 0" "$(in_process)"
rm "$app/$(basename "$client").manifest"
check "without the application manifest" "in the process: ProgID 0x800401F3
create by class ID 0x80040154
create by ProgID 0x800401F3" "$(in_process)"

"$wine_run" regsvr32 /u /s "$(winpath "$bin/OstrelHost.dll")"
check "still nothing of Ostrel registered" "" \
  "$(ostrel_keys "$wine_run" HKCR "$(winpath "$app/Ostrel.dll")")"

finish "registration-free use as expected"
