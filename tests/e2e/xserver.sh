# Shared by the end-to-end checks: a virtual X server of their own, finding and
# measuring windows, clicking, reading screenshots, waiting for the program
# (checks.sh: wait_until, running, keep_running, exit_code_within). Sourced;
# the caller sets pid for the program and calls start_xvfb first. Helpers
# print what they find (an id, "x y w h") rather than set variables. Exits 77 (skipped) when the X tools are missing.
for tool in Xvfb xdotool xwininfo import convert compare python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool not found"; exit 77; }
done
e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$e2e_dir/checks.sh"

xvfb=
displayfile=
shot_dir=$(mktemp -d)
final_hooks+=('rm -rf "$shot_dir"')
cleanup_hooks+=('[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null')
final_hooks+=('[ -n "$displayfile" ] && rm -f "$displayfile"')

# start_xvfb [WxH]: a free display of our own (1024x768 unless given), in DISPLAY.
start_xvfb() {
  displayfile=$(mktemp)
  Xvfb -displayfd 5 -screen 0 "${1:-1024x768}x24" -nolisten tcp -noreset 5>"$displayfile" 2>/dev/null &
  xvfb=$!
  wait_until 10 test -s "$displayfile" || fail "Xvfb did not start"
  export DISPLAY=:$(head -n1 "$displayfile")
  # The program would take a Wayland desktop it was started from over this.
  unset WAYLAND_DISPLAY
}

# window_id NAME: the id of the top-level window with exactly that name, if any.
window_id() {
  xwininfo -root -children | awk -v name=" \"$1\": " 'index($0, name) { print $1; exit }'
}
# viewable_window NAME: the same, among the windows on screen only. SDL may
# replace its hidden window with a new one as the renderer needs, and keys
# sent to the first would go nowhere.
viewable_window() {
  local id
  for id in $(xwininfo -root -children | awk -v name=" \"$1\": " 'index($0, name) { print $1 }'); do
    xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && { echo "$id"; return 0; }
  done
}
# wait_window NAME SECONDS: the id of the window once it is on screen; fails
# at the deadline or when the program ends first.
wait_window() {
  local deadline=$(($(now_us) + $(micro "$2"))) id
  while :; do
    id=$(viewable_window "$1")
    [ -n "$id" ] && { echo "$id"; return 0; }
    running && [ "$(now_us)" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
# sized ID W H: the window's client area is W x H.
sized() { [ "$(geometry "$1" | cut -d' ' -f3-)" = "$2 $3" ]; }
# no_window NAME: no top-level window has that name.
no_window() { [ -z "$(window_id "$1")" ]; }
geometry() { # ID -> "x y w h"
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}
# click X Y: one click of the first button there. What it does the caller
# waits for.
click() { xdotool mousemove "$1" "$2" click 1; }
# drawn ID: the window shows something other than black (it has been drawn).
drawn() {
  local x y w h
  read -r x y w h <<<"$(geometry "$1")"
  [ -n "$h" ] && import -window root "$shot_dir/drawn.png" 2>/dev/null &&
    [ "$(mean_level "$shot_dir/drawn.png" "$x" "$y" "$w" "$h")" -gt 0 ]
}
# region_changes FILE X Y W H: a fresh screenshot's region differs from the
# same region of FILE.
region_changes() {
  import -window root "$shot_dir/now.png" 2>/dev/null &&
    [ "$(region_hash "$shot_dir/now.png" "$2" "$3" "$4" "$5")" != "$(region_hash "$1" "$2" "$3" "$4" "$5")" ]
}
region_same() {
  import -window root "$shot_dir/now.png" 2>/dev/null &&
    [ "$(region_hash "$shot_dir/now.png" "$2" "$3" "$4" "$5")" = "$(region_hash "$1" "$2" "$3" "$4" "$5")" ]
}
# close_window ID: what the window's close box does.
close_window() { python3 "$e2e_dir/wm_close.py" "$1"; }
# end_with_escape ID [SECONDS]: Escape over the show's window ends it, with
# exit code 1, within SECONDS (default 3: on a busy machine the program may
# wait its turn).
end_with_escape() {
  local limit=${2:-3} dx dy dw dh
  read -r dx dy dw dh <<<"$(geometry "$1")"
  xdotool mousemove $((dx + dw / 2)) $((dy + dh / 2))
  xdotool windowfocus "$1" 2>/dev/null
  xdotool key Escape
  exit_code_within "$limit" || fail "still running $limit s after Escape"
  [ "$code" = 1 ] || fail "exit code $code after Escape, not 1"
}
options_title='Quandrel -> Vantor 64k'
# Positions inside the options dialog (after open_options): Windowed, Fullscreen
# and Doubled in the Options group at the left, START and About at the right.
# open_options: waits for the options dialog to be drawn; sets dialog, ox,
# oy, ow, oh (its id and geometry, for the press_ helpers below).
open_options() {
  dialog=$(wait_window "$options_title" 30) || fail "no options dialog"
  wait_until 10 drawn "$dialog" || fail "the options dialog is not drawn"
  read -r ox oy ow oh <<<"$(geometry "$dialog")"
}
press_windowed() { click $((ox + 27)) $((oy + 42)); }
press_fullscreen() { click $((ox + 27)) $((oy + 65)); }
press_doubled() { click $((ox + 27)) $((oy + 89)); }
press_start() { click $((ox + ow - 52)) $((oy + 43)); }
press_about() { click $((ox + ow - 52)) $((oy + 91)); }
