#!/usr/bin/env bash
# Makes an SQLite database file from the sample schema and seed data
# (host/sql), optionally with one more item that has a long ATP history.
#
#   scripts/make-db.sh FILE [ROWS]
#
# With ROWS, item 90 ("Planetary gear set", class 1, no BOM) gets ROWS ATP
# rows, one per day from 2000-01-01, with quantities between -50 and 50 and
# their running totals. More rows than there are days up to 9999-12-31
# (2 921 939) share their days, at times spread over the day (a few hours
# apart), so that the dates stay in the rows' order. The file is written under a new name and renamed
# into place, so that a failed run leaves no half-made database; an
# existing FILE is replaced.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out=$1
rows=${2:-0}
[[ $rows =~ ^[0-9]+$ ]] || { echo "make-db: ROWS must be a number, not '$rows'" >&2; exit 2; }
command -v sqlite3 >/dev/null || { echo "make-db: the sqlite3 shell is needed (scripts/setup.sh)" >&2; exit 1; }

tmp="$(dirname "$out")/.$(basename "$out").$$.tmp"
trap 'rm -f "$tmp"' EXIT
rm -f "$tmp"
{
  cat "$root/host/sql/schema.sql" "$root/host/sql/seed.sql"
  if ((rows > 0)); then
    days=2921939  # 2000-01-01 to 9999-12-31
    per=$(((rows + days - 1) / days))
    if ((per <= 1)); then
      date="date('2000-01-01', '+' || i || ' days')"
    else
      date="datetime('2000-01-01', '+' || (i / $per) || ' days', '+' || ((i % $per) * (1440 / $per)) || ' minutes')"
    fi
    cat <<SQL
INSERT INTO t_ICItem (FItemID, FNumber, FShortNumber, FName, FModel, FUnitID, FErpClsID)
  VALUES (90, '04.07.0090', '0090', 'Planetary gear set', 'PG-60 ratio 5:1', 2, 1);
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < $rows),
q(i, atp, initial) AS (SELECT i, (i * 7919) % 101 - 50, (i * 7919) % 101 - 45 FROM n)
INSERT INTO ICItemATP (FItemID, FDate, FBomInterID, FATPQty, FTotalATPQty, FInitiATPQty,
                       FTotalInitiATPQty)
SELECT 90, $date, 0, atp, sum(atp) OVER (ORDER BY i),
       initial, sum(initial) OVER (ORDER BY i)
FROM q;
SQL
  fi
} | sqlite3 -bail "$tmp"
mv -f "$tmp" "$out"
trap - EXIT
