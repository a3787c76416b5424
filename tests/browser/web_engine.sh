#!/usr/bin/env bash
# The browser test (web_show.mjs) in an engine that needs more around it than
# a headless browser: ENGINE is firefox or webkit. Headless Firefox plays no
# sound without a sound server (its context stays suspended), which is what a
# visitor without sound gets: its silent part runs so, with no server at all.
# The other parts need the sound, and run with a PipeWire null sink as the
# output. WebKitGTK also needs a display: Xvfb.
#   web_engine.sh ENGINE PAGE_DIR CAPTURE_TOOL [OUT_DIR]
# Exits 77 (skipped) when the engine or its driver is not installed.
set -uo pipefail
engine=$1 page_dir=$2 capture=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../e2e/checks.sh"
case $engine in
  firefox) browser=${FIREFOX:-firefox-esr}; parts=1 ;;
  webkit) browser=${WEBKIT_DRIVER:-WebKitWebDriver}; parts=13467 ;;
  *) fail "no such engine: $engine (firefox or webkit)" ;;
esac
command -v "$browser" >/dev/null || { echo "SKIP: $browser not found (Debian's firefox-esr or webkit2gtk-driver)"; exit 77; }
# WebKitGTK's driver drops its session now and then ("page crash or hang")
# while the page runs on, in any part, more often the busier the machine; a
# check that fails for its driver would block good work, so it runs on
# request (WEB_SHOW_WEBKIT=1) until that is understood, and says so.
if [ "$engine" = webkit ] && [ -z "${WEB_SHOW_WEBKIT:-}" ]; then
  echo "SKIP: WebKitGTK runs on request (WEB_SHOW_WEBKIT=1): its driver drops the session now and then"
  exit 77
fi
output_folder "${4:-}"
if [ "$engine" = webkit ]; then
  source "$here/../e2e/xserver.sh"
  start_xvfb 1280x1024
fi
export WEB_ENGINE=$engine
status=0

# Firefox's context stays suspended with no sound server: the silent show,
# and the parts that do not need the sound. WebKitGTK's runs all the same (its
# output goes nowhere), so the show simply follows it there; Chromium's silent
# part keeps its context suspended itself.
if [ "$engine" = firefox ]; then
  echo "== $engine with no sound server: the show runs silently (parts 23457)"
  no_server=$(mktemp -d)
  final_hooks+=('rm -rf "$no_server"')
  (export XDG_RUNTIME_DIR=$no_server PULSE_SERVER=unix:$no_server/none PIPEWIRE_REMOTE=$no_server/none
   WEB_SHOW_PARTS=23457 node "$here/web_show.mjs" "$page_dir" "$capture" "$out/silent") || status=1
fi

echo "== $engine with a PipeWire null sink: parts $parts (sound in the headless browser needs a server)"
source "$here/../e2e/sound_server.sh"
start_sound_server
new_sink vantor_web
WEB_SHOW_PARTS=${WEB_SHOW_PARTS:-$parts} node "$here/web_show.mjs" "$page_dir" "$capture" "$out/sound" || status=1
# The virtual clock runs the page flat out, and WebKitGTK's driver then now and
# then drops the session ("page crash or hang") while the page still runs; it
# passed alone, and failed in two of three runs after the other parts. Until
# that is understood it runs on request only, saying so.
if [ "$engine" = webkit ] && [ -z "${WEB_SHOW_PARTS:-}" ]; then
  if [ -n "${WEB_SHOW_WEBKIT_VIRTUAL:-}" ]; then
    echo "== $engine, the virtual clock in a session of its own"
    WEB_SHOW_PARTS=2 node "$here/web_show.mjs" "$page_dir" "$capture" "$out/virtual" || status=1
  else
    echo "SKIPPED in $engine: part 2, the virtual clock against the capture tool (its driver drops the"
    echo "  session now and then while the page runs flat out); WEB_SHOW_WEBKIT_VIRTUAL=1 runs it"
  fi
fi
exit $status
