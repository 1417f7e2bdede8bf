#!/usr/bin/env bash
# wine_run_test.sh WINE_RUN: runs tools/wine-run.sh over a fake Wine that
# follows a plan, one step per start, and checks that only Wine's start-up
# refusal is run once more, that everything else keeps its output and status,
# and that a killed wrapper takes its program with it.
set -euo pipefail
wrapper=$1
# shellcheck source=../support/checks.sh
source "$(dirname "$0")/../support/checks.sh"
# The wrappers' captures go here, those of one killed below included.
export TMPDIR=$work
unset VELMORA_WINE_RUN_DIR

refusal='wine: a wine server seems to be running, but I cannot connect to it.
   You probably need to kill that process (it might be pid 4242).'
retry_line='wine-run.sh: Wine turned prog.exe away at start-up; running it once more'

# The server the refusal names: by default one that has gone.
sleep 0 &
gone=$!
wait "$gone"
export FAKE_HOLDER=$gone

# The fake loader: its Nth start does the Nth word of FAKE_PLAN.
cat >"$work/wine" <<EOF
#!/usr/bin/env bash
count=\$((\$(cat "\$FAKE_COUNT" 2>/dev/null || echo 0) + 1))
echo "\$count" >"\$FAKE_COUNT"
read -ra plan <<<"\$FAKE_PLAN"
case "\${plan[\$((count - 1))]}" in
  refuse) echo "${refusal/4242/\$FAKE_HOLDER}" >&2; exit 1 ;;
  refuse-and-more) echo "$refusal" >&2; echo "wine: something else" >&2; exit 1 ;;
  refusal-status-2) echo "$refusal" >&2; exit 2 ;;
  started-then-refusal) echo "[==========] Running 3 tests"; echo "$refusal" >&2; exit 1 ;;
  fail) echo "[  FAILED  ] Case.One"; echo "details" >&2; exit 1 ;;
  silent-1) exit 1 ;;
  status-3) echo "three"; exit 3 ;;
  ok) printf '<%s>' "\$@"; echo; echo "note" >&2; exit 0 ;;
  hang) echo "[ RUN      ] Case.Hangs"; echo "hanging" >&2; echo \$\$ >"\$FAKE_PID"; exec sleep 60 ;;
  after-holder) if kill -0 "\$FAKE_HOLDER" 2>/dev/null; then echo "server still there" >&2; exit 9; fi ;;
  pid) echo \$\$ >"\$FAKE_PID"; exit 0 ;;
  stdin) cat ;;
esac
EOF
chmod +x "$work/wine"

log=$work/velmora-wine-run-$EUID/retries.log
# plan | status | starts | stdout | whether the retry line shows
cases=(
  "ok|0|1|<prog.exe><a b><c>|no"
  "refuse ok|0|2|<prog.exe><a b><c>|yes"
  "refuse refuse|1|2||yes"
  "fail ok|1|1|[  FAILED  ] Case.One|no"
  "silent-1 ok|1|1||no"
  "status-3 ok|3|1|three|no"
  "started-then-refusal ok|1|1|[==========] Running 3 tests|no"
  "refuse-and-more ok|1|1||no"
  "refusal-status-2 ok|2|1||no"
)
for row in "${cases[@]}"; do
  IFS='|' read -r plan want_status want_starts want_out want_retry <<<"$row"
  rm -f "$work/count"
  status=0
  FAKE_PLAN=$plan FAKE_COUNT=$work/count "$wrapper" "$work/wine" prog.exe "a b" c \
    >"$work/out" 2>"$work/err" || status=$?
  starts=$(cat "$work/count")
  [ "$status" = "$want_status" ] || fail "$plan: status $status, expected $want_status"
  [ "$starts" = "$want_starts" ] || fail "$plan: started $starts times, expected $want_starts"
  [ "$(cat "$work/out")" = "$want_out" ] ||
    fail "$plan: standard output '$(cat "$work/out")', expected '$want_out'"
  retries=$(grep -cxF "$retry_line" "$work/err" || true)
  logged=$(cat "$log" 2>/dev/null | grep -c ' prog.exe a b c$' || true)
  rm -f "$log"
  if [ "$want_retry" = yes ]; then
    [ "$retries" = 1 ] || fail "$plan: $retries retry lines on standard error, expected 1"
    [ "$logged" = 1 ] || fail "$plan: $logged lines in retries.log, expected 1"
  else
    [ "$retries" = 0 ] || fail "$plan: says it ran the program once more"
    [ "$logged" = 0 ] || fail "$plan: $logged lines in retries.log, expected none"
  fi
  # Whatever Wine said stays visible, the refusal included.
  case "$plan" in
    refuse*) grep -qF 'cannot connect to it' "$work/err" || fail "$plan: the refusal was hidden" ;;
    fail*) grep -qx details "$work/err" || fail "$plan: standard error lost" ;;
    ok) grep -qx note "$work/err" || fail "$plan: standard error lost" ;;
  esac
done

# The program reads the caller's standard input, on the first try as on the
# second.
for plan in stdin "refuse stdin"; do
  rm -f "$work/count"
  FAKE_PLAN=$plan FAKE_COUNT=$work/count "$wrapper" "$work/wine" prog.exe <<<typed \
    >"$work/out" 2>/dev/null || fail "$plan: status $?"
  [ "$(cat "$work/out")" = typed ] ||
    fail "$plan: the program read '$(cat "$work/out")', not the caller's standard input"
done
rm -f "$work/count"
FAKE_PLAN=ok FAKE_COUNT=$work/count "$wrapper" "$work/wine" prog.exe <&- >/dev/null 2>"$work/err" ||
  fail "a caller without standard input: status $?: $(cat "$work/err")"
rm -f "$log"

# The second run waits for the server that the refusal names to be gone, but
# not for ever.
sleep 3 &
holder=$!
rm -f "$work/count"
FAKE_PLAN="refuse after-holder" FAKE_COUNT=$work/count FAKE_HOLDER=$holder "$wrapper" \
  "$work/wine" prog.exe >/dev/null 2>"$work/err" ||
  fail "a server on its way out: status $?: $(cat "$work/err")"
sleep 60 &
holder=$!
rm -f "$work/count"
SECONDS=0
VELMORA_WINE_RUN_WAIT=1 FAKE_PLAN="refuse ok" FAKE_COUNT=$work/count FAKE_HOLDER=$holder \
  "$wrapper" "$work/wine" prog.exe >/dev/null 2>"$work/err" ||
  fail "a server that stays: status $?: $(cat "$work/err")"
[ "$SECONDS" -lt 15 ] || fail "a server that stays: waited $SECONDS s, not about 1 s"
kill "$holder"

# The last try is the wrapper's own process, so a signal sent to the PID the
# caller started (SIGSTOP cannot be passed on) reaches the program.
for row in "2|refuse pid" "1|pid"; do
  IFS='|' read -r tries plan <<<"$row"
  rm -f "$work/count" "$work/pid"
  VELMORA_WINE_RUN_TRIES=$tries FAKE_PLAN=$plan FAKE_COUNT=$work/count FAKE_PID=$work/pid \
    "$wrapper" "$work/wine" prog.exe 2>/dev/null &
  wrapper_pid=$!
  wait "$wrapper_pid" || fail "$plan with $tries tries: status $?"
  [ "$(cat "$work/pid" 2>/dev/null)" = "$wrapper_pid" ] ||
    fail "$plan with $tries tries: the program ran as PID $(cat "$work/pid" 2>/dev/null), not as the wrapper's $wrapper_pid"
done
# One try: the refusal is passed on as it is.
rm -f "$work/count"
status=0
VELMORA_WINE_RUN_TRIES=1 FAKE_PLAN="refuse ok" FAKE_COUNT=$work/count "$wrapper" "$work/wine" \
  prog.exe >"$work/out" 2>"$work/err" || status=$?
[ "$status" = 1 ] && [ "$(cat "$work/count")" = 1 ] && grep -qF 'cannot connect to it' "$work/err" ||
  fail "one try: status $status after $(cat "$work/count") starts: $(cat "$work/err")"
status=0
VELMORA_WINE_RUN_TRIES=3 "$wrapper" "$work/wine" prog.exe 2>"$work/err" || status=$?
[ "$status" = 2 ] && grep -qF "VELMORA_WINE_RUN_TRIES is '3'" "$work/err" ||
  fail "three tries: status $status: $(cat "$work/err")"

# A caller's time limit that kills the wrapper ends the program too, and what
# the program printed until then is in the caller's log: with SIGKILL, which
# CTest's time limit sends, and with TERM, INT or HUP, after which the wrapper
# also tidies up and ends by the same signal.
captures=$work/velmora-wine-run-$EUID
rm -f "$log"
signals=(KILL TERM HUP)
# INT only when this script was not started with it ignored, as a background
# command is: nothing it starts could undo that.
if (($((16#$(sed -n 's/^SigIgn:\t//p' /proc/$$/status))) & 2)); then
  echo "SIGINT is ignored here: the wrapper is not sent it" >&2
else
  signals+=(INT)
fi
for signal in "${signals[@]}"; do
  rm -f "$work/count" "$work/pid"
  # The subshell undoes the SIGINT that a background command ignores.
  (
    trap - INT QUIT
    FAKE_PLAN=hang FAKE_COUNT=$work/count FAKE_PID=$work/pid exec "$wrapper" "$work/wine" \
      prog.exe >"$work/out" 2>"$work/err"
  ) &
  wrapper_pid=$!
  for _ in $(seq 100); do [ -s "$work/pid" ] && break; sleep 0.1; done
  if [ ! -s "$work/pid" ]; then
    fail "$signal: the hanging program never started"
    kill -KILL "$wrapper_pid"
    continue
  fi
  # Passed on while the program still runs.
  for _ in $(seq 50); do grep -q Case.Hangs "$work/out" && break; sleep 0.1; done
  grep -q Case.Hangs "$work/out" || fail "$signal: standard output held back while the program runs"
  kill -"$signal" "$wrapper_pid"
  status=0
  wait "$wrapper_pid" 2>/dev/null || status=$?
  program=$(cat "$work/pid")
  for _ in $(seq 50); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$program" 2>/dev/null; then
    kill "$program"
    fail "$signal: the program outlived the wrapper"
  fi
  grep -qx hanging "$work/err" || fail "$signal: the program's standard error was lost"
  [ "$status" = $((128 + $(kill -l "$signal"))) ] ||
    fail "$signal: the wrapper ended with status $status"
  if [ "$signal" != KILL ]; then
    leftover=$(ls "$captures")
    [ -z "$leftover" ] || fail "$signal: left behind: $leftover"
  fi
done
# The next start removes what the wrapper that SIGKILL ended left behind.
rm -f "$work/count"
FAKE_PLAN=ok FAKE_COUNT=$work/count "$wrapper" "$work/wine" prog.exe >/dev/null 2>&1 ||
  fail "ok after the kills: status $?"
leftover=$(ls "$captures")
[ -z "$leftover" ] || fail "left behind after the next start: $leftover"

[ "$failures" -eq 0 ] || exit 1
echo "wine-run.sh: all cases passed"
