#!/usr/bin/env python3
"""Checks from the probe's log (vantor-avprobe, VANTOR_AV_LOG) that the song
position the show followed kept moving with the clock: it never stood still
longer than --max-stall-ms, and from the first row to the last it kept up with
the wall clock within --max-drift-ms. A row is 3 ticks of 2.5 / 140 s.

  position_check.py LOG [--max-stall-ms MS] [--max-drift-ms MS]
Prints the figures; exits 1 when a check fails."""
import argparse
import sys

ROW_MS = 3 * 2500 / 140


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("log")
    ap.add_argument("--max-stall-ms", type=float, default=250.0)
    ap.add_argument("--max-drift-ms", type=float, default=500.0)
    args = ap.parse_args()
    shown = []
    with open(args.log) as f:
        for line in f:
            parts = line.split()
            if parts[0] == "frame" and int(parts[2]) not in (0, 0xFFFFFFFF):
                position = int(parts[2])
                shown.append((int(parts[1]), (position & 0xFFFF) * 128 + (position >> 16)))
    if len(shown) < 100:
        sys.exit("FAIL: too few frames shown while the song played")
    stall, since = 0.0, shown[0]
    backwards = 0
    for t, row in shown[1:]:
        if row < since[1]:
            backwards += 1
        if row != since[1]:
            since = (t, row)
        stall = max(stall, (t - since[0]) / 1e6)
    elapsed = (shown[-1][0] - shown[0][0]) / 1e6
    played = (shown[-1][1] - shown[0][1]) * ROW_MS
    print(f"{len(shown)} frames over {elapsed / 1000:.2f} s: rows for {played / 1000:.2f} s of the "
          f"song, longest stand-still {stall:.0f} ms, {backwards} steps back")
    failures = []
    if stall > args.max_stall_ms:
        failures.append(f"the position stood still for {stall:.0f} ms")
    if abs(played - elapsed) > args.max_drift_ms:
        failures.append(f"the song moved {played / 1000:.2f} s in {elapsed / 1000:.2f} s")
    if backwards:
        failures.append("the position went back")
    for f in failures:
        print("FAIL:", f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
