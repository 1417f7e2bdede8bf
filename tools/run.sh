#!/usr/bin/env bash
# Installs what is missing, builds the program in Release (the preset
# "release") and runs it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/deps.sh" run
# cmake finds the presets in the folder it starts in.
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release --target velmora -j"$(nproc)"
exec "$root/build/release/src/app/velmora" "$@"
