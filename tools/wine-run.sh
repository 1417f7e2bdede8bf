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
# too. Each second run says so in one line on standard error, and in a line
# of retries.log in the folder of the captures below.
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

# The output of a try goes to files, which say afterwards whether it was the
# refusal, and on to this script's own output as it comes (tail follows each
# file until the program has ended), so that a caller's
# time limit that kills the script with SIGKILL still finds it in its log. Not
# through a pipe: the Wine server that a program may start keeps the standard
# error it inherits open for as long as it lives, so a pipe would not end with
# the program. The files are named by this script's PID, in a folder of their
# own, where the next start removes those of scripts that SIGKILL ended.
folder=${VELMORA_WINE_RUN_DIR:-${TMPDIR:-/tmp}/velmora-wine-run-$EUID}
mkdir -p "$folder"
for file in "$folder"/*.out "$folder"/*.err; do
  pid=${file##*/}
  pid=${pid%.*}
  if [ -e "$file" ] && ! kill -0 "$pid" 2>/dev/null; then rm -f "$file"; fi
done
out=$folder/$$.out
err=$folder/$$.err
# Bash runs this also when TERM, INT or HUP ends it; setpriv below ends the
# program with the script.
trap 'rm -f "$out" "$err"' EXIT

# run: runs the command once. setpriv ends the program with this script,
# should a caller's time limit kill the script; the subshell gives the
# program back the SIGINT and SIGQUIT that a background command ignores, and
# the standard input that it reads from /dev/null: fd 3 keeps the caller's,
# or /dev/null for a caller that closed its own.
{ exec 3<&0; } 2>/dev/null || exec 3</dev/null
run() {
  local program
  status=0
  : >"$out"
  : >"$err"
  (
    trap - INT QUIT
    exec setpriv --pdeathsig KILL -- "$@" <&3 3<&- >"$out" 2>"$err"
  ) &
  program=$!
  tail -s 0.1 --pid="$program" -c +1 -f "$out" &
  tail -s 0.1 --pid="$program" -c +1 -f "$err" >&2 &
  wait "$program" || status=$?
  # The copies end once they have passed on the last of it.
  wait
}

refused() {
  [ "$status" -eq 1 ] && [ ! -s "$out" ] || return 1
  grep -q '^wine: a wine server seems to be running, but I cannot connect to it\.$' "$err" ||
    return 1
  ! grep -qvE '^(wine: a wine server seems to be running, but I cannot connect to it\.|   You probably need to kill that process .*)$' \
    "$err"
}

run "$@"
if refused; then
  echo "wine-run.sh: Wine turned $(basename "${2:-$1}") away at start-up; running it once more" >&2
  # One line per second run in the folder's log, which tools/test.sh counts.
  echo "$(date -u +%FT%TZ) ${*: -$(($# - 1))}" >>"$folder/retries.log"
  # The refusal names the server that holds the prefix's lock, a server on
  # its way out: the second run waits for it to be gone, for at most
  # VELMORA_WINE_RUN_WAIT seconds (30 by default), rather than guessing a time
  # that a loaded machine may outlast.
  holder=$(sed -n 's/^   You probably need to kill that process (it might be pid \([0-9][0-9]*\))\.$/\1/p' "$err")
  if [ -n "$holder" ]; then
    for _ in $(seq $((${VELMORA_WINE_RUN_WAIT:-30} * 10))); do
      kill -0 "$holder" 2>/dev/null || break
      sleep 0.1
    done
  else
    sleep 1
  fi
  rm -f "$out" "$err"
  trap - EXIT TERM INT HUP
  exec "$@" 3<&-
fi
exit "$status"
