#!/usr/bin/env bash
# Installs what is missing, builds the program in Release and runs it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/deps.sh" run
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF \
  -DVELMORA_BENCH=OFF -DVELMORA_TOOLS=OFF >/dev/null
cmake --build "$root/build/release" --target velmora -j"$(nproc)"
exec "$root/build/release/src/app/velmora" "$@"
