#!/usr/bin/env bash
# Two releases of the same source must be the same bytes. The first is made
# from the builds scripts/test has just made (scripts/release --test-builds);
# the second from the first one's source tarball, unpacked in another folder
# without git, built afresh there under another umask, time zone and locale,
# with its date taken from the tarball. Every artifact is compared byte for
# byte; where one differs, diffoscope says how.
#   reproducible.sh [WORK_DIR]
# WORK_DIR keeps both releases and the reports (default: a temporary folder).
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:-}
if [ -z "$work" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"
work=$(cd "$work" && pwd)
rm -rf "$work/a" "$work/b" "$work/source" "$work/locale"
fail() { echo "FAIL: $*"; exit 1; }
start=$SECONDS

# A: the tree as it is (a clean clone in CI; --dirty lets a developer's tree
# with changes be compared with itself too).
bash "$root/scripts/release" --dirty --test-builds --out "$work/a" >"$work/a.log" 2>&1 ||
  { tail -n 40 "$work/a.log"; fail "the first release"; }
echo "release A (the suite's builds): $((SECONDS - start)) s"

# B: a French locale where one can be made without touching the system's.
other_locale=C.UTF-8
mkdir -p "$work/locale"
if command -v localedef >/dev/null && localedef -i fr_FR -f UTF-8 "$work/locale/fr_FR.UTF-8" 2>/dev/null; then
  other_locale=fr_FR.UTF-8
fi
tarball=("$work"/a/vantor-*[0-9].tar.gz)
[ -f "${tarball[0]}" ] || fail "release A has no source tarball"
mkdir "$work/source"
tar -C "$work/source" -xzf "${tarball[0]}" || fail "cannot unpack ${tarball[0]}"
source_dir=("$work"/source/vantor-*)
b_start=$SECONDS
(
  cd "${source_dir[0]}" &&
    umask 077 &&
    env -u SOURCE_DATE_EPOCH TZ=Pacific/Kiritimati LOCPATH="$work/locale" LC_ALL=$other_locale LANG=$other_locale \
      bash scripts/release --out "$work/b"
) >"$work/b.log" 2>&1 || { tail -n 40 "$work/b.log"; fail "the second release"; }
echo "release B (from the source tarball, without git, umask 077, TZ=Pacific/Kiritimati, $other_locale): $((SECONDS - b_start)) s"

differ=0
for file in "$work"/a/*; do
  name=$(basename "$file")
  if cmp -s "$file" "$work/b/$name"; then
    echo "identical: $name ($(stat -c %s "$file") bytes)"
  else
    differ=1
    echo "DIFFERS: $name"
    if command -v diffoscope >/dev/null; then
      diffoscope --text "$work/$name.diffoscope.txt" "$file" "$work/b/$name" >/dev/null 2>&1
      head -n 80 "$work/$name.diffoscope.txt"
    fi
  fi
done
[ "$(ls "$work/a")" = "$(ls "$work/b")" ] || { differ=1; echo "DIFFERS: the lists of files"; }
[ "$differ" = 0 ] || fail "the two releases differ"
echo "both releases identical, in $((SECONDS - start)) s"
