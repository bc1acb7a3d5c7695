#!/usr/bin/env bash
# The report at scale, against SQLite itself: makes databases of an item with
# a long ATP history (scripts/make-db.sh), then runs, pair by pair,
# `ostrel-host show` (the terminal table into a file plus the HTML page) and
# the sqlite3 shell running the same query into a file, and prints side by
# side the median wall time of each, the median of the pairs' ratios, the
# peak resident memory of each (GNU time) and the sizes of what they wrote.
# A benchmark, not a test: it asserts nothing.
#
#   scripts/bench-report.sh [ROWS...] [-- PAIRS]
#
# ROWS default to 100000 1000000; PAIRS (runs of each, alternating) to 5.
# The databases are kept in build/bench and made again only when missing.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sizes=()
pairs=5
while [[ $# -gt 0 ]]; do
  if [[ $1 == -- ]]; then
    pairs=$2
    break
  fi
  sizes+=("$1")
  shift
done
((${#sizes[@]})) || sizes=(100000 1000000)
command -v /usr/bin/time >/dev/null || { echo "bench-report: GNU time is needed" >&2; exit 1; }

cd "$root"
cmake --preset native >/dev/null
cmake --build --preset native --target ostrel-host >&2
host=$root/build/native/apps/ostrel-host
bench=$root/build/bench
mkdir -p "$bench"

# The query that the component writes for item 90 (no cut-off, no BOM), as
# the gateway hands it to SQLite.
cat >"$bench/query.sql" <<'SQL'
select t2.FNumber,t2.FModel,t2.FShortNumber,t2.FName,t3.FName as FUnitName,t1.Fdate
 ,t1.FATPQty,t1.FTotalATPQty,t1.FInitiATPQty,t1.FTotalInitiATPQty
 ,0 as FBomInterID , '' as FBomNumber 
from ICItemATP t1 
inner join t_ICItem t2 on t1.FItemID=t2.FItemID
inner join t_MeasureUnit t3 on t2.FUnitID=t3.FItemID
where t1.FItemID=90 order by t1.FDate;
SQL

# run NAME IN OUT COMMAND...: runs COMMAND with standard input from IN and
# output into OUT; prints its wall time in microseconds, its peak KiB and its
# processor time (user and system) in seconds.
run() {
  local rss=$bench/$1.rss in=$2 out=$3
  shift 3
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f "%M %U %S" -o "$rss" "$@" <"$in" >"$out"
  end=$(date +%s%N)
  read -r kib user system <"$rss"
  echo "$(((end - start) / 1000)) $kib $(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '\n%-9s %10s %10s %7s %10s %10s %7s %11s %11s %9s %10s %10s\n' rows "host s" "sqlite3 s" \
  ratio "host cpu" "sqlite cpu" ratio "host RSS" "sqlite RSS" page table "sqlite out"
for rows in "${sizes[@]}"; do
  db=$bench/atp-$rows.db
  [[ -f $db ]] || "$root/scripts/make-db.sh" "$db" "$rows"
  : >"$bench/pairs"
  for ((i = 0; i < pairs; i++)); do
    read -r hw hm hc < <(run host /dev/null "$bench/table-$rows.txt" \
      "$host" show 90 --database "$db" --html "$bench/page-$rows.html")
    read -r sw sm sc < <(run sqlite "$bench/query.sql" "$bench/sqlite-$rows.txt" sqlite3 "$db")
    echo "$hw $sw $hm $sm $hc $sc" >>"$bench/pairs"
  done
  host_s=$(awk '{ print $1 / 1e6 }' "$bench/pairs" | median)
  sqlite_s=$(awk '{ print $2 / 1e6 }' "$bench/pairs" | median)
  ratio=$(awk '{ print $1 / $2 }' "$bench/pairs" | median)
  host_cpu=$(awk '{ print $5 }' "$bench/pairs" | median)
  sqlite_cpu=$(awk '{ print $6 }' "$bench/pairs" | median)
  cpu_ratio=$(awk '{ print ($6 > 0 ? $5 / $6 : 0) }' "$bench/pairs" | median)
  host_rss=$(awk '{ print $3 }' "$bench/pairs" | sort -g | tail -n 1)
  sqlite_rss=$(awk '{ print $4 }' "$bench/pairs" | sort -g | tail -n 1)
  mib() { awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }
  mb() { awk -v b="$(wc -c <"$1")" 'BEGIN { printf "%.2f MB", b / 1e6 }'; }
  printf '%-9s %10.3f %10.3f %6.2fx %10.2f %10.2f %6.2fx %11s %11s %9s %10s %10s\n' "$rows" \
    "$host_s" "$sqlite_s" "$ratio" "$host_cpu" "$sqlite_cpu" "$cpu_ratio" "$(mib "$host_rss")" \
    "$(mib "$sqlite_rss")" "$(mb "$bench/page-$rows.html")" "$(mb "$bench/table-$rows.txt")" \
    "$(mb "$bench/sqlite-$rows.txt")"
done
echo
echo "s: median wall time; cpu: median user + system time (steadier on a busy machine);"
echo "ratio: the median of $pairs pairs' ratios (host / sqlite3); RSS: the largest peak of the runs"
