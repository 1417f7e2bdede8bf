#!/usr/bin/env bash
# Installs what is missing, builds the program in Release (the workflow
# preset "release") and runs it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/deps.sh" run
# cmake finds the presets in the folder it starts in.
cd "$root"
CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)} cmake --workflow --preset release >/dev/null
exec "$root/build/release/src/app/velmora" "$@"
