#!/usr/bin/env bash
# The HTML report in a real browser, headless Chromium:
# - a screenshot must show the chart (ATP bars, cumulative line) and, below
#   it, the table (blank pages and a report without rows must fail it);
# - at 1280x900 the heading, the summary with the first shortage and the
#   chart lie within the window without scrolling;
# - at 390x844 the page is no wider than the window (only the table's own
#   box may scroll sideways).
#
# Usage: browser_test.sh <ostrel-host> <check_screenshot.py> <check_layout.py>
# Chromium is found as OSTREL_CHROMIUM, or chromium / chromium-browser on
# PATH. Without one the test is skipped (exit status 77) and says so.
set -uo pipefail
host=$1
checker=$2
layout=$3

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

browser_flags=(--headless --disable-gpu --disable-quic --no-first-run
  --disable-background-networking --disable-component-update --disable-sync
  --force-device-scale-factor=1)
# Chromium will not start as root without it; it is not passed otherwise.
[[ $(id -u) == 0 ]] && browser_flags+=(--no-sandbox)

# shot PAGE PNG: a screenshot of a page, in a fresh profile, with the
# browser's own network traffic switched off.
shot() {
  timeout 120 "$chromium" "${browser_flags[@]}" --user-data-dir="$work/profile-$RANDOM" \
    --hide-scrollbars --window-size=1280,1800 --screenshot="$2" "$1" >"$work/chromium.log" 2>&1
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
  document.body.setAttribute("data-measure", JSON.stringify({
    innerWidth: w.innerWidth, innerHeight: w.innerHeight,
    scrollWidth: d.documentElement.scrollWidth, clientWidth: d.documentElement.clientWidth,
    heading: box("h1"), summary: box("#summary"), shortage: box("#summary .shortage"),
    chart: box("svg.chart")}));
});
</script></body></html>
HTML
  timeout 120 "$chromium" "${browser_flags[@]}" --user-data-dir="$work/profile-$RANDOM" \
    --allow-file-access-from-files --virtual-time-budget=5000 --dump-dom "file://$frame" \
    >"$4" 2>"$work/chromium.log"
}

failures=0
shot "file://$work/report.html" "$work/report.png" || exit 1
"$python" "$checker" "$work/report.png" || failures=$((failures + 1))

measure "$work/report.html" 1280 900 "$work/wide.dump"
"$python" "$layout" "$work/wide.dump" wide || failures=$((failures + 1))
measure "$work/report.html" 390 844 "$work/narrow.dump"
"$python" "$layout" "$work/narrow.dump" narrow || failures=$((failures + 1))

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

((failures == 0)) || exit 1
echo "the report's heading, summary, chart and table are drawn and fit the window"
