#!/usr/bin/env bash
# The demo, end to end: ostrel-host shows the ATP reports of the sample
# database in every form (terminal, CSV, JSON, page), each as the seed data
# gives it (expected/NAME.*, one name per command line, checked by hand
# against host/sql/seed.sql). Also where the page goes, its other commands,
# its answers to bad arguments, reports with nothing to show and failing
# reports.
#
# Usage: demo_test.sh native <ostrel-host> <expected dir>
#        demo_test.sh wine <ostrel-host.exe> <expected dir> <wine-test.sh of the build> <Ostrel.dll>
#                     <OstrelHost.dll>
# Under Wine the two DLLs are registered with regsvr32 first and
# unregistered at the end.
set -uo pipefail
mode=$1
host=$2
expected=$3
failures=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

if [[ $mode == wine ]]; then
  source "$4"
  dlls=("$(winpath "$5")" "$(winpath "$6")")
  for dll in "${dlls[@]}"; do
    "$wine_run" regsvr32 /s "$dll" || fail "regsvr32 $dll returned $?"
  done
  trap 'for dll in "${dlls[@]}"; do "$wine_run" regsvr32 /u /s "$dll"; done; rm -rf "$work"' EXIT
  run() { "$wine_run" "$host" "$@"; }
  html_setting() { winpath "$1"; }
  export OSTREL_DEMO_RUN="$wine_run|$host"
else
  run() { "$host" "$@"; }
  html_setting() { echo "$1"; }
  export OSTREL_DEMO_RUN=$host
fi

# run_host OUT ERR ARGS...: runs ostrel-host, line ends as on Linux; the
# exit status is in $status.
run_host() {
  local out=$1 err=$2
  shift 2
  run "$@" >"$out.raw" 2>"$err.raw"
  status=$?
  tr -d '\r' <"$out.raw" >"$out"
  tr -d '\r' <"$err.raw" >"$err"
}

# ------------------------------------------------------------ reports
# Each sample report in each form against its expected file: NAME.txt (the
# terminal report, no colour), NAME.csv (byte for byte: CRLF line ends),
# NAME.json and NAME.html (the page, today fixed). With
# OSTREL_UPDATE_EXPECTED=1 the files are written instead, to be read and
# checked by hand against host/sql/seed.sql before they are committed.
export OSTREL_TODAY=2026-12-22 XDG_CACHE_HOME=$work/cache
unset NO_COLOR
update=${OSTREL_UPDATE_EXPECTED:-}
# expect FILE GOT WHAT: GOT is as expected/FILE.
expect() {
  if [[ -n $update ]]; then
    cp "$2" "$expected/$1"
  elif ! diff -u "$expected/$1" "$2" >"$work/diff"; then
    fail "$3: differs from expected/$1"
    head -n 40 "$work/diff"
  fi
}
cases=(
  "show_57_date_2026-12-31_bom_1101|show 57 --date 2026-12-31 --bom 1101"
  "show_57_date_2027-01-31_bom_1101|show 57 --date 2027-01-31 --bom 1101"
  "show_42|show 42"
  "show_42_wide|show 42 --wide"
  "show_57_bom_1103|show 57 --bom 1103"
  "show_71_date_2026-12-20T08:00|show 71 --date 2026-12-20T08:00"
  "show_63_date_2026-12-31|show 63 --date 2026-12-31"
  "show_42_date_2026-10-01|show 42 --date 2026-10-01"
  "show_88|show 88"
)
for entry in "${cases[@]}"; do
  name=${entry%%|*}
  read -r -a args <<<"${entry#*|}"
  html="$work/$name.html"
  run_host "$work/out" "$work/err" "${args[@]}" --html "$(html_setting "$html")"
  if ((status != 0)); then
    fail "${args[*]}: exit status $status: $(cat "$work/err")"
    continue
  fi
  # The page's path comes last; the rest is the report as the terminal shows it.
  last=$(tail -n 1 "$work/out")
  [[ $last == "HTML report: $(html_setting "$html")" ]] || fail "${args[*]}: last line '$last'"
  head -n -1 "$work/out" >"$work/table"
  expect "$name.txt" "$work/table" "${args[*]}"
  expect "$name.html" "$html" "${args[*]}: the page"
  rows=$(grep -c '^| [0-9]' "$work/table")
  # One bar per row in the ATP paths (one path above zero, one below) of the
  # drawing for a wide window (the phone's may draw weeks).
  got=$(sed '/class="chart narrow"/,$d' "$html" 2>/dev/null |
    grep -o '<path class="atp [a-z]*" fill="[^"]*" d="[^"]*"' | grep -o 'M' | wc -l)
  ((got == rows)) || fail "${args[*]}: $got bars in the chart for $rows rows"

  run_host "$work/out" "$work/err" "${args[@]}" --format csv --no-html
  ((status == 0)) || fail "${args[*]} --format csv: exit status $status: $(cat "$work/err")"
  expect "$name.csv" "$work/out.raw" "${args[*]} --format csv"
  # A header row and one record per row, each ended by CRLF.
  records=$(wc -l <"$work/out.raw")
  crlf=$(grep -c $'\r$' "$work/out.raw")
  ((records == rows + 1 && crlf == records)) ||
    fail "${args[*]} --format csv: $records records ($crlf with CRLF) for $rows rows"

  run_host "$work/out" "$work/err" "${args[@]}" --format json --no-html
  ((status == 0)) || fail "${args[*]} --format json: exit status $status: $(cat "$work/err")"
  expect "$name.json" "$work/out" "${args[*]} --format json"
  if command -v python3 >/dev/null; then
    python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); assert len(d["rows"]) == int(sys.argv[2]), len(d["rows"]); assert d["summary"]["rows"] == len(d["rows"])' \
      "$work/out" "$rows" || fail "${args[*]} --format json: not JSON with every row"
  fi
done

# Where the page goes: standard output (the page alone), nowhere, or beside
# an export (its path on standard error).
run_host "$work/out" "$work/err" show 42 --html -
((status == 0)) || fail "--html -: exit status $status"
expect show_42.html "$work/out" "show 42 --html -"
run_host "$work/out" "$work/err" show 42 --no-html
((status == 0)) && ! grep -q "HTML report" "$work/out" "$work/err" || fail "--no-html: a page"
[[ -e $work/cache ]] && fail "--no-html: something was written to $work/cache"
run_host "$work/out" "$work/err" show 42 --format json --html "$(html_setting "$work/beside.html")"
grep -qxF "HTML report: $(html_setting "$work/beside.html")" "$work/err" && [[ -s $work/beside.html ]] ||
  fail "--format json --html FILE: no page, or its path not on standard error"
# A page that cannot be written says why, and keeps nothing half-written.
run_host "$work/out" "$work/err" show 42 --html "$(html_setting "$work/no/such/folder/p.html")"
((status == 1)) && grep -q "could not be written to .*p.html: " "$work/err" ||
  fail "unwritable page: status $status: $(cat "$work/err")"
if [[ $mode == native ]]; then
  grep -q "No such file or directory" "$work/err" || fail "unwritable page: $(cat "$work/err")"
  # By default the page goes to the user's own folder.
  run_host "$work/out" "$work/err" show 42
  [[ $(tail -n 1 "$work/out") == "HTML report: $work/cache/ostrel/atp-report.html" &&
    -s $work/cache/ostrel/atp-report.html ]] || fail "default page: $(tail -n 1 "$work/out")"
  # In a terminal short days are marked and red, unless NO_COLOR says
  # otherwise; a daily value below zero is plain.
  if command -v script >/dev/null; then
    script -qec "$host show 88 --no-html" /dev/null >"$work/tty" 2>&1
    grep -qF $'| 2026-10-25 | -18 | \e[31mshort \e[0m      \e[31m-6\e[0m |' "$work/tty" ||
      fail "terminal: no red mark of a short day"
    grep -qF $'\e[31m-18' "$work/tty" && fail "terminal: a daily value below zero in red"
    NO_COLOR=1 script -qec "$host show 88 --no-html" /dev/null >"$work/tty" 2>&1
    grep -q $'\e' "$work/tty" && fail "terminal with NO_COLOR: escape sequences"
    grep -qF -- '| 2026-10-25 | -18 | short       -6 |' "$work/tty" ||
      fail "terminal with NO_COLOR: no mark of a short day"
  fi
fi

# ------------------------------------------------------------ other commands
run_host "$work/out" "$work/err" items
((status == 0)) || fail "items: exit status $status: $(cat "$work/err")"
for line in "|     42 | 01.02.0042 | Hex bolt           | M8x30 grade 8.8 zinc |     1 |       5 |" \
  "|     57 | 03.01.0057 | Gearbox assembly   | GB-200 ratio 20:1    |     7 |       7 |" \
  "|  1101 | BOM000057-01 |     57 |       4 |"; do
  grep -qxF -- "$line" "$work/out" || fail "items: no line '$line'"
done

run_host "$work/out" "$work/err" items --format csv
grep -qxF $'42,01.02.0042,Hex bolt,M8x30 grade 8.8 zinc,1,5,\r' "$work/out.raw" &&
  grep -qxF $'57,03.01.0057,Gearbox assembly,GB-200 ratio 20:1,7,7,1101 1102\r' "$work/out.raw" ||
  fail "items --format csv: $(head -n 3 "$work/out")"
run_host "$work/out" "$work/err" items --format json
if command -v python3 >/dev/null; then
  python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); i = {x["id"]: x for x in d["items"]}; assert [b["id"] for b in i[57]["boms"]] == [1101, 1102] and i[88]["atpRows"] == 80' \
    "$work/out" || fail "items --format json: $(head -c 300 "$work/out")"
fi

run_host "$work/out" "$work/err" cnn
[[ $status == 0 && $(cat "$work/out") == "Provider=SQLite;Data Source=ostrel-sample.db" ]] ||
  fail "cnn: status $status, '$(cat "$work/out")'"

run_host "$work/out" "$work/err" session
[[ $status == 0 && $(cat "$work/out") == $'UserName: Demo\nPropsString: UserID=16394;UserName=Demo;Language=en' ]] ||
  fail "session: status $status, '$(cat "$work/out")'"

run_host "$work/out" "$work/err" --help
[[ $status == 0 ]] && grep -q "^Usage: ostrel-host" "$work/out" || fail "--help: status $status"

run_host "$work/out" "$work/err" --version
[[ $status == 0 && $(cat "$work/out") =~ ^ostrel-host\ [0-9]+\.[0-9]+\.[0-9]+$ ]] ||
  fail "--version: status $status, '$(cat "$work/out")'"
run_host "$work/out" "$work/err" help show
[[ $status == 0 ]] && grep -q -- "--format" "$work/out" || fail "help show: status $status"
run_host "$work/out" "$work/err" --help
grep -q "^  3  nothing to report" "$work/out" || fail "--help lists no exit statuses"

# Connection strings are read as such, their secrets hidden unless asked.
export OSTREL_LOCAL_CNN="Provider=SQLOLEDB;Password=\"a;b\";Jet OLEDB:Database Password=j;User ID=sa"
run_host "$work/out" "$work/err" cnn
[[ $(cat "$work/out") == 'Provider=SQLOLEDB;Password=********;Jet OLEDB:Database Password=********;User ID=sa' ]] ||
  fail "cnn: secrets shown: '$(cat "$work/out")'"
run_host "$work/out" "$work/err" cnn --show-secret
[[ $(cat "$work/out") == "$OSTREL_LOCAL_CNN" ]] || fail "cnn --show-secret: '$(cat "$work/out")'"
# Nested in a value that is a connection string, or after a closing quote;
# and in the session's property string.
export OSTREL_LOCAL_CNN='Provider=MSDASQL;Extended Properties="DSN=x;PWD=n3sted";Password="q"t4il;User ID=sa'
export OSTREL_PROPS_STRING='UserID=16394;UserName=Demo;Language=en;DbPassword=pr0ps'
run_host "$work/out" "$work/err" cnn
[[ $(cat "$work/out") == 'Provider=MSDASQL;Extended Properties="DSN=x;PWD=********";Password=********;User ID=sa' ]] ||
  fail "cnn: nested secrets shown: '$(cat "$work/out")'"
run_host "$work/out" "$work/err" session
[[ $(tail -n 1 "$work/out") == 'PropsString: UserID=16394;UserName=Demo;Language=en;DbPassword=********' ]] ||
  fail "session: secrets shown: '$(cat "$work/out")'"
run_host "$work/out" "$work/err" session --show-secret
grep -q 'DbPassword=pr0ps$' "$work/out" || fail "session --show-secret: '$(cat "$work/out")'"
run_host "$work/out" "$work/err" show 42 --no-html
grep -qE "n3sted|t4il" "$work/out" && fail "show: the connection's secrets shown: $(grep Connection "$work/out")"
unset OSTREL_LOCAL_CNN OSTREL_PROPS_STRING

# ------------------------------------------------------------ output that cannot be written
# Standard output full or closed: every command and form says what could
# not be written and why, and exits 1.
if [[ $mode == wine ]]; then
  # The program's own standard output, not wine-run's file.
  direct() { OSTREL_WINE_DIRECT_STDOUT=1 "$wine_run" "$host" "$@"; }
else
  direct() { "$host" "$@"; }
fi
for form in "show 42 --no-html" "show 42 --format csv" "show 42 --format json" "show 42 --html -" \
  "items" "items --format csv" "items --format json" "cnn" "session" "--help" "--version" \
  "help show"; do
  read -r -a args <<<"$form"
  for target in full closed; do
    if [[ $target == full ]]; then
      direct "${args[@]}" >/dev/full 2>"$work/err"
    else
      direct "${args[@]}" >&- 2>"$work/err"
    fi
    status=$?
    ((status == 1)) && grep -q "Standard output could not be written: [A-Z]" "$work/err" ||
      fail "$form, standard output $target: status $status: $(head -c 300 "$work/err")"
  done
done
# A reader that has gone: no message, and a status that is not success
# (141 as after SIGPIPE; killed by SIGPIPE itself where it is not ignored).
if command -v python3 >/dev/null; then
  for sigpipe in default ignored; do
    python3 - "$sigpipe" "$work/err" <<'PY' || fail "pipe without a reader, SIGPIPE $sigpipe"
import os, signal, subprocess, sys
read, write = os.pipe()
os.close(read)
ignore = (lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN)) if sys.argv[1] == "ignored" else None
env = dict(os.environ, OSTREL_WINE_DIRECT_STDOUT="1")
with open(sys.argv[2], "wb") as err:
    rc = subprocess.run(os.environ["OSTREL_DEMO_RUN"].split("|") + ["show", "42", "--no-html"],
                        stdout=write, stderr=err, env=env, preexec_fn=ignore).returncode
message = open(sys.argv[2], "rb").read()
if rc not in (141, -signal.SIGPIPE) or message:
    sys.exit(f"status {rc}, errors {message[:300]!r}")
PY
  done
fi

# ------------------------------------------------------------ nothing read is written
# A copy of the sample as a database file, its BOM number holding an escape
# sequence that would retitle a terminal.
make_db="$(cd "$(dirname "$0")/../.." && pwd)/scripts/make-db.sh"
db=$work/mine.db
if command -v sqlite3 >/dev/null && "$make_db" "$db" >/dev/null; then
  sqlite3 "$db" "update ICBom set FBomNumber = 'BOM' || char(27) || ']0;owned' || char(7) where FInterID = 1101"
  before=$(sha256sum <"$db")
  # The database as the page, by its name and through a link: refused
  # before anything is written.
  ln -s "$db" "$work/link.html"
  for page in "$db" "$work/link.html"; do
    run_host "$work/out" "$work/err" show 42 --database "$(html_setting "$db")" --html "$(html_setting "$page")"
    ((status == 1)) && grep -q "would replace the database" "$work/err" && [[ ! -s $work/out ]] ||
      fail "the database as the page ($page): status $status: $(cat "$work/err")"
  done
  [[ -L $work/link.html ]] || fail "the link to the database was replaced"
  # Appended to as standard output. (Wine answers no identity for a handle
  # that it made of an inherited output: Windows does.)
  if [[ $mode == native ]]; then
    direct show 42 --database "$(html_setting "$db")" --no-html >>"$db" 2>"$work/err"
    status=$?
    ((status == 1)) && grep -q "Standard output is the database" "$work/err" ||
      fail "the database as standard output: status $status: $(cat "$work/err")"
  fi
  [[ $(sha256sum <"$db") == "$before" ]] || fail "the database was written to"

  # Control characters from the database never reach standard error; an
  # export into a file keeps them.
  ctl=$'[\x01-\x09\x0b\x0c\x0e-\x1f\x7f]|\xc2[\x80-\x9f]'
  run_host "$work/out" "$work/err" show 57 --database "$(html_setting "$db")" --no-html
  grep -q "BOM.]0;owned" "$work/err" || fail "the note of BOMs: $(cat "$work/err")"
  LC_ALL=C grep -qE "$ctl" "$work/err.raw" && fail "control characters from the database on standard error"
  run_host "$work/out" "$work/err" show 57 --bom 1101 --wide --database "$(html_setting "$db")" --format csv
  grep -qF $'BOM\e]0;owned\a' "$work/out.raw" || fail "the CSV export does not keep the data as it is"
  # On a terminal the same export is made safe, as the table is.
  if [[ $mode == native ]] && command -v script >/dev/null; then
    for form in "--format csv" "--format json" "--html -"; do
      script -qec "$host show 57 --bom 1101 --wide --database $db $form" /dev/null >"$work/tty" 2>&1
      grep -q "owned" "$work/tty" && ! grep -q $'\e' "$work/tty" ||
        fail "$form on a terminal: $(cat -v "$work/tty" | grep -m1 owned)"
    done
  fi
  missing=$work/$'no\e]0;owned\a.db'
  run_host "$work/out" "$work/err" show 42 --database "$(html_setting "$missing")"
  ((status == 1)) && ! LC_ALL=C grep -qE "$ctl" "$work/err.raw" ||
    fail "a missing database named with control characters: status $status: $(cat -v "$work/err")"
else
  fail "no database file could be made with $make_db"
fi
if [[ $mode == native ]]; then
  # A path that is not valid UTF-8 (an overlong NUL) is refused, not cut short.
  run_host "$work/out" "$work/err" show 42 --html "$work/"$'report\xC0\x80.html'
  ((status == 2)) && grep -q "is not a path in the system's encoding" "$work/err" ||
    fail "a path with an overlong NUL: status $status: $(cat "$work/err")"
  [[ -e $work/report ]] && fail "a path with an overlong NUL was cut short"
  # A write that fails part way (files may not grow beyond 4 KiB) keeps the
  # previous page and leaves no part of the new one.
  mkdir "$work/limited"
  echo previous >"$work/limited/page.html"
  prlimit --fsize=4096 -- "$host" show 88 --html "$work/limited/page.html" >/dev/null 2>"$work/err"
  status=$?
  ((status == 1)) && grep -q "could not be written to .*page.html: File too large" "$work/err" ||
    fail "a page beyond the file size limit: status $status: $(cat "$work/err")"
  [[ $(cat "$work/limited/page.html") == previous && $(ls -A "$work/limited") == page.html ]] ||
    fail "a page beyond the file size limit: $(ls -A "$work/limited")"
  prlimit --fsize=2048 -- "$host" show 88 --format csv >"$work/limited/88.csv" 2>"$work/err"
  status=$?
  ((status == 1)) && grep -q "Standard output could not be written: File too large" "$work/err" ||
    fail "an export beyond the file size limit: status $status: $(cat "$work/err")"
fi

# ------------------------------------------------------------ nothing to report, and notes
# STATUS|message on stderr|arguments: with status 3 nothing is shown.
notes=(
  "3|ostrel-host: there is no item 999 (|show 999"
  "3|ostrel-host: there is no BOM 999 (|show 57 --bom 999"
  "3|ostrel-host: BOM 1201 is a BOM of item 71, not of item 57|show 57 --bom 1201"
  "0|ostrel-host: --bom 1201 was not used: item 71 is of class 2|show 71 --bom 1201"
  "0|  --bom 1101  BOM000057-01|show 57"
)
for entry in "${notes[@]}"; do
  IFS='|' read -r want message rest <<<"$entry"
  read -r -a args <<<"$rest"
  run_host "$work/out" "$work/err" "${args[@]}"
  ((status == want)) || fail "'${args[*]}': exit status $status, expected $want: $(cat "$work/err")"
  grep -qF -- "$message" "$work/err" || fail "'${args[*]}': no '$message' in: $(cat "$work/err")"
  if ((want == 3)); then
    [[ -s $work/out ]] && fail "'${args[*]}': something was shown"
  fi
done

# ------------------------------------------------------------ bad arguments
# exit status 2 and a message that says what is wrong; nothing shown.
bad=(
  "A subcommand is required|"
  "ITEM is required|show"
  "\"abc\" is not an item ID: a decimal number within 32 bits|show abc"
  "\"99999999999\" is not an item ID|show 99999999999"
  "\"0x2A\" is not an item ID|show 0x2A"
  "\"x\" is not a BOM ID|show 57 --bom x"
  "is not a date of the form YYYY-MM-DD or YYYY-MM-DDTHH:MM|show 57 --date 2027-02-30"
  "is not a date of the form YYYY-MM-DD or YYYY-MM-DDTHH:MM|show 57 --date 31.01.2027"
  "1899-12-30 at midnight is the value that means \"no cut-off\"|show 42 --date 1899-12-30"
  "--format: csvx not in {table,csv,json}|show 42 --format csvx"
  "excludes|show 42 --no-html --html x.html"
  "--html - and --format csv would both write to standard output|show 42 --html - --format csv"
  "The following argument was not expected: --nope|show 57 --nope"
  "ostrel-host: unknown command \"nonsense\" (the commands are show, items, cnn, session and help)|nonsense"
)
for entry in "${bad[@]}"; do
  message=${entry%%|*}
  read -r -a args <<<"${entry#*|}"
  run_host "$work/out" "$work/err" "${args[@]}"
  ((status == 2)) || fail "'${args[*]}': exit status $status, expected 2"
  grep -qF -- "$message" "$work/err" || fail "'${args[*]}': no '$message' in: $(cat "$work/err")"
  grep -q "HTML report" "$work/out" && fail "'${args[*]}': a report was shown"
done

# Empty arguments are errors, not 0 or "all".
for args in "show|" "show 42 --bom|" "show 42 --date|"; do
  read -r -a words <<<"${args%|}"
  run_host "$work/out" "$work/err" "${words[@]}" ""
  ((status == 2)) || fail "'${words[*]} \"\"': exit status $status, expected 2"
  grep -q '"" is not' "$work/err" || fail "'${words[*]} \"\"': $(cat "$work/err")"
  [[ -s $work/out ]] && fail "'${words[*]} \"\"': something was shown"
done

# ------------------------------------------------------------ failing reports
export OSTREL_RUNNER_FAIL="The report server is busy."
run_host "$work/out" "$work/err" show 42 --html "$(html_setting "$work/failed.html")"
unset OSTREL_RUNNER_FAIL
((status == 1)) || fail "failing report: exit status $status, expected 1"
[[ $(cat "$work/err") == "ostrel-host: error -1 from -1: The report server is busy." ]] ||
  fail "failing report: '$(cat "$work/err")'"
[[ -s $work/out || -e $work/failed.html ]] && fail "failing report: something was shown"

export OSTREL_RUNNER_FAIL_SILENT=1
run_host "$work/out" "$work/err" show 42 --html "$(html_setting "$work/silent.html")"
unset OSTREL_RUNNER_FAIL_SILENT
((status == 1)) || fail "failing report without text: exit status $status, expected 1"
[[ $(cat "$work/err") == "ostrel-host: the report failed, and the report-data component gave no reason" ]] ||
  fail "failing report without text: '$(cat "$work/err")'"
[[ -s $work/out || -e $work/silent.html ]] && fail "failing report without text: something was shown"

if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "demo reports, commands and argument errors as expected"
