#!/usr/bin/env bash
# Installs what is missing, builds the program in Release (the workflow
# preset "release") and runs it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Before anything: without a display, nothing built here could be seen.
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || { echo "$0: there is no display to open Velmora's window on" \
  "(neither DISPLAY nor WAYLAND_DISPLAY is set): run it in a graphical session, or over ssh -X." >&2; exit 1; }
"$root/tools/deps.sh" run
# One build at a time in a checkout, as its owner, where cmake finds the presets.
cd "$root"
exec {lock}<"$root"
flock -n "$lock" || { echo "Waiting for another run in $root to finish" >&2; flock "$lock"; }
CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)} \
  "$root/tools/as-owner.sh" cmake --workflow --preset release >/dev/null
exec "$root/tools/as-owner.sh" "$root/build/release/src/app/velmora" "$@" {lock}<&-
