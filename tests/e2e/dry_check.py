#!/usr/bin/env python3
"""How far the pictures lag behind the sound before and after the program's
stream on a sound server ran dry (live_sound_dry.sh).

  dry_check.py EVENTS RECORDING REFERENCE STALL_NS [MAX_MS]

EVENTS is the probe's stream of events (VANTOR_AV_STREAM): the frames shown
with the song position each followed, when each recorded frame was played,
the streams opened. RECORDING is what the sink played (16-bit stereo at
48000 Hz), REFERENCE the same stretch of the show rendered offline at that
rate, STALL_NS the moment the program's output thread was kept away.

A frame's lag: the moment it was shown less the moment the sink played the
start of the song row it shows. Where in the song the recording is comes
from matching a half second of it against the reference in each stretch of
two seconds (a stream that ran dry leaves a gap, and the recording is
shifted against the song from there on). The median lag before the stall and
the median from three seconds after the stream was opened again must be
within MAX_MS of each other (default 30: a frame, and what a busy machine
spreads it by; the fault this catches moved it by 150 ms and more). The
pictures must not have stood still while the stream was opened again: no
gap between frames from the stall on longer than MAX_GAP_MS (0.75 s, half of
what the probe keeps the opening waiting). Needs numpy; exits 1 on failure."""
import bisect
import sys
import wave

import numpy as np

RATE = 48000
ROW_FRAMES = RATE * 5 // (2 * 140) * 3  # music/song_clock.h: whole samples a tick, 3 ticks
WINDOW = RATE // 2
SEARCH = 3 * RATE
STRETCH_NS = 2e9
SETTLE_NS = 3e9
MAX_GAP_MS = 750


def mono(a):
    return a.reshape(-1, 2).astype(np.float64).sum(axis=1)


def main():
    events, recording_path, reference_path, stall = sys.argv[1:5]
    stall = int(stall)
    max_ms = float(sys.argv[5]) if len(sys.argv) > 5 else 30.0
    frames, heard_ns, heard_frame, opened, every_frame = [], [], [], [], []
    with open(events) as f:
        for line in f:
            p = line.split()
            if p[0] == "frame":
                every_frame.append(int(p[1]))
            if p[0] == "frame" and len(p) == 5 and p[4] != "0" and int(p[2]) not in (0, 0xFFFFFFFF):
                word = int(p[2])
                frames.append((int(p[1]), ((word & 0xFFFF) * 128 + (word >> 16)) * ROW_FRAMES))
            elif p[0] == "heard":
                heard_ns.append(int(p[1]))
                heard_frame.append(int(p[2]))
            elif p[0] == "opened":
                opened.append(int(p[1]))
    again = [t for t in opened if t > stall]
    if not again:
        sys.exit("FAIL: the stream was not opened again after it ran dry")
    with wave.open(reference_path) as w:
        reference = mono(np.frombuffer(w.readframes(w.getnframes()), dtype="<i2"))
    recording = np.fromfile(recording_path, dtype="<i2")
    recorded = recording.size // 2
    hn = np.array(heard_ns, dtype=np.float64)
    hf = np.array(heard_frame, dtype=np.float64)
    shown = [t for t, _ in frames]

    def locate(rec, guess):
        """The song frame that recorded frame rec is, or None."""
        if rec < 0 or rec + WINDOW > recorded:
            return None
        piece = mono(recording[2 * rec:2 * (rec + WINDOW)])
        if np.abs(piece).mean() < 50:
            return None
        lo, hi = max(0, guess - SEARCH), min(reference.size, guess + SEARCH + WINDOW)
        if hi - lo < 2 * WINDOW:
            return None
        region = reference[lo:hi]
        n = 1 << int(np.ceil(np.log2(region.size + WINDOW)))
        corr = np.fft.irfft(np.fft.rfft(region, n) * np.conj(np.fft.rfft(piece, n)), n)
        best = int(np.argmax(corr[:region.size - WINDOW + 1]))
        r = np.corrcoef(region[best:best + WINDOW], piece)[0, 1]
        return lo + best if r > 0.95 else None

    def lags(start_ns, end_ns):
        out = []
        t = start_ns
        while t + STRETCH_NS <= end_ns:
            a, b = bisect.bisect_left(shown, t), bisect.bisect_left(shown, t + STRETCH_NS)
            if b - a > 10:
                middle = (a + b) // 2
                rec = int(np.interp(shown[middle], hn, hf))
                song = locate(rec, frames[middle][1])
                if song is not None:
                    offset = song - rec
                    for shown_ns, row_start in frames[a:b]:
                        start = row_start - offset
                        if 0 <= start < recorded:
                            out.append((shown_ns - np.interp(start, hf, hn)) / 1e6)
            t += STRETCH_NS
        return out

    before = lags(shown[0] + 1e9, stall - 0.5e9)
    after = lags(again[-1] + SETTLE_NS, shown[-1])
    if len(before) < 100 or len(after) < 100:
        sys.exit(f"FAIL: too few frames measured ({len(before)} before, {len(after)} after)")
    b, a = float(np.median(before)), float(np.median(after))
    print(f"the stream was opened {len(opened)} times, {len(again)} after it ran dry; "
          f"the pictures lag the sound by {b:.1f} ms before ({len(before)} frames), "
          f"{a:.1f} ms from {SETTLE_NS / 1e9:.0f} s after it opened again ({len(after)} frames)")
    since = [t for t in every_frame if t >= stall]
    gap = max((b2 - a2 for a2, b2 in zip(since, since[1:])), default=0) / 1e6
    print(f"the longest gap between frames from the stall on: {gap:.1f} ms")
    if gap > MAX_GAP_MS:
        sys.exit(f"FAIL: the pictures stood still for {gap:.0f} ms while the stream was "
                 f"opened again (limit {MAX_GAP_MS} ms)")
    if abs(a - b) > max_ms:
        sys.exit(f"FAIL: the lag moved by {a - b:+.1f} ms after the stream ran dry "
                 f"(limit {max_ms:.0f} ms)")


main()
