#!/usr/bin/env bash
# Capture speed of each preset on one stretch (scenes 2 and 3, 41 s of show),
# two ways in the same run: vantor-capture writing the video itself, and the
# usual two-step way, PNG frames and a WAV file from vantor-capture and then
# the ffmpeg command line with the same encoder settings. Both count the whole
# wall time of their commands, the start-up and the show up to scene 2 included.
#   capture_bench.sh VANTOR_CAPTURE [WORK_DIR]   (PRESETS="web" for fewer)
set -euo pipefail
tool=$1
work=${2:-$(mktemp -d)}
[ -n "${2:-}" ] || trap 'rm -rf "$work"' EXIT
mkdir -p "$work"
stretch=(--from 2 --to 3)

# preset: scale fps extension, the ffmpeg encoder options, targets (times real
# time, times faster than the two-step way).
declare -A scale=([archive]=1 [preview]=2 [web]=6)
declare -A fps=([archive]=60 [preview]=30 [web]=60)
declare -A ext=([archive]=mkv [preview]=mp4 [web]=mp4)
declare -A codec=(
  [archive]="-c:v ffvhuff -pix_fmt rgb24 -c:a flac"
  [preview]="-c:v libx264 -preset superfast -crf 26 -pix_fmt yuv420p -c:a aac -b:a 96k"
  [web]="-c:v libx264 -preset ultrafast -crf 22 -pix_fmt yuv420p -c:a aac -b:a 192k"
)
declare -A target=([archive]=8 [preview]=3 [web]=1)

seconds() { date +%s.%N; }
echo
echo "Capture of scenes 2 and 3 per preset (load average now: $(cut -d' ' -f1-3 /proc/loadavg))"
printf '%-8s %-10s %20s %20s %9s  %s\n' preset size "vantor-capture" "two-step" "ours/2-step" targets
for p in ${PRESETS:-archive preview web}; do
  rm -rf "$work/$p" && mkdir -p "$work/$p"
  t0=$(seconds)
  summary=$("$tool" --preset "$p" "${stretch[@]}" --video "$work/$p/ours.${ext[$p]}" --force 2>&1 >/dev/null)
  t1=$(seconds)
  "$tool" "${stretch[@]}" --scale "${scale[$p]}" --fps "${fps[$p]}" --png "$work/$p/frames" \
    --wav "$work/$p/sound.wav" --force --quiet
  # shellcheck disable=SC2086
  ffmpeg -v error -y -framerate "${fps[$p]}" -i "$work/$p/frames/%05d.png" -i "$work/$p/sound.wav" \
    ${codec[$p]} -threads 4 "$work/$p/two-step.${ext[$p]}"
  t2=$(seconds)
  show=$(sed -n 's/.* \([0-9.]*\) s of the show.*/\1/p' <<<"$summary")
  awk -v p="$p" -v s="$show" -v a="$t0" -v b="$t1" -v c="$t2" -v w="$((320 * ${scale[$p]}))x$((200 * ${scale[$p]}))" \
      -v rt="${target[$p]}" 'BEGIN {
    ours = b - a; two = c - b
    printf "%-8s %-10s %5.1f s / %5.1f s =%5.2fx %5.1f s / %5.1f s =%5.2fx %8.2fx  %s %s\n",
      p, w, s, ours, s / ours, s, two, s / two, two / ours,
      (s / ours >= rt ? "ok" : "MISSED") " >= " rt "x real time,",
      (two / ours >= 1.5 ? "ok" : "MISSED") " >= 1.5x the two-step way"
  }'
  du -sh "$work/$p/ours.${ext[$p]}" "$work/$p/two-step.${ext[$p]}" | awk '{ printf "         %s %s\n", $1, $2 }'
  rm -rf "$work/$p"
done
