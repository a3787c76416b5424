#!/usr/bin/env bash
# End-to-end check that the pictures find the sound again after the
# program's stream on a sound server ran dry (PipeWire and its PulseAudio
# service, a null sink, on a virtual X server): the probe at 48000 Hz keeps
# the thread that writes to the stream away for longer than the stream holds,
# as a busy machine does, and keeps the server's word that it ran dry from
# the program, as a server starved along with it does. The program must open
# its stream again, and the pictures' lag behind the sound the sink played
# must come back to what it was before (tests/e2e/dry_check.py). The new
# stream is slow to open, as the starved server's was: the pictures go on
# meanwhile.
#   live_sound_dry.sh PROBE CAPTURE_TOOL [OUT_DIR]
# OUT_DIR keeps the recording and the events (default: a temporary folder
# that is removed). Exits 77 (skipped) when the X or sound server tools or
# numpy are missing.
set -uo pipefail
probe=$1
capture=$2
here=$(cd "$(dirname "$0")" && pwd)
py=python3
[ -x /usr/bin/python3 ] && py=/usr/bin/python3
"$py" -c 'import numpy' 2>/dev/null || { echo "SKIP: no numpy"; exit 77; }
source "$here/xserver.sh"
source "$here/sound_server.sh"
output_folder "${3:-}"

start_xvfb
start_sound_server
new_sink vantor_dry >/dev/null || exit 1
"$capture" --quiet --force --to 0x0600 --rate 48000 --wav "$out/offline.wav" ||
  fail "offline render at 48000 Hz"

events=$out/events.log
rm -f "$events"
VANTOR_AV_STALL_MS=1500 VANTOR_AV_SLOW_OPEN_MS=1500 VANTOR_AV_STREAM=$events VANTOR_AV_RECORD=vantor_dry.monitor \
  VANTOR_AV_RECORD_FILE="$out/played.raw" "$probe" --start --rate 48000 &
pid=$!
# frames_shown N: N frames of the song shown so far.
count_of() { [ -f "$events" ] && grep -c "$1" "$events" || echo 0; }
frames_shown() { [ "$(count_of '^frame .* [1-9][0-9]*$')" -ge "$1" ]; }
streams_opened() { [ "$(count_of '^opened ')" -ge "$1" ]; }
# Eight seconds of the song shown first (a busy machine may take longer).
wait_until 90 frames_shown 480 || fail "not eight seconds of the song shown"
# The monotonic clock of the probe's events, now.
stall_ns=$("$py" -c 'import time; print(time.monotonic_ns())')
kill -USR1 "$pid"
echo "the stream's thread kept away for 1.5 s"
opened=$(count_of '^opened ')
wait_until 30 streams_opened $((opened + 1)) || fail "the stream was not opened again after it ran dry"
keep_running 10
kill "$pid"
wait "$pid" 2>/dev/null
pid=
"$py" "$here/dry_check.py" "$events" "$out/played.raw" "$out/offline.wav" "$stall_ns" || exit 1
echo "PASS"
