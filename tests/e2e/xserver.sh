# Shared by the end-to-end checks: a virtual X server of their own, finding and
# measuring windows, clicking, reading screenshots, waiting for the program.
# Sourced; the caller sets program_pid (through start_program) and calls
# start_xvfb first. Exits 77 (skipped) when the X tools are missing.
for tool in Xvfb xdotool xwininfo import convert compare python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool not found"; exit 77; }
done
e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$e2e_dir/checks.sh"

xvfb=
displayfile=
cleanup_hooks+=('[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null')
final_hooks+=('[ -n "$displayfile" ] && rm -f "$displayfile"')

# start_xvfb [WxH]: a free display of our own (1024x768 unless given), in DISPLAY.
start_xvfb() {
  displayfile=$(mktemp)
  Xvfb -displayfd 5 -screen 0 "${1:-1024x768}x24" -nolisten tcp -noreset 5>"$displayfile" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$displayfile" ] && break; sleep 0.05; done
  [ -s "$displayfile" ] || fail "Xvfb did not start"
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
wait_window() { # NAME SECONDS
  local id
  for _ in $(seq $(($2 * 20))); do
    id=$(viewable_window "$1")
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}
geometry() { # ID -> "x y w h"
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}
click() { xdotool mousemove "$1" "$2" click 1; sleep 0.3; }
# close_window ID: what the window's close box does.
close_window() { python3 "$e2e_dir/wm_close.py" "$1"; }
# end_with_escape ID [SECONDS]: Escape over the show's window ends it, with
# exit code 1, within SECONDS (default 1).
end_with_escape() {
  local limit=${2:-1}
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
open_options() { # -> dialog, ox, oy, ow, oh
  dialog=$(wait_window "$options_title" 15) || fail "no options dialog"
  sleep 0.3
  read -r ox oy ow oh <<<"$(geometry "$dialog")"
}
press_windowed() { click $((ox + 27)) $((oy + 42)); }
press_fullscreen() { click $((ox + 27)) $((oy + 65)); }
press_doubled() { click $((ox + 27)) $((oy + 89)); }
press_start() { click $((ox + ow - 52)) $((oy + 43)); }
press_about() { click $((ox + ow - 52)) $((oy + 91)); }
