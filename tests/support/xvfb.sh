#!/bin/sh
# xvfb.sh start|stop DIR, xvfb.sh run DIR COMMAND...: an X server shared by
# the tests of one build, as a ctest fixture's setup and cleanup. Xvfb picks
# a free display (-displayfd) and DIR/display names it; run starts COMMAND on
# that display.
# Only clients given DIR/auth may connect: without -auth, Xvfb takes any local
# user's, who could read the pictures the tests check, or type into them.
set -eu
dir=$2
case $1 in
  start)
    mkdir -p "$dir"
    rm -f "$dir/display" "$dir/auth"
    # One random MIT-MAGIC-COOKIE-1 for any display (family FamilyWild, no
    # address, no display number; each field after its two-byte length), as
    # the display is known only once the server runs. Xvfb reads it when a
    # client first connects, and lets everyone in if it is gone: it stays.
    (umask 077 && { printf '\377\377\000\000\000\000\000\022MIT-MAGIC-COOKIE-1\000\020'; head -c 16 /dev/urandom; } >"$dir/auth") ||
      { echo "xvfb.sh: cannot write the X server's cookie to $dir/auth" >&2; exit 1; }
    # Its own session and no handle of the test's output: ctest would wait for
    # the server, which outlives the setup.
    setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -auth "$dir/auth" 3>"$dir/display" \
      </dev/null >"$dir/xvfb.log" 2>&1 &
    echo $! >"$dir/pid"
    for _ in $(seq 100); do
      [ ! -s "$dir/display" ] || exit 0
      kill -0 "$!" 2>/dev/null || break
      sleep 0.1
    done
    echo "xvfb.sh: Xvfb did not start (log: $dir/xvfb.log)" >&2
    exit 1
    ;;
  stop) kill "$(cat "$dir/pid")" ;;
  run)
    shift 2
    DISPLAY=:$(cat "$dir/display") XAUTHORITY=$dir/auth exec "$@"
    ;;
  *)
    echo "usage: $0 start|stop DIR, or $0 run DIR COMMAND..." >&2
    exit 2
    ;;
esac
