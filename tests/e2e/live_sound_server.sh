#!/usr/bin/env bash
# End-to-end check of the show's sound through a sound server (PipeWire and
# its PulseAudio service, started here, playing on a null sink), on a virtual
# X server; SDL chooses its audio driver itself:
#   1. the probe at 48000 Hz stereo (the server's own rate): the sound the
#      sink played, recorded from its monitor, matches the offline render in
#      rate, channels, level and drum hits, and every frame shown is set
#      against the sound played at that moment, the server's buffering
#      included;
#   2. the probe at the default 44100 Hz while the sink goes away and another
#      comes back, then while the server itself goes away and comes back: the
#      position keeps moving with the clock throughout, the stream moves to
#      the new sink, then opens again on the new server and sounds there;
#      Escape ends it;
#   3. the same through SDL's PulseAudio driver, the server going away and
#      coming back;
#   4. the real program: Escape while the server is away ends it at once.
#   live_sound_server.sh PROGRAM PROBE CAPTURE_TOOL [OUT_DIR] [SECONDS]
# OUT_DIR keeps the sound files and logs (default: a temporary folder that is
# removed). SECONDS of show in run 1 (default 27: the first kick drums come at
# 20.6 s). AV_LIMIT_MS (default 20) bounds how far 95% of the frames may be
# off the sound, AV_MEDIAN_MS (default 10) the median. Exits 77 (skipped) when
# the X or sound server tools are missing.
set -uo pipefail
program=$1
probe=$2
capture=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/xserver.sh"
source "$here/sound_server.sh"
output_folder "${4:-}"
seconds=${5:-27}

start_xvfb
start_sound_server
new_sink vantor_e2e

"$capture" --quiet --force --to 0x0500 --rate 48000 --wav "$out/offline_48000_stereo.wav" ||
  fail "offline render at 48000 Hz stereo"

# wait_sound SECONDS: until the program's stream is on the server.
wait_sound() {
  for _ in $(seq $(($1 * 10))); do
    [ -n "$(playing_on)" ] && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
# show_started WHAT: the show's window is up (its id in demo) and its sound
# stream on the server.
show_started() {
  demo=$(wait_window " Vantor" 30) || fail "no demo window ($1)"
  wait_sound 10 || fail "no sound stream on the server ($1)"
}
# level_of RAW: the RMS of 16-bit samples.
level_of() {
  python3 -c 'import array, math, sys
a = array.array("h"); a.frombytes(open(sys.argv[1], "rb").read()[:1 << 22] or b"\0\0")
print(int(math.sqrt(sum(v * v for v in a) / len(a))))' "$1"
}

# Run 1: 48000 Hz stereo, one entry below the default in the rate list.
export VANTOR_AV_LOG="$out/av_48000.log"
played="$out/played_48000.raw"
VANTOR_AV_RECORD=vantor_e2e.monitor VANTOR_AV_RECORD_FILE="$played" "$probe" &
pid=$!
open_options
click $((ox + 163)) $((oy + 156))
xdotool key Down
sleep 0.2
xdotool key Return
sleep 0.3
press_start
show_started "48000 Hz"
echo "the sound plays through the server, on sink $(playing_on)"
sleep "$seconds"
end_with_escape "$demo" 2
python3 "$here/sound_check.py" --live "$played" --rate 48000 --channels 2 \
  --offline "$out/offline_48000_stereo.wav" --min-seconds $((seconds - 2)) \
  --av-log "$VANTOR_AV_LOG" --max-av-ms "${AV_LIMIT_MS:-20}" \
  --max-median-ms "${AV_MEDIAN_MS:-10}" || fail "the sound through the server"

# Run 2: the default 44100 Hz; the sink goes and another comes, then the
# server goes and comes back with yet another sink.
export VANTOR_AV_LOG="$out/av_faults.log"
"$probe" &
pid=$!
open_options
press_start
show_started "faults"
sleep 3
pactl unload-module "$sink_module"
echo "the sink is gone"
sleep 2
kill -0 "$pid" 2>/dev/null || fail "the program ended when the sink went"
new_sink vantor_e2e_2
wait_playing_on "$(sink_index vantor_e2e_2)" 5 || fail "the sound did not move to the new sink"
echo "the sound moved to the new default sink"
sleep 2
stop_pulse
echo "the server is gone"
sleep 3
kill -0 "$pid" 2>/dev/null || fail "the program ended when the server went"
start_pulse
new_sink vantor_e2e_3
wait_playing_on "$(sink_index vantor_e2e_3)" 5 || fail "the sound did not come back with the server"
echo "the sound is back on the new server"
sleep 0.5
timeout -s INT 2 parecord --latency-msec=20 -d vantor_e2e_3.monitor --raw --rate=44100 --channels=2 --format=s16le \
  "$out/after_faults.raw"
level=$(level_of "$out/after_faults.raw")
echo "after the faults: level $level"
[ "$level" -gt 100 ] || fail "no sound on the new server"
end_with_escape "$demo" 2
python3 "$here/position_check.py" "$VANTOR_AV_LOG" || fail "the show did not keep time"

# Run 3: the same through SDL's own PulseAudio driver, which reports the
# device lost when the server goes: the show goes on by the clock and the
# sound comes back with the server.
export VANTOR_AV_LOG="$out/av_sdl_faults.log"
SDL_AUDIODRIVER=pulseaudio "$probe" &
pid=$!
open_options
press_start
show_started "SDL's driver"
sleep 2
stop_pulse
echo "the server is gone (SDL's driver)"
sleep 3
start_pulse
new_sink vantor_e2e_4
wait_playing_on "$(sink_index vantor_e2e_4)" 5 || fail "SDL's driver did not come back with the server"
echo "the sound is back through SDL's driver"
sleep 1
end_with_escape "$demo" 2
python3 "$here/position_check.py" "$VANTOR_AV_LOG" || fail "the show did not keep time (SDL's driver)"

# Run 4: Escape while the server is away.
"$program" &
pid=$!
open_options
press_start
show_started "run 4"
sleep 1
stop_pulse
sleep 1.5
end_with_escape "$demo" 2
echo "Escape with the server away: exit code 1"
echo "PASS"
