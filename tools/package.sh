#!/usr/bin/env bash
# Installs what is missing, builds the program in Release and makes its Debian
# package in build/package.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$root/build/package
"$root/tools/deps.sh" package
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF \
  -DVELMORA_TOOLS=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)"
(cd "$dir" && cpack -G DEB >/dev/null)
ls "$dir"/velmora_*.deb
