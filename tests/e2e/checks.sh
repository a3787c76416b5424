# Shared by the end-to-end checks, whatever the display: failing, reading
# screenshots, waiting for the program (whose process id is in pid). Sourced.

fail() { echo "FAIL: $*"; exit 1; }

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
# exit_code_within SECONDS: waits for the program, sets code to its exit code.
exit_code_within() {
  local limit=$(($1 * 20))
  for _ in $(seq $limit); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      code=$?
      pid=
      return 0
    fi
    sleep 0.05
  done
  return 1
}
