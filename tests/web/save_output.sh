#!/bin/sh
# save_output.sh FILE COMMAND...: runs COMMAND (a link) and keeps what it
# prints in FILE as well as showing it.
out=$1
shift
"$@" >"$out.new" 2>&1
status=$?
cat "$out.new"
mv "$out.new" "$out"
exit $status
