#!/usr/bin/env bash
# wine-run.sh WINE ARGS...: runs WINE ARGS... (a Windows program under Wine)
# with the same standard output, standard error and exit status, and runs it
# once more only when Wine turned it away at start-up, before any of its code
# ran. The Windows build's CMAKE_CROSSCOMPILING_EMULATOR goes through it.
#
# Debian 13's Wine 10 now and then refuses a new process: the loader prints
#   wine: a wine server seems to be running, but I cannot connect to it.
#      You probably need to kill that process (it might be pid N).
# on standard error and exits with status 1 (ntdll's server_connect_error).
# A run counts as that refusal only if it ended with status 1, printed nothing
# on standard output, and those two lines are all it printed on standard
# error: a test program that started has printed something of its own. Any
# other failure, however it fails, is passed on as it is, and a second refusal
# too. Each second run says so in one line on standard error, which is how
# their number is counted in a test log. The output is handed on when the
# program has ended, standard output first.
#
# The last try, and with VELMORA_WINE_RUN_TRIES=1 the only one, replaces this
# script (exec): whoever signals the PID it started, as the end-to-end test's
# SIGSTOP and SIGCONT do, then reaches the program itself.
set -euo pipefail
[ $# -gt 0 ] || {
  echo "usage: $0 WINE [ARGS...]" >&2
  exit 2
}
tries=${VELMORA_WINE_RUN_TRIES:-2}
case $tries in
  1) exec "$@" ;;
  2) ;;
  *)
    echo "wine-run.sh: VELMORA_WINE_RUN_TRIES is '$tries'; it may be 1 or 2" >&2
    exit 2
    ;;
esac

# Gone when the script ends, unless SIGKILL ends it.
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-wine-run.XXXXXX")
trap 'rm -rf "$work"' EXIT

# run: runs the command once, its output into files: the Wine server it may
# start keeps the descriptors it inherits open for as long as it lives, so a
# pipe would not end with the program. setpriv ends the program with this
# script, should a caller's time limit kill the script.
run() {
  status=0
  setpriv --pdeathsig KILL -- "$@" >"$work/out" 2>"$work/err" || status=$?
}

refused() {
  [ "$status" -eq 1 ] && [ ! -s "$work/out" ] || return 1
  grep -q '^wine: a wine server seems to be running, but I cannot connect to it\.$' "$work/err" ||
    return 1
  ! grep -qvE '^(wine: a wine server seems to be running, but I cannot connect to it\.|   You probably need to kill that process .*)$' \
    "$work/err"
}

run "$@"
if refused; then
  cat "$work/err" >&2
  echo "wine-run.sh: Wine turned $(basename "${2:-$1}") away at start-up; running it once more" >&2
  # Time for the server that was stopping to be gone.
  sleep 1
  rm -rf "$work"
  exec "$@"
fi
cat "$work/out"
cat "$work/err" >&2
exit "$status"
