#!/usr/bin/env bash
# The shipped program is built for size; the capture tool built the same way
# must compute the same show as the release build: the frame hashes of the
# whole show (at FPS frames a second, default 10: every scene runs), the song
# image and every precalculated array, byte for byte.
#   small_same_show.sh CAPTURE CAPTURE_SMALL [FPS]
set -uo pipefail
capture=$1
small=$2
fps=${3:-10}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

for build in release small; do
  tool=$capture
  [ "$build" = small ] && tool=$small
  mkdir -p "$work/$build/precalc"
  "$tool" --fps "$fps" --hashes --quiet >"$work/$build/hashes.txt" || fail "$build: --hashes failed"
  "$tool" --dump-song "$work/$build/song.bin" || fail "$build: --dump-song failed"
  "$tool" --dump-precalc "$work/$build/precalc" >/dev/null || fail "$build: --dump-precalc failed"
done
frames=$(wc -l <"$work/release/hashes.txt")
[ "$frames" -gt 100 ] || fail "only $frames frames"
cmp "$work/release/hashes.txt" "$work/small/hashes.txt" || fail "the frame hashes differ"
cmp "$work/release/song.bin" "$work/small/song.bin" || fail "the song images differ"
files=$(ls "$work/release/precalc" | wc -l)
[ "$files" -gt 0 ] || fail "no precalculated arrays"
diff -r "$work/release/precalc" "$work/small/precalc" || fail "the precalculated arrays differ"
echo "same show: $frames frames at $fps fps, the song image and $files precalculated arrays"
