#!/usr/bin/env bash
# The packed program on hardened systems:
#   1. executable memory files refused (a preloaded memfd_create fails with
#      EACCES, as under vm.memfd_noexec=2): a packed cat runs from a private
#      file in $XDG_RUNTIME_DIR, else $XDG_CACHE_HOME, else ~/.cache, with the
#      same argv, environment and standard input, and leaves no file behind;
#      with no folder to use it says why in one line that names the sysctl;
#   2. as root: the real vm.memfd_noexec=2 in a private pid namespace, and a
#      runtime folder mounted noexec (the cache folder is used);
#   3. as root: no /proc (a tmpfs over it in a private mount namespace): the
#      program finds its file by the name it was started by, also through
#      PATH and with memory files refused.
# Exits 77 (skipped, after the rest has passed) where parts 2 or 3 cannot run.
#   packed_hardened.sh PACKED PRELOAD PACKER STUB
set -uo pipefail
packed=$(realpath "$1")
preload=$(realpath "$2")
packer=$3
stub=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
skipped=

"$packer" "$stub" "$(command -v cat)" "$work/pcat" || fail "cannot pack cat"
cd "$work"
mkdir -m 700 run home cache

# refused RUNTIME CACHE HOME: the packed cat with memory files refused, its
# arguments and standard input joined by '|'; '-' leaves a variable unset.
refused() {
  local vars=(LD_PRELOAD="$preload" PACK_CHECK='two words') unset=() name value
  for name in XDG_RUNTIME_DIR XDG_CACHE_HOME HOME; do
    value=$1
    shift
    if [ "$value" = - ]; then unset+=(-u "$name"); else vars+=("$name=$value"); fi
  done
  env "${unset[@]}" "${vars[@]}" ./pcat /proc/self/cmdline - <<<"from stdin" 2>"$work/err" | tr '\0' '|'
}
# Each case: the folders given, then the folder the program must have used.
cases=(
  "$work/run - $work/none run"
  "/nonexistent $work/cache $work/none cache"
  "- - $work/home home/.cache"
  "$work/none - $work/home home/.cache"
)
for c in "${cases[@]}"; do
  read -r runtime cache home used <<<"$c"
  args=$(refused "$runtime" "$cache" "$home")
  [ "$args" = "./pcat|/proc/self/cmdline|-|from stdin" ] && [ ! -s err ] ||
    fail "memory files refused, folders $runtime $cache $home: ran with '$args', said '$(cat err)'"
  [ -d "$used" ] && [ -z "$(ls -A "$used")" ] || fail "a file was left in $used"
done
env LD_PRELOAD="$preload" PACK_CHECK='two words' XDG_RUNTIME_DIR="$work/run" ./pcat /proc/self/environ |
  tr '\0' '\n' | grep -qx 'PACK_CHECK=two words' || fail "the environment did not reach the program"
echo "memory files refused: ran from ${#cases[@]} kinds of private folder, none left a file"

args=$(refused /nonexistent - /nonexistent)
status=$?
[ "$status" != 0 ] && [ -z "$args" ] && [ "$(wc -l <err)" = 1 ] && grep -q 'vm.memfd_noexec' err ||
  fail "with no folder to use: exit code $status, ran with '$args', said '$(cat err)'"
echo "no folder either: $(cat err)"

# Parts 2 and 3 need root and mount namespaces.
namespaces() { [ "$(id -u)" = 0 ] && command -v unshare >/dev/null && unshare -m true 2>/dev/null; }
if namespaces; then
  # The real sysctl, which is kept per pid namespace.
  if unshare -pf sh -c 'echo 2 >/proc/sys/vm/memfd_noexec' 2>/dev/null; then
    version=$(XDG_RUNTIME_DIR="$work/run" unshare -pf sh -c 'echo 2 >/proc/sys/vm/memfd_noexec && exec "$0" --version' "$packed" 2>&1)
    [[ $version == "vantor "* ]] || fail "under vm.memfd_noexec=2: '$version'"
    [ -z "$(ls -A run)" ] || fail "a file was left in the runtime folder"
    echo "under vm.memfd_noexec=2: $version"
  else
    skipped+=" vm.memfd_noexec (this kernel has none)"
  fi
  # A runtime folder where nothing may run: the cache folder is used.
  version=$(LD_PRELOAD="$preload" XDG_RUNTIME_DIR="$work/run" HOME="$work/home" unshare -m sh -c \
    'mount -t tmpfs -o noexec,mode=700 none "$XDG_RUNTIME_DIR" && "$0" --version && ls -A "$XDG_RUNTIME_DIR"' \
    "$packed" 2>&1)
  [[ $version == "vantor "* ]] && [ "$(wc -l <<<"$version")" = 1 ] ||
    fail "runtime folder mounted noexec: '$version'"
  echo "runtime folder mounted noexec: $version"

  # No /proc: by the name given, by a name found through PATH, and with memory
  # files refused as well.
  mkdir bin
  cp "$packed" bin/vantor
  versions=$(LD_PRELOAD= XDG_RUNTIME_DIR="$work/run" PATH="$work/bin:$PATH" unshare -m sh -c \
    'mount -t tmpfs none /proc || exit 1; [ -e /proc/self ] && exit 1
     bin/vantor --version; vantor --version; LD_PRELOAD=$0 vantor --version' "$preload" 2>&1)
  [ "$(grep -c '^vantor ' <<<"$versions")" = 3 ] && [ "$(wc -l <<<"$versions")" = 3 ] ||
    fail "without /proc: '$versions'"
  echo "without /proc: $(tr '\n' ' ' <<<"$versions")"
else
  skipped+=" vm.memfd_noexec, noexec runtime folder, no /proc (not root, or no mount namespaces)"
fi
if [ -n "$skipped" ]; then
  echo "SKIP:$skipped"
  exit 77
fi
echo "PASS"
