#!/usr/bin/env bash
# make-sdl2-web-checks.sh [BUILD]: writes the results of SDL2's configure checks for
# the installed libsdl2 source and Debian's Emscripten into
# cmake/web/sdl2-SDL-emscripten-EMSCRIPTEN.cmake, which tools/target-libs.sh
# web seeds SDL's configure with (cmake -C) instead of running each check as a
# whole emcc link. Run it when Debian's emscripten or libsdl2 changes: it runs
# SDL's full configure once (5 to 10 minutes on 2 cores) and keeps every check
# result from the cache, none of the paths. BUILD, an SDL build folder for
# the browser that tools/target-libs.sh configured without results to seed it,
# gives its results instead of a new configure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
home=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
work=${VELMORA_DEPS_DIR:-${XDG_CACHE_HOME:-$home/.cache}/velmora}/src
source_dir=$(find "$work/sdl2" -mindepth 1 -maxdepth 1 -type d -name 'libsdl2-*')
[ -n "$source_dir" ] || { echo "Run tools/deps.sh windows or web first: no SDL2 source." >&2; exit 1; }
sdl=$(cat "$work/sdl2/.stamp")
emscripten=$(dpkg-query -W -f='${Version}' emscripten)
seed=cmake/web/sdl2-${sdl%%[+~-]*}-emscripten-${emscripten%%[+~-]*}.cmake
if [ $# -gt 0 ]; then
  build=$1
  [ -f "$build/CMakeCache.txt" ] || { echo "$build is not a configured build" >&2; exit 1; }
else
  build=$(mktemp -d)
  trap 'rm -rf "$build"' EXIT
  cmake -S "$source_dir" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/wasm32-emscripten.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DSDL_TEST=OFF -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_THREADS=OFF \
    >/dev/null
fi
{
  echo "# SDL2 $sdl's configure check results for Debian's emscripten"
  echo "# $emscripten, made by tools/make-sdl2-web-checks.sh."
  grep -E '^[A-Za-z_][A-Za-z0-9_]*:INTERNAL=' "$build/CMakeCache.txt" |
    grep -vE '^(CMAKE_|_|FIND_PACKAGE_|//)' | grep -vE '=.*/' | sort |
    sed -E 's/^([^:]+):INTERNAL=(.*)$/set(\1 "\2" CACHE INTERNAL "")/'
} >"$root/$seed"
echo "wrote $seed"
