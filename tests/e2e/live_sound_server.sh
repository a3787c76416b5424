#!/usr/bin/env bash
# End-to-end check of the show's sound through a sound server (PipeWire and
# its PulseAudio service, started here, playing on a null sink), on a virtual
# X server; SDL chooses its audio driver itself:
#   1. the probe at 48000 Hz stereo (the server's own rate, preset on the
#      command line) while two busy loops keep both cores busy: the sound
#      the sink played, recorded from its monitor, matches the offline render
#      in rate, channels, level and drum hits, and every frame shown is set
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
# off the sound, AV_MEDIAN_MS (default 10) the median. BUSY_LOOPS (default 2)
# busy loops run at normal priority during run 1 (0: none); they end with it,
# and at most 60 s after it was to end. Exits 77 (skipped) when the X or sound
# server tools are missing.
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
sink_module=$(new_sink vantor_e2e) || exit 1

"$capture" --quiet --force --to 0x0500 --rate 48000 --wav "$out/offline_48000_stereo.wav" ||
  fail "offline render at 48000 Hz stereo"

# show_started WHAT: the show's window is up (its id in demo) and its sound
# stream on the server.
show_started() {
  demo=$(wait_window " Vantor" 60) || fail "no demo window ($1)"
  wait_until 20 sound_playing && running || fail "no sound stream on the server ($1)"
}
# busy_loops N SECONDS: N busy loops at normal priority (one per core where
# taskset is at hand), each ending after SECONDS; their ids in busy.
busy=()
cleanup_hooks+=('[ "${#busy[@]}" = 0 ] || kill "${busy[@]}" 2>/dev/null')
busy_loops() {
  local i
  for ((i = 0; i < $1; i++)); do
    if command -v taskset >/dev/null; then
      timeout "$2" taskset -c $((i % $(nproc))) sh -c 'while :; do :; done' &
    else
      timeout "$2" sh -c 'while :; do :; done' &
    fi
    busy+=($!)
  done
}
# level_of RAW: the RMS of 16-bit samples.
level_of() {
  python3 -c 'import array, math, sys
a = array.array("h"); a.frombytes(open(sys.argv[1], "rb").read()[:1 << 22] or b"\0\0")
print(int(math.sqrt(sum(v * v for v in a) / len(a))))' "$1"
}

# Run 1: 48000 Hz stereo, under load. The check's status 3 says the
# recording's own timing was disturbed, or the server resampled it (not the
# program's sound): then the run is made once more, and that one counts.
export VANTOR_AV_LOG="$out/av_48000.log"
played="$out/played_48000.raw"
run_under_load() {
  busy_loops "${BUSY_LOOPS:-2}" $((seconds + 60))
  echo "load average as run 1 starts: $(cut -d' ' -f1-3 /proc/loadavg), with ${BUSY_LOOPS:-2} busy loops"
  VANTOR_AV_RECORD=vantor_e2e.monitor VANTOR_AV_RECORD_FILE="$played" "$probe" --start --rate 48000 &
  pid=$!
  show_started "48000 Hz"
  echo "the sound plays through the server, on sink $(playing_on)"
  keep_running "$seconds"
  end_with_escape "$demo"
  echo "load average as run 1 ends: $(cut -d' ' -f1-3 /proc/loadavg)"
  [ "${#busy[@]}" = 0 ] || kill "${busy[@]}" 2>/dev/null
  busy=()
  python3 "$here/sound_check.py" --live "$played" --rate 48000 --channels 2 \
    --offline "$out/offline_48000_stereo.wav" --min-seconds $((seconds - 2)) \
    --av-log "$VANTOR_AV_LOG" --max-av-ms "${AV_LIMIT_MS:-20}" \
    --max-median-ms "${AV_MEDIAN_MS:-10}"
}
run_under_load
status=$?
if [ "$status" = 3 ]; then
  echo "run 1 again: the recording's timing was disturbed"
  run_under_load
  status=$?
fi
[ "$status" = 0 ] || fail "the sound through the server"

# Run 2: the default 44100 Hz; the sink goes and another comes, then the
# server goes and comes back with yet another sink.
export VANTOR_AV_LOG="$out/av_faults.log"
"$probe" &
pid=$!
open_options
press_start
show_started "faults"
keep_running 3
pactl unload-module "$sink_module"
echo "the sink is gone"
keep_running 2
new_sink vantor_e2e_2 >/dev/null || exit 1
wait_playing_on "$(sink_index vantor_e2e_2)" 20 || fail "the sound did not move to the new sink"
echo "the sound moved to the new default sink"
keep_running 2
stop_pulse
echo "the server is gone"
keep_running 3
start_pulse
new_sink vantor_e2e_3 >/dev/null || exit 1
wait_playing_on "$(sink_index vantor_e2e_3)" 20 || fail "the sound did not come back with the server"
echo "the sound is back on the new server"
timeout -s INT 2 parecord --latency-msec=20 -d vantor_e2e_3.monitor --raw --rate=44100 --channels=2 --format=s16le \
  "$out/after_faults.raw"
level=$(level_of "$out/after_faults.raw")
echo "after the faults: level $level"
[ "$level" -gt 100 ] || fail "no sound on the new server"
end_with_escape "$demo"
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
keep_running 2
stop_pulse
echo "the server is gone (SDL's driver)"
keep_running 3
start_pulse
new_sink vantor_e2e_4 >/dev/null || exit 1
wait_playing_on "$(sink_index vantor_e2e_4)" 20 || fail "SDL's driver did not come back with the server"
echo "the sound is back through SDL's driver"
keep_running 1
end_with_escape "$demo"
python3 "$here/position_check.py" "$VANTOR_AV_LOG" || fail "the show did not keep time (SDL's driver)"

# Run 4: Escape while the server is away.
"$program" &
pid=$!
open_options
press_start
show_started "run 4"
keep_running 1
stop_pulse
keep_running 1.5
end_with_escape "$demo"
echo "Escape with the server away: exit code 1"
echo "PASS"
