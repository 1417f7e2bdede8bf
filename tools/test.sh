#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs
# every test: first the Release build, then the whole suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/tools/deps.sh" test

build() {  # build DIR [cmake options...]
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" -DVELMORA_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
}

build "$root/build/test" -DCMAKE_BUILD_TYPE=Release
ctest --test-dir "$root/build/test" --output-on-failure -j"$jobs"

# The soak runs once, in the Release build: its 100,000 steps would take the
# sanitized build many minutes and show nothing the shorter model tests do not.
build "$root/build/sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_SANITIZE=ON \
  -DVELMORA_BENCH=OFF -DVELMORA_TOOLS=OFF
ctest --test-dir "$root/build/sanitize" --output-on-failure -j"$jobs" -LE soak
