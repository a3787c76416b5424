# Sourced by the arm64 checks: can_run COMMAND... ends the check as skipped
# (77), saying why, when this machine cannot start the arm64 program COMMAND
# runs (no qemu-aarch64 registered with binfmt_misc, or no arm64 libraries).
can_run() {
  local why
  if why=$("$@" 2>&1 >/dev/null); then return 0; fi
  why=$(head -n 1 <<<"$why")
  if [ ! -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ]; then
    echo "SKIP: cannot start arm64 programs: qemu-aarch64 is not registered with binfmt_misc" \
      "(scripts/test registers it)${why:+; $why}"
  else
    echo "SKIP: cannot start $1${why:+: $why}"
  fi
  exit 77
}
