#!/usr/bin/env bash
# The program on a Wayland compositor that offers no seat (weston headless
# without an input module, as a kiosk may be), where SDL's Wayland driver
# would crash while it starts: with --start and with the options dialog the
# program ends with exit code 3 and one line saying why; where an X server
# runs beside the compositor (XWayland, stood in for by Xvfb) the line
# suggests SDL_VIDEODRIVER=x11, and with it the options dialog and the show
# run there.
#   live_no_seat.sh PROGRAM
# Exits 77 (skipped) when weston or the X tools are missing.
set -uo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
command -v weston >/dev/null || { echo "SKIP: weston not found"; exit 77; }
source "$here/xserver.sh"

runtime=$(mktemp -d)
weston_pid=
cleanup_hooks+=('[ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null')
final_hooks+=('rm -rf "$runtime"')
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime NO_AT_BRIDGE=1 SDL_AUDIODRIVER=dummy
weston --backend=headless-backend.so --use-pixman --socket=wayland-no-seat --no-config \
  --idle-time=0 --log="$runtime/weston.log" 2>/dev/null &
weston_pid=$!
wait_until 30 test -S "$runtime/wayland-no-seat" || { cat "$runtime/weston.log"; fail "weston did not start"; }
unset SDL_VIDEODRIVER GDK_BACKEND

# ends_with_3 HOW ARGS...: the program with ARGS ends with exit code 3 and
# one line, which is echoed.
ends_with_3() {
  local how=$1
  shift
  WAYLAND_DISPLAY=wayland-no-seat "$program" "$@" 2>"$runtime/err" >/dev/null &
  pid=$!
  exit_code_within 30 || fail "$how: still running after 30 s"
  [ "$code" = 3 ] && [ "$(wc -l <"$runtime/err")" = 1 ] ||
    fail "$how: exit code $code, said '$(cat "$runtime/err")'"
  echo "$how: exit code 3: $(cat "$runtime/err")"
}

ends_with_3 "no X server, --start" --start
grep -q 'no seat' "$runtime/err" && ! grep -q SDL_VIDEODRIVER "$runtime/err" || fail "the wrong line"
ends_with_3 "no X server, options dialog"
start_xvfb
ends_with_3 "beside an X server, --start" --start
grep -q 'SDL_VIDEODRIVER=x11' "$runtime/err" || fail "no SDL_VIDEODRIVER=x11 in the line"

# As suggested: the dialogs and the show on the X server.
WAYLAND_DISPLAY=wayland-no-seat SDL_VIDEODRIVER=x11 "$program" 2>"$runtime/err" &
pid=$!
open_options
press_start
demo=$(wait_window " Vantor" 60) || fail "no demo window with SDL_VIDEODRIVER=x11"
echo "SDL_VIDEODRIVER=x11: the options dialog and the show on the X server (window $demo)"
end_with_escape "$demo" 2
[ ! -s "$runtime/err" ] || fail "SDL_VIDEODRIVER=x11: said '$(cat "$runtime/err")'"
echo "PASS"
