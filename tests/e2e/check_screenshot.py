#!/usr/bin/env python3
"""Checks a screenshot of the ATP report page: the chart's ATP bars and
cumulative line, and below them the table's heading row and its rows of
text, must be drawn. Reads the PNG with the standard library only.

Usage: check_screenshot.py SHOT.png   (exit status 0 when all is drawn)
"""
import struct
import sys
import zlib

# The page's own colours (host/viewer_page.cpp, host/viewer_chart.cpp).
HEADING = (0xD7, 0xE3, 0xF4)
BAR = (0x2F, 0x6F, 0xDB)
LINE = (0xE8, 0x59, 0x0C)


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, idat, width, height, channels = 8, b"", 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise ValueError(f"unsupported PNG: depth {depth}, colour type {colour}")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous, i = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[i], bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - channels] if x >= channels else 0
            b = previous[x]
            c = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + a) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + b) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[x] = (line[x] + pred) & 0xFF
        rows.append([tuple(line[x:x + 3]) for x in range(0, stride, channels)])
        previous = line
    return width, height, rows


def near(pixel, colour, tolerance=14):
    return all(abs(p - c) <= tolerance for p, c in zip(pixel, colour))


def dark(pixel):
    return sum(pixel) < 300


def box(rows, test):
    """Count and bounding box (x0, y0, x1, y1) of the pixels that pass."""
    count, x0, y0, x1, y1 = 0, None, None, None, None
    for y, row in enumerate(rows):
        for x, pixel in enumerate(row):
            if test(pixel):
                count += 1
                x0 = x if x0 is None else min(x0, x)
                x1 = x if x1 is None else max(x1, x)
                y0 = y if y0 is None else y0
                y1 = y
    return count, (x0, y0, x1, y1)


def main(path):
    width, height, rows = read_png(path)
    problems = []
    # What must be drawn, for a window of 1280 px; a narrower one (a phone's
    # 390) needs as much in proportion to its width.
    part = min(1.0, width / 1280)

    # The heading row: the lines where its colour runs across the page (a few
    # edge pixels of other shapes may blend to the same colour).
    heading_lines = [(y, [x for x, p in enumerate(row) if near(p, HEADING, 4)])
                     for y, row in enumerate(rows)]
    heading_lines = [(y, xs) for y, xs in heading_lines if len(xs) >= 300 * part]
    heading = sum(len(xs) for _, xs in heading_lines)
    hx0 = hy0 = hx1 = hy1 = None
    if heading_lines:
        hy0, hy1 = heading_lines[0][0], heading_lines[-1][0]
        hx0 = min(xs[0] for _, xs in heading_lines)
        hx1 = max(xs[-1] for _, xs in heading_lines)
    if heading < 2000 * part or hx1 - hx0 < 400 * part:
        problems.append(f"no table heading row ({heading} pixels of its colour)")
    else:
        in_heading = sum(1 for y in range(hy0, hy1 + 1) for p in rows[y][hx0:hx1 + 1] if dark(p))
        below = sum(1 for y in range(hy1 + 1, min(height, hy1 + 100))
                    for p in rows[y][hx0:hx1 + 1] if dark(p))
        if in_heading < 100 * part:
            problems.append(f"no text in the heading row ({in_heading} dark pixels)")
        if below < 300 * part:
            problems.append(f"no table rows under the heading ({below} dark pixels)")

    bars, (_, by0, _, _) = box(rows, lambda p: near(p, BAR))
    line, _ = box(rows, lambda p: near(p, LINE, 24))
    if bars < 1500 * part:
        problems.append(f"no ATP bars ({bars} pixels of their colour)")
    elif hy0 is not None and by0 is not None and by0 >= hy0:
        problems.append("the table is not below the chart")
    if line < 300 * part:
        problems.append(f"no cumulative ATP line ({line} pixels of its colour)")

    summary = (f"{width}x{height}: heading {heading} px, bars {bars} px, line {line} px")
    if problems:
        print("not drawn: " + "; ".join(problems))
        print(summary)
        return 1
    print("table and chart drawn; " + summary)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
