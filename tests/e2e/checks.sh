# Shared by the end-to-end checks, whatever the display: failing, reading
# screenshots, waiting for the program (whose process id is in pid). Sourced.
#
# The helpers the checks share, by file (names kept stable for everyone who
# adds a check; each is described where it is defined):
#   checks.sh       fail, cleanup_hooks, final_hooks, output_folder, mean_level,
#                   max_level, check_dot_grid, region_hash, now_us, micro,
#                   wait_until, running, ended, keep_running, exit_code_within
#   xserver.sh      start_xvfb, window_id, viewable_window, wait_window,
#                   no_window, sized, geometry, click, drawn, region_changes,
#                   region_same, close_window, end_with_escape, open_options,
#                   press_windowed, press_fullscreen, press_doubled,
#                   press_start, press_about
#   wayland.sh      start_weston, control, windows, geometry, wait_window,
#                   no_window, click, move, key, close_window, screenshot
#   sound_server.sh start_sound_server, start_pulse, stop_pulse, new_sink,
#                   sink_index, playing_on, wait_playing_on, sound_playing
# Waiting is always wait_until SECONDS COMMAND... (or a helper built on it),
# never a fixed sleep; helpers print what they find rather than set variables
# (open_options and exit_code_within excepted, as they say).

# fail MESSAGE: ends the check (on standard error, so that it shows from inside
# a $(...) as well).
fail() { echo "FAIL: $*" >&2; exit 1; }

# The program's process id, and what the script's end must undo: each cleanup
# hook runs once the program has been told to end, before anything is waited
# for (so that servers end alongside it); each final hook once all have ended.
pid=
cleanup_hooks=()
final_hooks=()
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  local hook
  for hook in "${cleanup_hooks[@]}"; do eval "$hook"; done
  wait 2>/dev/null
  for hook in "${final_hooks[@]}"; do eval "$hook"; done
}
trap cleanup EXIT

# output_folder [DIR]: out becomes DIR (made if missing), or a temporary folder
# removed at the end.
output_folder() {
  out=${1:-}
  if [ -z "$out" ]; then
    out=$(mktemp -d)
    cleanup_hooks+=('rm -rf "$out"')
  fi
  mkdir -p "$out"
}

# mean_level FILE X Y W H: the mean brightness (0..255) of a region of a picture.
mean_level() {
  convert "$1" -crop "$4x$5+$2+$3" +repage -colorspace Gray -format '%[fx:int(255*mean)]' info:
}
# max_level FILE X Y W H: the brightest channel value in a region.
max_level() {
  convert "$1" -crop "$4x$5+$2+$3" +repage -format '%[fx:int(255*maxima)]' info:
}
# check_dot_grid FILE: a 1024x768 screenshot of the show in full screen: the
# 640x400 picture centred, lit only on even rows and columns (the dot grid),
# black around it.
check_dot_grid() {
  local picture odd_row odd_column top_band left_band
  picture=$(mean_level "$1" 192 184 640 400)
  odd_row=$(max_level "$1" 192 185 640 1)
  odd_column=$(max_level "$1" 193 184 1 400)
  top_band=$(max_level "$1" 0 0 1024 184)
  left_band=$(max_level "$1" 0 0 192 768)
  echo "full screen: picture $picture, odd row $odd_row, odd column $odd_column, bands $top_band $left_band"
  [ "$picture" -gt 0 ] && [ "$odd_row" = 0 ] && [ "$odd_column" = 0 ] && [ "$top_band" = 0 ] &&
    [ "$left_band" = 0 ] || fail "not the full-screen dot grid"
}
# region_hash FILE X Y W H
region_hash() { convert "$1" -crop "$4x$5+$2+$3" +repage rgb:- | md5sum | cut -d' ' -f1; }
# now_us: the wall clock in microseconds. micro SECONDS: "2" or "0.5" in
# microseconds.
now_us() { echo "${EPOCHREALTIME/./}"; }
micro() {
  local whole=${1%.*} part=
  [ "$whole" != "$1" ] && part=${1#*.}
  part=${part}000000
  echo $((10#${whole:-0} * 1000000 + 10#${part:0:6}))
}
# wait_until SECONDS COMMAND...: runs COMMAND every tenth of a second until it
# succeeds (status 0) or SECONDS (whole or decimal) have passed (status 1).
# The one way the checks wait for something: never a fixed sleep, which a
# busy machine outlasts.
wait_until() {
  local deadline=$(($(now_us) + $(micro "$1")))
  shift
  while :; do
    "$@" && return 0
    [ "$(now_us)" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
# running: the program (pid) still runs. ended: it does not.
running() { [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; }
ended() { ! running; }
# keep_running SECONDS: a stretch of show of that length (the test's own
# duration, not a wait for something), failing as soon as the program ends.
keep_running() {
  local deadline=$(($(now_us) + $(micro "$1")))
  while [ "$(now_us)" -lt "$deadline" ]; do
    running || fail "the program ended during the show"
    sleep 0.1
  done
}
# exit_code_within SECONDS: waits for the program, sets code to its exit code
# and clears pid. (The one helper that sets a global: only the shell that
# started the program can collect its exit code.)
exit_code_within() {
  wait_until "$1" ended || return 1
  wait "$pid"
  code=$?
  pid=
  return 0
}
