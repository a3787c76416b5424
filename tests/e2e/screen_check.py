#!/usr/bin/env python3
"""Checks where and how the show's picture lies in a screenshot of the whole
screen: a rectangle at the given place, made of uniform FACTOR x FACTOR blocks
(nearest neighbour at a whole factor), with black all around it. With --dots
the blocks form the full-screen dot grid: 640x480 of them, every odd column
and row black, and the 40 rows above and below the 320x200 picture black.

    screen_check.py SHOT X Y W H FACTOR [--dots]

Prints one line about what it found; exits 1 with the reason when the picture
is not laid out so."""
import subprocess
import sys


def read_ppm(path):
    data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True,
                          capture_output=True).stdout
    # P6 <w> <h> <max>\n and the pixels: whitespace-separated header fields.
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    if fields[0] != b"P6":
        sys.exit(f"FAIL: {path} did not convert to P6")
    return int(fields[1]), int(fields[2]), data[pos + 1:]


def main():
    args = sys.argv[1:]
    dots = "--dots" in args
    args = [a for a in args if a != "--dots"]
    if len(args) != 6:
        sys.exit(__doc__)
    path = args[0]
    x, y, w, h, f = (int(a) for a in args[1:])
    sw, sh, pixels = read_ppm(path)
    stride = sw * 3
    row = lambda r: pixels[r * stride:(r + 1) * stride]
    failures = []
    if x < 0 or y < 0 or x + w > sw or y + h > sh or w % f or h % f:
        sys.exit(f"FAIL: a {w}x{h} picture at {x},{y} of {f}x{f} blocks does not fit {sw}x{sh}")

    # Black around the picture.
    lit_outside = 0
    for r in range(sh):
        line = row(r)
        if r < y or r >= y + h:
            lit_outside += len(line) - line.count(0)
        else:
            left, right = line[:x * 3], line[(x + w) * 3:]
            lit_outside += len(left) - left.count(0) + len(right) - right.count(0)
    if lit_outside:
        failures.append(f"{lit_outside} lit bytes outside the picture")

    # Whole blocks: each block row repeats its first row, and in that row each
    # block repeats its first pixel. The block's first pixel is the picture's.
    bw, bh = w // f, h // f
    small = []
    broken_rows = broken_blocks = 0
    for br in range(bh):
        first = row(y + br * f)[x * 3:(x + w) * 3]
        for k in range(1, f):
            if row(y + br * f + k)[x * 3:(x + w) * 3] != first:
                broken_rows += 1
        line = []
        for bc in range(bw):
            block = first[bc * f * 3:(bc + 1) * f * 3]
            if block != block[:3] * f:
                broken_blocks += 1
            line.append(block[:3])
        small.append(line)
    if broken_rows or broken_blocks:
        failures.append(f"not whole {f}x{f} blocks: {broken_rows} rows differ within their block "
                        f"row, {broken_blocks} blocks are not uniform")

    lit = sum(1 for line in small for p in line if p != b"\0\0\0")
    level = sum(sum(p) for line in small for p in line) / (3 * bw * bh)
    if dots:
        if (bw, bh) != (640, 480):
            failures.append(f"the dot grid is {bw}x{bh} dots, not 640x480")
        else:
            stray = sum(1 for r in range(480) for c in range(640)
                        if small[r][c] != b"\0\0\0" and (r % 2 or c % 2 or r < 40 or r >= 440))
            if stray:
                failures.append(f"{stray} dots lit off the grid (odd rows or columns, or the "
                                "bands above and below the picture)")
    if lit == 0:
        failures.append("the picture is black")
    print(f"{path}: a {w}x{h} picture at {x},{y} of {bw}x{bh} blocks of {f}x{f} pixels, "
          f"{lit} blocks lit, mean level {level:.1f}; {lit_outside} lit bytes around it"
          + (" (dot grid)" if dots else ""))
    if failures:
        for reason in failures:
            print("FAIL:", reason)
        sys.exit(1)


if __name__ == "__main__":
    main()
