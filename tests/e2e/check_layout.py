#!/usr/bin/env python3
"""Checks the layout of the ATP report page from what a measuring frame
wrote (browser_test.sh loads the page in a frame of a given size and dumps
the figures it reads from the page as JSON in the frame page's DOM).

Usage: check_layout.py DUMP.html wide|narrow
  wide    (1280x900): the heading, the summary with the first shortage and the
          chart lie wholly within the window, without scrolling
  narrow  (390x844): the page is no wider than the window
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
        if m.get("shortage") and "short from" not in m["shortage"]["text"]:
            problems.append(f"the shortage says '{m['shortage']['text']}'")
    else:
        # The window's width less a vertical scroll bar, if there is one.
        if m["scrollWidth"] != m["clientWidth"]:
            problems.append(f"the page is {m['scrollWidth']} px wide in a window "
                            f"{m['clientWidth']} px wide")
        chart = m.get("chart")
        if chart is None or chart["right"] > m["clientWidth"]:
            problems.append("the chart does not fit the window")
    summary = json.dumps({k: m.get(k) for k in ("innerWidth", "innerHeight", "clientWidth",
                                                 "scrollWidth")})
    if problems:
        print(f"{mode}: " + "; ".join(problems) + " " + summary)
        return 1
    print(f"{mode}: laid out as it should be {summary}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
