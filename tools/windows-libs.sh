#!/usr/bin/env bash
# Builds SDL2 and GoogleTest for 64-bit Windows from Debian's own sources, with
# Debian's MinGW-w64 compiler, into a folder outside the source tree that
# cmake/toolchains/x86_64-w64-mingw32.cmake looks in:
#   ${VELMORA_DEPS_DIR:-${XDG_CACHE_HOME:-~/.cache}/velmora}/x86_64-w64-mingw32
# Each library is built once; a later run finds its stamp and skips it. Run by
# tools/deps.sh windows, after the compiler and Wine are installed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# HOME may be unset in a service's environment; the account's home stands in.
home=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
deps=${VELMORA_DEPS_DIR:-${XDG_CACHE_HOME:-$home/.cache}/velmora}
prefix=$deps/x86_64-w64-mingw32
work=$deps/src
toolchain=$root/cmake/toolchains/x86_64-w64-mingw32.cmake
jobs=$(nproc)
mkdir -p "$prefix" "$work"

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

# SDL2: the very version Debian ships for Linux, from its source package.
sdl_version=$(dpkg-query -W -f='${Version}' "libsdl2-dev:$(dpkg --print-architecture)")
if [ "$(cat "$prefix/.sdl2-stamp" 2>/dev/null)" != "$sdl_version" ]; then
  # apt-get source needs a deb-src entry; Debian 12's image lists only binaries.
  if ! apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -qx Sources; then
    list=/etc/apt/sources.list.d/debian.sources
    if [ ! -f "$list" ]; then
      echo "No $list to take Debian's mirror from; add a deb-src entry for it." >&2
      exit 1
    fi
    echo "Adding a deb-src entry for Debian's mirror (velmora-deb-src.sources)."
    sed 's/^Types: deb$/Types: deb-src/' "$list" |
      "${sudo[@]}" tee /etc/apt/sources.list.d/velmora-deb-src.sources >/dev/null
    "${sudo[@]}" apt-get update -qq
  fi
  rm -rf "$work/sdl2"
  mkdir -p "$work/sdl2"
  (cd "$work/sdl2" && apt-get source -qq "libsdl2=$sdl_version" >/dev/null 2>&1)
  source_dir=$(find "$work/sdl2" -mindepth 1 -maxdepth 1 -type d -name 'libsdl2-*')
  echo "Building SDL2 for Windows from Debian's source package libsdl2 $sdl_version"
  cmake -S "$source_dir" -B "$work/sdl2/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DSDL_SHARED=ON \
    -DSDL_STATIC=OFF -DSDL_TEST=OFF >/dev/null
  cmake --build "$work/sdl2/build" -j"$jobs" >/dev/null
  cmake --install "$work/sdl2/build" >/dev/null
  echo "$sdl_version" >"$prefix/.sdl2-stamp"
fi

# GoogleTest: the sources Debian's googletest package installs.
gtest_version=$(dpkg-query -W -f='${Version}' googletest)
if [ "$(cat "$prefix/.gtest-stamp" 2>/dev/null)" != "$gtest_version" ]; then
  echo "Building GoogleTest for Windows from Debian's googletest $gtest_version"
  rm -rf "$work/googletest"
  cmake -S /usr/src/googletest -B "$work/googletest" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
  cmake --build "$work/googletest" -j"$jobs" >/dev/null
  cmake --install "$work/googletest" >/dev/null
  echo "$gtest_version" >"$prefix/.gtest-stamp"
fi
echo "SDL2 $sdl_version and GoogleTest $gtest_version for Windows: $prefix"
