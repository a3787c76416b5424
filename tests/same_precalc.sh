# Sourced by the exactness checks of the other builds (tests/web, tests/arm64).
# same_precalc NATIVE_DIR OTHER_DIR LABEL: every precalculated array dumped by
# the native build is byte for byte the other build's, and the other has none
# of its own. Calls the caller's fail for each difference.
same_precalc() {
  local native_dir=$1 other_dir=$2 label=$3 total=0 same=0 f name extra
  for f in "$native_dir"/*; do
    name=$(basename "$f")
    total=$((total + 1))
    if cmp -s "$f" "$other_dir/$name"; then
      same=$((same + 1))
    else
      fail "precalculated $name differs"
    fi
  done
  extra=$(comm -13 <(ls "$native_dir") <(ls "$other_dir"))
  [ -z "$extra" ] || fail "only in the $label dump: $extra"
  [ "$total" -gt 30 ] || fail "only $total precalculated files"
  echo "precalculated files: $same of $total identical"
}
