#!/usr/bin/env python3
"""Checks the layout of the ATP report page from what a measuring frame
wrote (browser_test.sh loads the page in a frame of a given size and dumps
the figures it reads from the page as JSON in the frame page's DOM).

Usage: check_layout.py DUMP.html wide|narrow
  wide    (1280x900): the heading, the summary with the next shortage and the
          chart lie wholly within the window, without scrolling; the chart's
          text is at least 12 px
  narrow  (390x844): the page is no wider than the window; no text of the
          chart is smaller than the table's; a table that scrolls sideways
          says so
"""
import html
import json
import re
import sys


def main(path, mode):
    with open(path, encoding="utf-8") as f:
        dump = f.read()
    found = re.search(r'data-measure="([^"]*)"', dump)
    if not found:
        print("no measurement in the dump")
        return 1
    m = json.loads(html.unescape(found.group(1)))
    problems = []
    if mode == "wide":
        height = m["innerHeight"]
        for name in ("heading", "summary", "shortage", "chart"):
            box = m.get(name)
            if box is None:
                problems.append(f"no {name}")
            elif box["top"] < 0 or box["bottom"] > height or box["bottom"] <= box["top"]:
                problems.append(f"the {name} is not within the first {height} px "
                                f"(from {box['top']:.0f} to {box['bottom']:.0f})")
        if m.get("shortage") and not re.search(r"\d{4}-\d\d-\d\d|never short|none ahead",
                                               m["shortage"]["text"]):
            problems.append(f"the shortage says '{m['shortage']['text']}'")
        if m.get("chartText") is None or m["chartText"] < 12:
            problems.append(f"the chart's smallest text is {m.get('chartText')} px")
    else:
        # The window's width less a vertical scroll bar, if there is one.
        if m["scrollWidth"] != m["clientWidth"]:
            problems.append(f"the page is {m['scrollWidth']} px wide in a window "
                            f"{m['clientWidth']} px wide")
        chart = m.get("chart")
        if chart is None or chart["right"] > m["clientWidth"]:
            problems.append("the chart does not fit the window")
        text, table = m.get("chartText"), m.get("tableText")
        if text is None or table is None or text < table - 0.05:
            problems.append(f"the chart's smallest text is {text} px, the table's {table} px")
        if m.get("tableScrolls") and not m.get("scrollHint"):
            problems.append("the table scrolls sideways and the page does not say so")
    summary = json.dumps({k: m.get(k) for k in ("innerWidth", "innerHeight", "clientWidth",
                                                 "scrollWidth", "chartText", "tableText",
                                                 "tableScrolls")})
    if problems:
        print(f"{mode}: " + "; ".join(problems) + " " + summary)
        return 1
    print(f"{mode}: laid out as it should be {summary}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
