# Shared by the end-to-end checks through a sound server: PipeWire with its
# PulseAudio service and session manager, of their own (runtime, state and
# configuration folders in a temporary folder, a private D-Bus), with no
# device monitors, so that nothing can play anywhere but on the null sinks the
# checks make. Sourced after xserver.sh or wayland.sh (it adds to their
# cleanup). Exits 77 (skipped) when a part is missing.
for tool in pipewire wireplumber pipewire-pulse pactl parecord dbus-daemon; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool not found"; exit 77; }
done

sound_dir=
sound_pids=()
pulse_pid=
stop_sound_server() {
  local p
  [ -n "$pulse_pid" ] && kill "$pulse_pid" 2>/dev/null
  for p in "${sound_pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in $pulse_pid "${sound_pids[@]}"; do wait "$p" 2>/dev/null; done
  [ -n "$sound_dir" ] && rm -rf "$sound_dir"
}
cleanup_hooks+=(stop_sound_server)

pulse_answers() { pactl info >/dev/null 2>&1 || ! kill -0 "$pulse_pid" 2>/dev/null; }
start_pulse() { # the PulseAudio service, again after stop_pulse
  local attempt
  for attempt in 1 2; do
    pipewire-pulse >>"$sound_dir/pulse.log" 2>&1 &
    pulse_pid=$!
    wait_until 30 pulse_answers && pactl info >/dev/null 2>&1 && return 0
    # Once more if it gave up (it can when the session manager is slow to come).
    kill "$pulse_pid" 2>/dev/null
    wait "$pulse_pid" 2>/dev/null
  done
  pulse_pid=
  tail -n 20 "$sound_dir/pulse.log"
  fail "pipewire-pulse did not start"
}
stop_pulse() {
  kill "$pulse_pid"
  wait "$pulse_pid" 2>/dev/null
  pulse_pid=
}

start_sound_server() {
  sound_dir=$(mktemp -d)
  mkdir -m 700 "$sound_dir/run"
  export XDG_RUNTIME_DIR=$sound_dir/run XDG_CONFIG_HOME=$sound_dir/config
  export XDG_STATE_HOME=$sound_dir/state XDG_DATA_HOME=$sound_dir/data
  unset PULSE_SERVER PULSE_SINK PULSE_SOURCE PIPEWIRE_REMOTE SDL_AUDIODRIVER
  local lua=$XDG_CONFIG_HOME/wireplumber
  mkdir -p "$lua/main.lua.d" "$lua/bluetooth.lua.d"
  echo 'alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false' >"$lua/main.lua.d/90-no-devices.lua"
  echo 'bluez_monitor.enabled = false' >"$lua/bluetooth.lua.d/90-no-devices.lua"
  dbus-daemon --session --address="unix:path=$XDG_RUNTIME_DIR/bus" --nofork --nopidfile \
    --syslog-only >/dev/null 2>&1 &
  sound_pids+=($!)
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/bus
  # GTK would have the bus start an accessibility service that outlives it.
  export NO_AT_BRIDGE=1
  wait_until 10 test -S "$XDG_RUNTIME_DIR/bus" || fail "dbus-daemon did not start"
  pipewire >/dev/null 2>&1 &
  sound_pids+=($!)
  wait_until 10 test -S "$XDG_RUNTIME_DIR/pipewire-0" || fail "pipewire did not start"
  wireplumber >/dev/null 2>&1 &
  sound_pids+=($!)
  start_pulse
  pactl info | grep -E '^Server (Name|Version)'
}

# new_sink NAME: a null sink, made the default; prints its module's number.
default_sink_is() { [ "$(pactl get-default-sink)" = "$1" ]; }
new_sink() {
  local module
  module=$(pactl load-module module-null-sink sink_name="$1") || fail "no null sink $1"
  pactl set-default-sink "$1"
  wait_until 10 default_sink_is "$1" || fail "$1 did not become the default sink"
  echo "$module"
}
sink_index() { pactl list short sinks | awk -v name="$1" '$2 == name { print $1 }'; }
# playing_on: the index of the sink the program's stream plays on, if any.
playing_on() { pactl list short sink-inputs | awk 'NR == 1 { print $2 }'; }
playing_on_is() { [ "$(playing_on)" = "$1" ]; }
# wait_playing_on SINK_INDEX SECONDS: until the stream plays on that sink.
wait_playing_on() { wait_until "$2" playing_on_is "$1"; }
# sound_playing: the program's stream is on the server (fails once it ended).
sound_playing() { [ -n "$(playing_on)" ] || ! running; }
