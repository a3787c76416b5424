#!/usr/bin/env bash
# Counts, for SECONDS (default 20), the calls into Skia's GPU resource cache in
# a running WebKitGTK web process, all of them and those from a thread other
# than its main one: the cache the crash dumps stop in (README.md). It has no
# lock, so calls from two threads are a race. The two places are offsets into
# Debian's libwebkit2gtk-4.1.so.0 2.50.6-1~deb12u2 (no symbols: found from the
# dumps' stacks), so another build needs its own. Needs gdb and ptrace rights
# (root); the process slows down while it is watched.
#   gpu_cache_calls.sh PID [SECONDS]
set -euo pipefail
pid=$1 seconds=${2:-20}
lib=/lib/x86_64-linux-gnu/libwebkit2gtk-4.1.so.0
version=$(dpkg-query -W -f '${Version}' libwebkit2gtk-4.1-0 2>/dev/null || true)
[ "$version" = 2.50.6-1~deb12u2 ] || echo "warning: libwebkit2gtk-4.1-0 is $version, the offsets are 2.50.6-1~deb12u2's" >&2
base=$(awk 'index($6, "libwebkit2gtk-4.1.so.0") && $3 == "00000000" { split($1, a, "-"); print a[1]; exit }' "/proc/$pid/maps")
[ -n "$base" ] || { echo "$pid has no $lib mapped" >&2; exit 1; }
# 0x381a8a0: the cache makes a resource its most recently used one (and takes
# it off its purgeable queue: the bounds check that fails); 0x381a330: the
# cache's next time stamp, which every use of it takes.
mru=$(printf '0x%x' $((0x$base + 0x381a8a0)))
stamp=$(printf '0x%x' $((0x$base + 0x381a330)))
script=$(mktemp)
trap 'rm -f "$script"' EXIT
cat >"$script" <<GDB
handle SIGSEGV SIGBUS SIGUSR1 SIGUSR2 SIGPWR SIGXCPU nostop noprint pass
break *$mru
break *$stamp
break *$stamp if \$_thread != 1
commands 1-3
silent
continue
end
continue
info breakpoints
detach
GDB
echo "web process $pid: breakpoints 1 (most recently used), 2 (time stamps, all threads), 3 (time stamps, not the main thread)"
found=$(timeout -s INT "$seconds" gdb -p "$pid" -batch -nx -x "$script" 2>&1 || true)
grep -E '^[0-9]+ +breakpoint|already hit' <<<"$found" || true
grep -q 'already hit' <<<"$found" || echo "no call in $seconds s"
