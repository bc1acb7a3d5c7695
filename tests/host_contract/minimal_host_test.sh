#!/usr/bin/env bash
# The example host of docs/host-contract.md under Wine: with MinimalHost.dll
# registered (and no stand-in host), the real Ostrel.dll opens its reports
# through a VBScript client; once it is unregistered, Show finds no host.
# Usage: minimal_host_test.sh <wine-test.sh of the build> <Ostrel.dll> <MinimalHost.dll>
#                             <minimal_host_client.vbs> <OstrelHost.dll>
set -uo pipefail
source "$1"
ostrel=$(winpath "$2")
minimal=$(winpath "$3")
client=$(winpath "$4")
standin=$(winpath "$5")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# check LABEL EXPECTED GOT, fail, finish
source "$(dirname "$0")/../packaging/common.sh"

run_client() {
  "$wine_run" cscript //nologo "$client" >"$work/out" 2>"$work/err"
  local rc=$?
  tr -d '\r' <"$work/out"
  if ((rc != 0)); then
    echo "exit $rc"
    tr -d '\r' <"$work/err"
  fi
}

# The example is the only host: the stand-in host's classes go first.
"$wine_run" regsvr32 /u /s "$standin" >/dev/null 2>&1
"$wine_run" regsvr32 /s "$ostrel" || { echo "FAIL: regsvr32 Ostrel.dll"; exit 1; }
"$wine_run" regsvr32 /s "$minimal" || { echo "FAIL: regsvr32 MinimalHost.dll"; exit 1; }

query() {  # the plain form of the ATP query for item $1, then its tail
  printf '%s\n' "select t2.FNumber,t2.FModel,t2.FShortNumber,t2.FName,t3.FName as FUnitName,t1.Fdate" \
    " ,t1.FATPQty,t1.FTotalATPQty,t1.FInitiATPQty,t1.FTotalInitiATPQty" \
    " ,0 as FBomInterID , '' as FBomNumber " "from ICItemATP t1 " \
    "inner join t_ICItem t2 on t1.FItemID=t2.FItemID" \
    "inner join t_MeasureUnit t3 on t2.FUnitID=t3.FItemID" "where t1.FItemID=$1$2"
}
report() {  # the viewer's report for item $1, query tail $2, caption $3
  printf '%s\n' "ATP report (mode 400, filter 400)" "Caption: $3" "User: Integrator (ID 1)" \
    "Connection: Provider=MinimalHost;Data Source=example" "Query:"
  query "$1" "$2"
}

expected="GetLocalCnn: Provider=MinimalHost;Data Source=example
$(report 42 'order by t1.FDate' '查询截止日期：全部')
Show 42: False
$(report 57 "AND t1.FDate<='2026-12-31'" '查询截止日期：12/31/2026 12:00:00 PM')
order by t1.FDate
Show 57: False
$(report -7 'order by t1.FDate' '查询截止日期：全部')
Show -7: False"
check "the example host opens the reports" "$expected" "$(run_client)"

"$wine_run" regsvr32 /u /s "$minimal" || fail "regsvr32 /u MinimalHost.dll"
cannot="ActiveX component can't create object"
check "unregistered, no host is found" "GetLocalCnn failed: 429 | Ostrel.clsATP | $cannot
Show 42 failed: 429 | Ostrel.clsATP | $cannot
Show 57 failed: 429 | Ostrel.clsATP | $cannot
Show -7 failed: 429 | Ostrel.clsATP | $cannot" "$(run_client)"

"$wine_run" regsvr32 /u /s "$ostrel" || fail "regsvr32 /u Ostrel.dll"

finish "the example host works"
