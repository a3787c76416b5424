#!/usr/bin/env bash
# End-to-end check of the sound that reaches the device, on a virtual X server
# with SDL's disk audio driver (the device writes what it plays into a file):
#   1. the real program with 22050 Hz mono given on the command line: the
#      sound written has that rate and one channel and matches the offline
#      render of the same stretch in level and drum hits; its resident memory
#      stays flat while the show runs;
#   2. the probe (the program's objects with its position reads and presents
#      logged) with the default 44100 Hz stereo: the same comparison, and every
#      frame shown against the sound the device played at that moment.
#   live_sound.sh PROGRAM PROBE CAPTURE_TOOL [OUT_DIR] [SECONDS]
# OUT_DIR keeps the sound files, logs and screenshots (default: a temporary
# folder that is removed). SECONDS of show per run (default 27: the first kick
# drums come at 20.6 s). AV_LIMIT_MS (default 20) bounds how far the pictures
# may follow the sound. Exits 77 (skipped) when the X tools are missing.
set -uo pipefail
program=$1
probe=$2
capture=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/xserver.sh"
output_folder "${4:-}"
seconds=${5:-27}

start_xvfb
export SDL_AUDIODRIVER=disk

# The offline renders of the same stretch: the show from its start to the end
# of order 4, at both sound settings.
"$capture" --quiet --force --to 0x0500 --rate 22050 --mono --wav "$out/offline_22050_mono.wav" ||
  fail "offline render at 22050 Hz mono"
"$capture" --quiet --force --to 0x0500 --wav "$out/offline_44100_stereo.wav" ||
  fail "offline render at 44100 Hz stereo"

# rss_kib PID: the resident size in KiB, empty once the process is gone.
rss_kib() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status" 2>/dev/null; }

# show_for SECONDS: lets the show run, sampling the resident size twice a
# second into $out/rss.txt (seconds since the window opened, KiB).
show_for() {
  local n=$(($1 * 2)) i
  : >"$out/rss.txt"
  for i in $(seq "$n"); do
    kill -0 "$pid" 2>/dev/null || fail "the program ended during the show"
    echo "$((i / 2)).$((i % 2 * 5)) $(rss_kib "$pid")" >>"$out/rss.txt"
    sleep 0.5
  done
}

# Run 1: the real program, 22050 Hz mono (the dialog preset to them).
export SDL_DISKAUDIOFILE="$out/live_22050_mono.raw"
rm -f "$SDL_DISKAUDIOFILE"
"$program" --rate 22050 --mono &
pid=$!
open_options
import -window root "$out/options_22050_mono.png"
press_start
demo=$(wait_window " Vantor" 60) || fail "no demo window (22050 Hz mono)"
show_for "$seconds"
import -window root "$out/demo_22050_mono.png"
end_with_escape "$demo"
# Memory: from 3 s into the show (everything the show uses is in place by
# then) to its end, the resident size may not grow.
read -r rss_first rss_max rss_last <<<"$(awk '$1 >= 3 && $2 != "" {
    if (first == "") first = $2; if ($2 > max) max = $2; last = $2 }
    END {print first, max, last}' "$out/rss.txt")"
echo "resident size over the show: $rss_first KiB at 3 s, at most $rss_max KiB, $rss_last KiB at the end"
[ $((rss_max - rss_first)) -le 4096 ] || fail "resident size grew by $((rss_max - rss_first)) KiB"
python3 "$here/sound_check.py" --live "$SDL_DISKAUDIOFILE" --rate 22050 --channels 1 \
  --offline "$out/offline_22050_mono.wav" --min-seconds $((seconds - 2)) ||
  fail "the sound at 22050 Hz mono"

# Run 2: the probe, default settings (44100 Hz stereo), and the A/V sync.
export SDL_DISKAUDIOFILE="$out/live_44100_stereo.raw"
export VANTOR_AV_LOG="$out/av.log"
rm -f "$SDL_DISKAUDIOFILE" "$VANTOR_AV_LOG"
"$probe" &
pid=$!
open_options
press_start
demo=$(wait_window " Vantor" 60) || fail "no demo window (probe)"
show_for "$seconds"
end_with_escape "$demo"
python3 "$here/sound_check.py" --live "$SDL_DISKAUDIOFILE" --rate 44100 --channels 2 \
  --offline "$out/offline_44100_stereo.wav" --min-seconds $((seconds - 2)) \
  --av-log "$VANTOR_AV_LOG" --max-av-ms "${AV_LIMIT_MS:-20}" ||
  fail "the sound at 44100 Hz stereo"
echo "PASS"
