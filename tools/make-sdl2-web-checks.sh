#!/usr/bin/env bash
# make-sdl2-web-checks.sh: remakes cmake/web/sdl2-checks.cmake, the results of
# SDL2's configure checks for Debian's Emscripten, which tools/target-libs.sh
# web seeds SDL's configure with (cmake -C) instead of running each check as a
# whole emcc link. Run it when Debian's emscripten or libsdl2 changes: it runs
# SDL's full configure once (5 to 10 minutes on 2 cores) and keeps every check
# result from the cache, none of the paths.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
home=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
work=${VELMORA_DEPS_DIR:-${XDG_CACHE_HOME:-$home/.cache}/velmora}/src
source_dir=$(find "$work/sdl2" -mindepth 1 -maxdepth 1 -type d -name 'libsdl2-*')
[ -n "$source_dir" ] || { echo "Run tools/deps.sh windows or web first: no SDL2 source." >&2; exit 1; }
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
cmake -S "$source_dir" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/wasm32-emscripten.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DSDL_TEST=OFF -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_THREADS=OFF \
  >/dev/null
{
  echo "# SDL2 $(basename "$source_dir")'s configure check results for Debian's emscripten"
  echo "# $(dpkg-query -W -f='${Version}' emscripten), made by tools/make-sdl2-web-checks.sh."
  grep -E '^[A-Za-z_][A-Za-z0-9_]*:INTERNAL=' "$build/CMakeCache.txt" |
    grep -vE '^(CMAKE_|_|FIND_PACKAGE_|//)' | grep -vE '=.*/' | sort |
    sed -E 's/^([^:]+):INTERNAL=(.*)$/set(\1 "\2" CACHE INTERNAL "")/'
} >"$root/cmake/web/sdl2-checks.cmake"
echo "wrote cmake/web/sdl2-checks.cmake"
