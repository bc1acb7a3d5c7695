#!/usr/bin/env bash
# The script clients under Wine against the registered Ostrel.dll: with the
# stand-in host registered (OstrelHost.dll), with a report that fails, and
# with no environment class registered at all.
# Usage: run_clients.sh <wine-test.sh of the build> <dir with Ostrel.dll and OstrelHost.dll>
#                       <dir of the scripts>
set -uo pipefail
source "$1"
ostrel=$(winpath "$2/Ostrel.dll")
host=$(winpath "$2/OstrelHost.dll")
scripts=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# The report page goes to the scratch folder, not the prefix's temp folder.
export OSTREL_REPORT_HTML
OSTREL_REPORT_HTML=$(winpath "$work/report.html")
# Leading and trailing blanks must reach the client as they are.
export OSTREL_LOCAL_CNN="  Provider=SQLite;Data Source=ostrel-sample.db;  "
unset OSTREL_RUNNER_FAIL OSTREL_RUNNER_FAIL_SILENT

# Run one script and keep the lines it writes that start with one of the
# prefixes the clients use (the stand-in viewer writes its table as well).
run() {
  local name=$1
  shift
  "$wine_run" cscript //nologo "$(winpath "$scripts/$name")" "$@" >"$work/out" 2>"$work/err"
  local rc=$?
  tr -d '\r' <"$work/out" | grep -E '^(GetLocalCnn|Show|call )' || true
  if ((rc != 0)); then
    echo "exit $rc"
    tr -d '\r' <"$work/err"
  fi
}

check() {
  local label=$1 expected=$2 got=$3
  if [[ $got == "$expected" ]]; then
    echo "ok: $label"
  else
    echo "FAIL: $label"
    echo "--- expected"
    echo "$expected"
    echo "--- got"
    echo "$got"
    failures=$((failures + 1))
  fi
}

"$wine_run" regsvr32 /s "$ostrel" || { echo "FAIL: regsvr32 Ostrel.dll"; exit 1; }
"$wine_run" regsvr32 /s "$host" || { echo "FAIL: regsvr32 OstrelHost.dll"; exit 1; }

check "VBScript, stand-in host registered" \
  "GetLocalCnn: [  Provider=SQLite;Data Source=ostrel-sample.db;  ]
Show: False" "$(run atp_client.vbs 42)"

check "JScript, stand-in host registered" \
  "GetLocalCnn: [  Provider=SQLite;Data Source=ostrel-sample.db;  ]
Show: false" "$(run atp_client.js 42)"

check "VBScript, the forms of a Show call" \
  "call item: 0 False
call item, , bom: 0 False
call item, cutoff: 0 False
call item, cutoff, bom: 0 False
call item, 0, 0: 0 False
call text item: 0 False
call statement: 0 (statement)
call no arguments: 449 
call text that is no number: 13 
call too many: 450 " "$(run atp_arguments.vbs 42)"

check "VBScript, an empty connection string" \
  "GetLocalCnn: []" "$(OSTREL_LOCAL_CNN='' run atp_client.vbs)"

# A report that fails with an error text: Show raises -1.
check "VBScript, a failed report" \
  "GetLocalCnn: [  Provider=SQLite;Data Source=ostrel-sample.db;  ]
Show failed: -1 | -1 | No report data today" \
  "$(OSTREL_RUNNER_FAIL='No report data today' run atp_client.vbs 42)"
check "JScript, a failed report" \
  "GetLocalCnn: [  Provider=SQLite;Data Source=ostrel-sample.db;  ]
Show failed: ffffffff | No report data today" \
  "$(OSTREL_RUNNER_FAIL='No report data today' run atp_client.js 42)"

# No environment class (nor any other host component) registered.
"$wine_run" regsvr32 /u /s "$host" || { echo "FAIL: regsvr32 /u OstrelHost.dll"; failures=$((failures + 1)); }
check "VBScript, no environment registered" \
  "GetLocalCnn failed: 429 | Ostrel.clsATP | ActiveX component can't create object
Show failed: 429 | Ostrel.clsATP | ActiveX component can't create object" \
  "$(run atp_client.vbs 42)"
check "JScript, no environment registered" \
  "GetLocalCnn failed: 800a01ad | ActiveX component can't create object
Show failed: 800a01ad | ActiveX component can't create object" "$(run atp_client.js 42)"

"$wine_run" regsvr32 /u /s "$ostrel" || { echo "FAIL: regsvr32 /u Ostrel.dll"; failures=$((failures + 1)); }

if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
