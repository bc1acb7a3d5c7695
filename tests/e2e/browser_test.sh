#!/usr/bin/env bash
# The HTML report in a real browser: headless Chromium renders the page that
# ostrel-host writes, and its screenshot must show the table and the chart.
# A blank page is checked too, to show that the check can fail.
#
# Usage: browser_test.sh <ostrel-host> <check_screenshot.py>
# Chromium is found as OSTREL_CHROMIUM, or chromium / chromium-browser on
# PATH. Without one the test is skipped (exit status 77) and says so.
set -uo pipefail
host=$1
checker=$2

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

"$host" show 57 --date 2027-01-31 --bom 1101 --html "$work/report.html" >"$work/out" 2>&1 || {
  echo "FAIL: ostrel-host: $(cat "$work/out")"
  exit 1
}

# shot PAGE PNG: a screenshot of a page, in a fresh profile, with the
# browser's own network traffic switched off.
shot() {
  local flags=(--headless --disable-gpu --disable-quic --no-first-run
    --disable-background-networking --disable-component-update --disable-sync
    --user-data-dir="$work/profile-$RANDOM" --hide-scrollbars --force-device-scale-factor=1
    --window-size=1400,900 --screenshot="$2")
  # Chromium will not start as root without it; it is not passed otherwise.
  [[ $(id -u) == 0 ]] && flags+=(--no-sandbox)
  timeout 120 "$chromium" "${flags[@]}" "$1" >"$work/chromium.log" 2>&1
  [[ -s $2 ]] || {
    echo "FAIL: Chromium wrote no screenshot of $1"
    tail -n 20 "$work/chromium.log"
    return 1
  }
}

failures=0
shot "file://$work/report.html" "$work/report.png" || exit 1
"$python" "$checker" "$work/report.png" || failures=$((failures + 1))

# The check itself: a blank page, and the report of an item without rows
# (a table heading and no chart), must not pass.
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

((failures == 0)) || exit 1
echo "the report's table and chart are drawn"
