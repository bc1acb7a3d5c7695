#!/usr/bin/env bash
# A long report end to end: an item with a few thousand ATP rows in a
# database file made from host/sql, shown with `ostrel-host show --database`.
# Every row reaches the terminal table and the CSV export, in order and with
# its figures; the chart keeps the lowest point of a dip of one day; the page
# stays short; the database is not written to. Then the clear errors of a
# missing, a damaged and a locked database file.
#
# Usage: scale_test.sh <ostrel-host> <scripts/make-db.sh>
set -uo pipefail
host=$1
make_db=$2
failures=0
work=$(mktemp -d)
locker=
trap '[[ -n $locker ]] && kill "$locker" 2>/dev/null; rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

rows=3000
db=$work/long.db
"$make_db" "$db" "$rows" || { echo "FAIL: make-db.sh"; exit 1; }
# One day, in the middle, far below every other.
sqlite3 "$db" "update ICItemATP set FTotalATPQty = -5000 where FItemID = 90 and FDate = '2004-08-25'"
before=$(sha256sum <"$db")

# --wide: every row carries the item's number, to find the rows by.
"$host" show 90 --database "$db" --wide --html "$work/page.html" >"$work/out" 2>"$work/err"
status=$?
((status == 0)) || fail "show: exit status $status: $(cat "$work/err")"

# Date and cumulative ATP of every row, as the table shows them and as the
# database holds them.
# (A short day's balance carries the word "short".)
awk -F'|' '/^\| 04\.07\.0090 /{gsub(/ |short/, "", $7); gsub(/ |short/, "", $9); print $7, $9}' \
  "$work/out" >"$work/shown"
sqlite3 -separator ' ' "$db" \
  "select FDate, FTotalATPQty from ICItemATP where FItemID = 90 order by FDate" >"$work/held"
if ! diff -q "$work/held" "$work/shown" >/dev/null; then
  fail "the terminal table does not show every row in order ($(wc -l <"$work/shown") of $rows)"
  diff "$work/held" "$work/shown" | head -5
fi
grep -qE "^$rows rows(; short: .*)?$" "$work/out" || fail "no line '$rows rows'"
grep -q "^Connection: Provider=SQLite;Data Source=$db\$" "$work/out" ||
  fail "the connection does not name the file: $(grep '^Connection' "$work/out")"

# The CSV export has every row as well, in order, after its header.
"$host" show 90 --database "$db" --format csv --no-html >"$work/csv" 2>"$work/err" ||
  fail "show --format csv: $(cat "$work/err")"
tr -d '\r' <"$work/csv" | awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next }
  { print $col["Date"], $col["Cumulative ATP"] }' >"$work/exported"
if ! diff -q "$work/held" "$work/exported" >/dev/null; then
  fail "the CSV export does not hold every row in order ($(wc -l <"$work/exported") of $rows)"
  diff "$work/held" "$work/exported" | head -5
fi

# A reader that takes the first line and goes (the rest is far more than a
# pipe holds): the command ends with a status that is not success, as
# after SIGPIPE, and without a message.
for form in "--format csv" "--no-html"; do
  read -r -a args <<<"$form"
  "$host" show 90 --database "$db" "${args[@]}" 2>"$work/err" | head -n1 >"$work/first"
  status=${PIPESTATUS[0]}
  ((status == 141)) && [[ ! -s $work/err && -s $work/first ]] ||
    fail "show $form | head -n1: status $status: $(head -c 300 "$work/err")"
done

# The chart (its drawing for a wide window, by month at this length): the
# lowest point of the balance's lines is at -5000 on the axis.
page=$work/page.html
grep -q "$rows rows, drawn by month" "$page" || fail "the chart does not say it is drawn by month"
read -r lowest expected < <(awk '
  /class="chart narrow"/ { exit }
  match($0, /y="[-0-9.]+" text-anchor="end" class="tick">-?[0-9]+</) {
    s = substr($0, RSTART, RLENGTH); split(s, p, "\""); y = p[2] - 4
    v = s; sub(/.*>/, "", v); sub(/</, "", v); tick[v + 0] = y; last = v + 0
  }
  /<path class="(total|lowest)"/ {
    # The step line: "Mx y", then "Hx" and "Vy"; the levels are M and V.
    s = $0; sub(/.* d="/, "", s); sub(/".*/, "", s)
    gsub(/[MHV]/, " &", s)
    n = split(s, parts, " ")
    for (i = 1; i <= n; i++) {
      if (parts[i] ~ /^V/) { y = substr(parts[i], 2) + 0; if (y > max) max = y }
      if (parts[i] ~ /^M/) { y = parts[i + 1] + 0; if (y > max) max = y }
    }
  }
  END {
    # The y of -5000 from the ticks 0 and another one.
    other = last == 0 ? -2000 : last
    printf "%.1f %.1f\n", max, tick[0] + (-5000 / other) * (tick[other] - tick[0])
  }' "$page")
awk -v a="$lowest" -v b="$expected" 'BEGIN { d = a - b; exit !(d < 0.2 && d > -0.2) }' ||
  fail "the chart's lowest point is at y=$lowest, -5000 is at y=$expected"
size=$(wc -c <"$page")
((size < 300000)) || fail "the page of $rows rows is $size bytes"
grep -qE "The table shows [0-9]+ of the $rows rows" "$page" ||
  fail "the page does not say which rows it shows"

[[ $(sha256sum <"$db") == "$before" ]] || fail "the database file changed"

# ------------------------------------------------------------ bad databases
expect_error() {
  local what=$1 file=$2 message=$3
  "$host" show 90 --database "$file" --html "$work/bad.html" >"$work/out" 2>"$work/err"
  local status=$?
  ((status != 0)) || fail "$what: exit status 0"
  grep -qF -- "$message" "$work/err" || fail "$what: no '$message' in: $(cat "$work/err")"
  grep -qF -- "$file" "$work/err" || fail "$what: the file is not named in: $(cat "$work/err")"
  [[ -e $work/bad.html ]] && fail "$what: a page was written"
  [[ -e $work/missing.db ]] && fail "$what: a database was created"
}
expect_error "missing file" "$work/missing.db" "unable to open database file"
head -c 4096 /dev/urandom >"$work/damaged.db"
expect_error "damaged file" "$work/damaged.db" "file is not a database"
cp "$db" "$work/locked.db"
# Another program holds the file locked for as long as its input stays
# open: the check waits until the lock is taken, not for a time.
mkfifo "$work/lock-input"
sqlite3 "$work/locked.db" <"$work/lock-input" >/dev/null 2>&1 &
locker=$!
exec 7>"$work/lock-input"
# (It waits for a probe's read to end rather than fail, and ends at once
# if it cannot take the lock.)
printf '.bail on\n.timeout 60000\nBEGIN EXCLUSIVE;\n' >&7
while kill -0 "$locker" 2>/dev/null && sqlite3 "$work/locked.db" "select count(*) from sqlite_schema" >/dev/null 2>&1; do
  sleep 0.1
done
kill -0 "$locker" 2>/dev/null || fail "the program that should hold the lock has ended"
expect_error "locked file" "$work/locked.db" "database is locked"
exec 7>&-
wait "$locker"
locker=

if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "every one of $rows rows shown in order, the dip charted at its depth, bad files refused"
