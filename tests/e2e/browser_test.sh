#!/usr/bin/env bash
# The HTML report in a real browser, headless Chromium, for item 88 (80
# rows) and for a long history (5000 rows, by scripts/make-db.sh):
# - a screenshot at 1280 and at 390 px wide must show the chart (ATP bars,
#   cumulative line) and, below it, the table's heading and first rows
#   (blank pages and a report without rows must fail it);
# - at 1280x900 the heading, the summary with the next shortage and the
#   chart lie within the window without scrolling, and the chart's text is
#   no smaller than 12 px;
# - at 390x844 the page is no wider than the window (only the tables' own
#   boxes may scroll sideways, and the page then says so), and no text of
#   the chart is smaller than the table's.
#
# Usage: browser_test.sh <ostrel-host> <check_screenshot.py> <check_layout.py> <make-db.sh>
# Chromium is found as OSTREL_CHROMIUM, or chromium / chromium-browser on
# PATH. Without one the test is skipped (exit status 77) and says so.
set -uo pipefail
host=$1
checker=$2
layout=$3
make_db=$4

chromium=${OSTREL_CHROMIUM:-}
[[ -n $chromium ]] || chromium=$(command -v chromium || command -v chromium-browser || true)
if [[ -z $chromium ]]; then
  echo "SKIPPED: no Chromium here (install Debian's chromium, or set OSTREL_CHROMIUM)"
  exit 77
fi
python=$(command -v python3 || true)
if [[ -z $python ]]; then
  echo "FAIL: python3 is needed to read the screenshot"
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME=$work/cache OSTREL_TODAY=2026-12-22

# Item 88: 80 rows whose cumulative ATP runs below zero.
"$host" show 88 --html "$work/report.html" >"$work/out" 2>&1 || {
  echo "FAIL: ostrel-host: $(cat "$work/out")"
  exit 1
}
# Item 90: 5000 days from 2000-01-01, today in the middle of them.
"$make_db" "$work/long.db" 5000 >"$work/out" 2>&1 || {
  echo "FAIL: make-db.sh: $(cat "$work/out")"
  exit 1
}
OSTREL_TODAY=2006-06-15 "$host" show 90 --database "$work/long.db" --html "$work/long.html" \
  >"$work/out" 2>&1 || {
  echo "FAIL: ostrel-host (long history): $(cat "$work/out")"
  exit 1
}

browser_flags=(--headless --disable-gpu --disable-quic --no-first-run
  --disable-background-networking --disable-component-update --disable-sync
  --force-device-scale-factor=1)
# Chromium will not start as root without it; it is not passed otherwise.
[[ $(id -u) == 0 ]] && browser_flags+=(--no-sandbox)

# shot PAGE PNG [WIDTH]: a screenshot of a page (1280 px wide unless given),
# in a fresh profile, with the browser's own network traffic switched off.
shot() {
  timeout 120 "$chromium" "${browser_flags[@]}" --user-data-dir="$work/profile-$RANDOM" \
    --hide-scrollbars --window-size="${3:-1280},1800" --screenshot="$2" "$1" >"$work/chromium.log" 2>&1
  [[ -s $2 ]] || {
    echo "FAIL: Chromium wrote no screenshot of $1"
    tail -n 20 "$work/chromium.log"
    return 1
  }
}

# measure PAGE WIDTH HEIGHT DUMP: the page in a frame of that size; the frame
# page writes what it reads of the page's layout into its own DOM.
measure() {
  local frame=$work/frame-$2.html
  cp "$1" "$work/measured.html"
  cat >"$frame" <<HTML
<!DOCTYPE html><html><body style="margin:0">
<iframe id="f" src="measured.html" style="width:$2px;height:$3px;border:0"></iframe>
<script>
document.getElementById("f").addEventListener("load", function () {
  var d = this.contentDocument, w = this.contentWindow;
  function box(selector) {
    var e = d.querySelector(selector);
    if (!e) return null;
    var r = e.getBoundingClientRect();
    return {top: r.top, bottom: r.bottom, right: r.right, text: e.textContent.slice(0, 200)};
  }
  function shown(e) { return w.getComputedStyle(e).display != "none"; }
  // The smallest text of the chart drawn, in CSS pixels: its font size
  // times the drawing's scale.
  var chart = Array.prototype.filter.call(d.querySelectorAll("svg.chart"), shown)[0];
  var smallest = null;
  if (chart) {
    var scale = chart.getScreenCTM().a;
    Array.prototype.forEach.call(chart.querySelectorAll("text"), function (t) {
      var px = parseFloat(w.getComputedStyle(t).fontSize) * scale;
      if (smallest === null || px < smallest) smallest = px;
    });
  }
  var cell = d.querySelector("table.report td");
  var rows = d.querySelector(".rows"), hint = d.querySelector(".scrollhint");
  document.body.setAttribute("data-measure", JSON.stringify({
    innerWidth: w.innerWidth, innerHeight: w.innerHeight,
    scrollWidth: d.documentElement.scrollWidth, clientWidth: d.documentElement.clientWidth,
    heading: box("h1"), summary: box("#summary"), shortage: box("#summary .shortage"),
    chart: chart ? box("svg.chart." + chart.classList[1]) : null,
    chartText: smallest, tableText: cell ? parseFloat(w.getComputedStyle(cell).fontSize) : null,
    tableScrolls: rows ? rows.scrollWidth > rows.clientWidth : null,
    scrollHint: hint ? shown(hint) : null}));
});
</script></body></html>
HTML
  timeout 120 "$chromium" "${browser_flags[@]}" --user-data-dir="$work/profile-$RANDOM" \
    --allow-file-access-from-files --virtual-time-budget=5000 --dump-dom "file://$frame" \
    >"$4" 2>"$work/chromium.log"
}

failures=0
for page in report long; do
  for width in 1280 390; do
    shot "file://$work/$page.html" "$work/$page-$width.png" "$width" || exit 1
    echo -n "$page at $width px: "
    "$python" "$checker" "$work/$page-$width.png" || failures=$((failures + 1))
  done
  measure "$work/$page.html" 1280 900 "$work/$page-wide.dump"
  echo -n "$page: "
  "$python" "$layout" "$work/$page-wide.dump" wide || failures=$((failures + 1))
  measure "$work/$page.html" 390 844 "$work/$page-narrow.dump"
  echo -n "$page: "
  "$python" "$layout" "$work/$page-narrow.dump" narrow || failures=$((failures + 1))
done

# The checks themselves: a blank page, and the report of an item without rows
# (a table heading and no chart), must not pass the screenshot; a page of a
# fixed width wider than the window must not pass the narrow layout.
echo '<!DOCTYPE html><html><body></body></html>' >"$work/blank.html"
"$host" show 63 --html "$work/empty.html" >"$work/out" 2>&1 || {
  echo "FAIL: ostrel-host: $(cat "$work/out")"
  exit 1
}
for page in blank empty; do
  shot "file://$work/$page.html" "$work/$page.png" || exit 1
  if "$python" "$checker" "$work/$page.png" >"$work/$page.txt"; then
    echo "FAIL: the check passed the $page page"
    failures=$((failures + 1))
  else
    echo "$page page rejected as it should be: $(head -n 1 "$work/$page.txt")"
  fi
done
echo '<!DOCTYPE html><html><body><svg class="chart" width="900" height="10"></svg></body></html>' \
  >"$work/wide.html"
measure "$work/wide.html" 390 844 "$work/wide-page.dump"
if "$python" "$layout" "$work/wide-page.dump" narrow >"$work/wide-page.txt"; then
  echo "FAIL: the narrow layout check passed a page 900 px wide"
  failures=$((failures + 1))
else
  echo "wide page rejected as it should be: $(cat "$work/wide-page.txt")"
fi

# A chart scaled down to a phone's width, its text a third of the table's,
# and a table that scrolls without a word: the narrow check must refuse it.
cat >"$work/tiny.html" <<'HTML'
<!DOCTYPE html><html><body style="margin:16px">
<svg class="chart wide" width="100%" viewBox="0 0 860 340"><text x="10" y="20"
 style="font-size:12px">2026-10-01</text></svg>
<div class="rows" style="overflow-x:auto"><table class="report" style="font-size:13px"><tr>
<td style="white-space:nowrap">a very long row of the table that is wider than the window</td>
</tr></table></div></body></html>
HTML
measure "$work/tiny.html" 390 844 "$work/tiny.dump"
if "$python" "$layout" "$work/tiny.dump" narrow >"$work/tiny.txt"; then
  echo "FAIL: the narrow layout check passed a chart of tiny text"
  failures=$((failures + 1))
else
  echo "tiny chart text rejected as it should be: $(cat "$work/tiny.txt")"
fi

((failures == 0)) || exit 1
echo "the report's heading, summary, chart and table are drawn and fit the window"
