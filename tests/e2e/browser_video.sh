#!/usr/bin/env bash
# A captured video as most people will meet it: in a browser. The capture tool
# writes a short stretch with its default settings, with the same frames as
# PNG files, a still and the sound; headless Chromium (driven by puppeteer-core
# from tests/browser) then plays the .mp4 and checks picture, duration and
# sound (tests/browser/video_check.mjs).
#   browser_video.sh CAPTURE_TOOL [OUT_DIR]
set -uo pipefail
tool=$1
here=$(cd "$(dirname "$0")" && pwd)
browser_dir=$here/../browser
out=${2:-}
if [ -z "$out" ]; then
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
fi
mkdir -p "$out"
fail() { echo "FAIL: $*" >&2; exit 1; }

chromium=${CHROMIUM:-/usr/bin/chromium}
[ -x "$chromium" ] || fail "no Chromium at $chromium (scripts/setup installs it)"
[ -d "$browser_dir/node_modules/puppeteer-core" ] || fail "no puppeteer-core: run npm ci in tests/browser"

# Order 6 from row 0x20: scene 2, about 2.5 s without a wait, so frame k
# fills the video from k/60 s on.
fps=60
"$tool" --from 0x0620 --to 0x0668 --video "$out/show.mp4" --png "$out/frames" \
  --wav "$out/show.wav" --still 0x0640 "$out/still.png" --force --quiet ||
  fail "the capture failed"
frames=$(ls "$out/frames" | wc -l)
samples=$(( ($(stat -c %s "$out/show.wav") - 44) / 4 ))
[ "$samples" -eq $((frames * 735)) ] || fail "the stretch holds a wait: $frames frames, $samples samples"
index=
for f in "$out"/frames/*.png; do
  if cmp -s "$f" "$out/still.png"; then index=$(basename "$f" .png); index=$((10#$index)); break; fi
done
[ -n "$index" ] || fail "no frame is the still"
IFS=, read -r width height < <(ffprobe -v error -select_streams v -show_entries stream=width,height \
  -of csv=p=0 "$out/show.mp4")
at=$(awk -v k="$index" -v f=$fps 'BEGIN { printf "%.6f", (k + 0.5) / f }')
video_seconds=$(awk -v n="$frames" -v f=$fps 'BEGIN { printf "%.6f", n / f }')
sound_seconds=$(awk -v n="$samples" 'BEGIN { printf "%.6f", n / 44100 }')
echo "$frames frames, the still is frame $index (at $at s), ${width}x$height"
ffprobe -v error -select_streams v -show_entries stream=profile,pix_fmt,r_frame_rate,avg_frame_rate \
  -of compact "$out/show.mp4"
cd "$browser_dir" &&
  CHROMIUM=$chromium node video_check.mjs "$out" show.mp4 still.png "$at" "$width" "$height" \
    "$video_seconds" "$sound_seconds"
