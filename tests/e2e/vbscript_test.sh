#!/usr/bin/env bash
# VBScript clients of the registered component under Wine: nothing is
# registered by hand beyond regsvr32 of Ostrel.dll and OstrelHost.dll. One
# shows the report of a BOM item with a cut-off date as a VBScript Date and
# finds it presented and written; one sees a failing report as Err shows it.
#
# Usage: vbscript_test.sh <wine-test.sh of the build> <Ostrel.dll> <OstrelHost.dll>
#                        <folder of this script>
set -uo pipefail
source "$1"
here=$4
failures=0
work=$(mktemp -d)

dlls=("$(winpath "$2")" "$(winpath "$3")")
trap 'for dll in "${dlls[@]}"; do "$wine_run" regsvr32 /u /s "$dll"; done; rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

for dll in "${dlls[@]}"; do
  "$wine_run" regsvr32 /s "$dll" || fail "regsvr32 $dll returned $?"
done

# cscript SCRIPT ARGS...: output with Linux line ends in $work/out.
cscript() {
  local script=$1
  shift
  "$wine_run" cscript //nologo "$(winpath "$here/$script")" "$@" >"$work/out.raw" 2>&1
  status=$?
  tr -d '\r' <"$work/out.raw" >"$work/out"
}

# ------------------------------------------------------------ a report shown
# Today as the expected files of the demo fix it.
export OSTREL_REPORT_HTML OSTREL_TODAY=2026-12-22
OSTREL_REPORT_HTML=$(winpath "$work/report.html")
cscript show_report.vbs 57 2027 1 31 1101
((status == 0)) || fail "show_report.vbs: exit status $status: $(cat "$work/out")"
tail -n 1 "$work/out" | grep -qx "Show returned False" || fail "Show did not return False"
grep -qxF "HTML report: $OSTREL_REPORT_HTML" "$work/out" || fail "the page's path was not printed"
grep -v -e "^HTML report: " -e "^Show returned " "$work/out" >"$work/table"
if ! diff -u "$here/expected/show_57_date_2027-01-31_bom_1101.txt" "$work/table"; then
  fail "the report differs from the seed data's"
fi
if [[ -f $work/report.html ]]; then
  rows=$(grep -o '<tr>' "$work/report.html" | wc -l)
  ((rows == 5)) || fail "the page has $rows table rows, expected a heading and 4"
  grep -q '<path class="total"' "$work/report.html" || fail "the page has no chart"
else
  fail "no page written at $OSTREL_REPORT_HTML"
fi

# ------------------------------------------------------------ a failing report
rm -f "$work/report.html"
export OSTREL_RUNNER_FAIL="The report server is busy."
cscript show_failure.vbs 57 2027 1 31 1101
unset OSTREL_RUNNER_FAIL
expected=$'Err.Number=-1\nErr.Source=-1\nErr.Description=The report server is busy.'
[[ $(cat "$work/out") == "$expected" ]] || fail "failing report: got '$(cat "$work/out")'"
[[ -e $work/report.html ]] && fail "failing report: a page was written"

# A failing report without error text: no error, no viewer.
export OSTREL_RUNNER_FAIL_SILENT=1
cscript show_failure.vbs 57 2027 1 31 1101
unset OSTREL_RUNNER_FAIL_SILENT
[[ $(head -n 1 "$work/out") == "Err.Number=0" ]] || fail "silent failure: got '$(cat "$work/out")'"
[[ -e $work/report.html ]] && fail "silent failure: a page was written"

if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "VBScript clients saw the report and the failure as expected"
