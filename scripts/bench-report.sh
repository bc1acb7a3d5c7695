#!/usr/bin/env bash
# The report at scale, against SQLite itself: makes databases of an item with
# a long ATP history (scripts/make-db.sh), then runs, pair by pair,
# `ostrel-host show` in each output form and the sqlite3 shell running the
# same query in the form a user would take instead, each into a file, and
# prints side by side the median wall time of each, the median of the pairs'
# ratios, the peak resident memory of each (GNU time) and the sizes of what
# they wrote. Where valgrind is installed it also counts the instructions of
# one run of each (callgrind: exact, and the same on a busy machine), up to
# --instructions-up-to ROWS (a run under callgrind is some 50 times slower).
# A benchmark, not a test: it asserts nothing.
#
#   scripts/bench-report.sh [--quick] [--forms LIST] [--instructions-up-to ROWS]
#                           [ROWS...] [-- PAIRS]
#
# ROWS default to 10000 1000000 10000000; PAIRS (runs of each, alternating)
# to 5. The forms (LIST, comma-separated) and what the shell does instead:
#   table     the terminal table into a file plus the HTML page / sqlite3 (list mode)
#   csv       --format csv                                      / sqlite3 -csv
#   csv-wide  --format csv --wide                               / sqlite3 -csv
#   json      --format json                                     / sqlite3 -json
# --quick: 10000 and 100000 rows, 3 pairs, the table and csv-wide.
# Instructions are counted up to 1000000 rows unless told otherwise.
# The databases are kept in build/bench and made again only when missing.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sizes=()
pairs=
forms=table,csv,csv-wide,json
counted=1000000
quick=0
while [[ $# -gt 0 ]]; do
  case $1 in
    --) pairs=$2; break ;;
    --quick) quick=1 ;;
    --forms) forms=$2; shift ;;
    --instructions-up-to) counted=$2; shift ;;
    *) sizes+=("$1") ;;
  esac
  shift
done
if ((quick)); then
  ((${#sizes[@]})) || sizes=(10000 100000)
  pairs=${pairs:-3}
  forms=table,csv-wide
fi
((${#sizes[@]})) || sizes=(10000 1000000 10000000)
pairs=${pairs:-5}
command -v /usr/bin/time >/dev/null || { echo "bench-report: GNU time is needed" >&2; exit 1; }
callgrind=0
command -v valgrind >/dev/null && callgrind=1

cd "$root"
cmake --preset native >/dev/null
cmake --build --preset native --target ostrel-host >&2
host=$root/build/native/apps/ostrel-host
bench=$root/build/bench
mkdir -p "$bench"
# The summary's today, fixed so that every run writes the same report.
export OSTREL_TODAY=2027-01-02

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

# The two commands of a form: host_args (after `show 90 --database DB`) and
# shell_args (before the database).
commands() {
  local form=$1 rows=$2
  case $form in
    table) host_args=(--html "$bench/page-$rows.html"); shell_args=() ;;
    csv) host_args=(--format csv); shell_args=(-csv) ;;
    csv-wide) host_args=(--format csv --wide); shell_args=(-csv) ;;
    json) host_args=(--format json); shell_args=(-json) ;;
    *) echo "bench-report: no form '$form' (table, csv, csv-wide, json)" >&2; exit 2 ;;
  esac
}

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

# instructions IN COMMAND...: the instructions of one run under callgrind.
instructions() {
  local in=$1
  shift
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" <"$in" 2>&1 >/dev/null |
    awk '/Collected :/ { print $NF }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }
mb() { awk -v b="$(wc -c <"$1")" 'BEGIN { printf "%.2f MB", b / 1e6 }'; }

printf '\n%-9s %-9s %9s %9s %7s %9s %9s %7s %10s %10s %7s %10s %10s %10s %10s\n' rows form \
  "host s" "shell s" ratio "host cpu" "shell cpu" ratio "host Ir" "shell Ir" ratio \
  "host RSS" "shell RSS" "host out" "shell out"
IFS=, read -r -a form_list <<<"$forms"
for rows in "${sizes[@]}"; do
  db=$bench/atp-$rows.db
  [[ -f $db ]] || "$root/scripts/make-db.sh" "$db" "$rows"
  for form in "${form_list[@]}"; do
    commands "$form" "$rows"
    out=$bench/$form-$rows
    : >"$bench/pairs"
    for ((i = 0; i < pairs; i++)); do
      read -r hw hm hc < <(run host /dev/null "$out.host" "$host" show 90 --database "$db" \
        "${host_args[@]}")
      read -r sw sm sc < <(run shell "$bench/query.sql" "$out.shell" sqlite3 "${shell_args[@]}" \
        "$db")
      echo "$hw $sw $hm $sm $hc $sc" >>"$bench/pairs"
    done
    host_s=$(awk '{ print $1 / 1e6 }' "$bench/pairs" | median)
    shell_s=$(awk '{ print $2 / 1e6 }' "$bench/pairs" | median)
    ratio=$(awk '{ print $1 / $2 }' "$bench/pairs" | median)
    host_cpu=$(awk '{ print $5 }' "$bench/pairs" | median)
    shell_cpu=$(awk '{ print $6 }' "$bench/pairs" | median)
    cpu_ratio=$(awk '{ print ($6 > 0 ? $5 / $6 : 0) }' "$bench/pairs" | median)
    host_rss=$(awk '{ print $3 }' "$bench/pairs" | sort -g | tail -n 1)
    shell_rss=$(awk '{ print $4 }' "$bench/pairs" | sort -g | tail -n 1)
    host_ir=- shell_ir=- ir_ratio=-
    if ((callgrind && rows <= counted)); then
      host_ir=$(instructions /dev/null "$host" show 90 --database "$db" "${host_args[@]}")
      shell_ir=$(instructions "$bench/query.sql" sqlite3 "${shell_args[@]}" "$db")
      ir_ratio=$(awk -v h="$host_ir" -v s="$shell_ir" 'BEGIN { printf "%.2fx", h / s }')
      host_ir=$(awk -v v="$host_ir" 'BEGIN { printf "%.4g", v }')
      shell_ir=$(awk -v v="$shell_ir" 'BEGIN { printf "%.4g", v }')
    fi
    printf '%-9s %-9s %9.3f %9.3f %6.2fx %9.2f %9.2f %6.2fx %10s %10s %7s %10s %10s %10s %10s\n' \
      "$rows" "$form" "$host_s" "$shell_s" "$ratio" "$host_cpu" "$shell_cpu" "$cpu_ratio" \
      "$host_ir" "$shell_ir" "$ir_ratio" "$(mib "$host_rss")" "$(mib "$shell_rss")" \
      "$(mb "$out.host")" "$(mb "$out.shell")"
  done
done
echo
echo "s: median wall time; cpu: median user + system time (steadier on a busy machine);"
echo "ratio: the median of $pairs pairs' ratios (host / shell); Ir: instructions of one run"
echo "(callgrind, exact; - where not counted); RSS: the largest peak of the runs;"
echo "out: what each wrote to standard output (the table's page is build/bench/page-ROWS.html)"
