#!/usr/bin/env bash
# target-libs.sh windows|web: builds SDL2 and GoogleTest for a target that
# Debian has no binary packages for, from Debian's own sources, into a folder
# outside the source tree that the target's toolchain file looks in:
#   ${VELMORA_DEPS_DIR:-${XDG_CACHE_HOME:-~/.cache}/velmora}/TRIPLET
# windows: 64-bit Windows with MinGW-w64 (x86_64-w64-mingw32);
# web: WebAssembly with Emscripten (wasm32-emscripten).
# Each library is built once; a later run finds its stamp and skips it. Run by
# tools/deps.sh, after the target's compiler is installed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
case "${1:-}" in
  windows)
    triplet=x86_64-w64-mingw32
    # Shared, as SDL2.dll beside the program.
    sdl_options=(-DSDL_SHARED=ON -DSDL_STATIC=OFF)
    ;;
  web)
    triplet=wasm32-emscripten
    # Static and single-threaded, as a page links it. SDL's configure runs
    # about 160 checks, each a whole emcc link (5 to 10 minutes on 2 cores);
    # their results for Debian's Emscripten are seeded from a file that
    # tools/make-sdl2-web-checks.sh writes.
    sdl_options=(-DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_THREADS=OFF
      -C "$root/cmake/web/sdl2-checks.cmake")
    ;;
  *)
    echo "usage: $0 windows|web" >&2
    exit 2
    ;;
esac
# HOME may be unset in a service's environment; the account's home stands in.
home=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
deps=${VELMORA_DEPS_DIR:-${XDG_CACHE_HOME:-$home/.cache}/velmora}
prefix=$deps/$triplet
work=$deps/src
toolchain=$root/cmake/toolchains/$triplet.cmake
jobs=$(nproc)
mkdir -p "$prefix" "$work"

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

# SDL2's source: the very version Debian ships for Linux, from its source
# package, fetched once for every target.
sdl_version=$(dpkg-query -W -f='${Version}' "libsdl2-dev:$(dpkg --print-architecture)")
sdl_source() {
  local stamp=$work/sdl2/.stamp
  if [ "$(cat "$stamp" 2>/dev/null)" != "$sdl_version" ]; then
    # apt-get source needs a deb-src entry; Debian 12's image lists only binaries.
    if ! apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -qx Sources; then
      local list=/etc/apt/sources.list.d/debian.sources
      if [ ! -f "$list" ]; then
        echo "No $list to take Debian's mirror from; add a deb-src entry for it." >&2
        exit 1
      fi
      echo "Adding a deb-src entry for Debian's mirror (velmora-deb-src.sources)." >&2
      sed 's/^Types: deb$/Types: deb-src/' "$list" |
        "${sudo[@]}" tee /etc/apt/sources.list.d/velmora-deb-src.sources >/dev/null
      "${sudo[@]}" apt-get update -qq
    fi
    rm -rf "$work/sdl2"
    mkdir -p "$work/sdl2"
    (cd "$work/sdl2" && apt-get source -qq "libsdl2=$sdl_version" >/dev/null 2>&1)
    echo "$sdl_version" >"$stamp"
  fi
  find "$work/sdl2" -mindepth 1 -maxdepth 1 -type d -name 'libsdl2-*'
}

if [ "$(cat "$prefix/.sdl2-stamp" 2>/dev/null)" != "$sdl_version" ]; then
  source_dir=$(sdl_source)
  build=$work/sdl2-$triplet
  echo "Building SDL2 for $triplet from Debian's source package libsdl2 $sdl_version"
  rm -rf "$build"
  cmake -S "$source_dir" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DSDL_TEST=OFF \
    "${sdl_options[@]}" >/dev/null
  cmake --build "$build" -j"$jobs" >/dev/null
  cmake --install "$build" >/dev/null
  echo "$sdl_version" >"$prefix/.sdl2-stamp"
fi

# GoogleTest: the sources Debian's googletest package installs.
gtest_version=$(dpkg-query -W -f='${Version}' googletest)
if [ "$(cat "$prefix/.gtest-stamp" 2>/dev/null)" != "$gtest_version" ]; then
  echo "Building GoogleTest for $triplet from Debian's googletest $gtest_version"
  rm -rf "$work/googletest-$triplet"
  cmake -S /usr/src/googletest -B "$work/googletest-$triplet" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
  cmake --build "$work/googletest-$triplet" -j"$jobs" >/dev/null
  cmake --install "$work/googletest-$triplet" >/dev/null
  echo "$gtest_version" >"$prefix/.gtest-stamp"
fi
# Google Benchmark for the browser's model benchmark, from Debian's source
# package of the version Debian ships for Linux.
if [ "$1" = web ]; then
  bench_version=$(dpkg-query -W -f='${Version}' "libbenchmark-dev:$(dpkg --print-architecture)")
  if [ "$(cat "$prefix/.benchmark-stamp" 2>/dev/null)" != "$bench_version" ]; then
    echo "Building Google Benchmark for $triplet from Debian's source package benchmark $bench_version"
    rm -rf "$work/benchmark" "$work/benchmark-$triplet"
    mkdir -p "$work/benchmark"
    (cd "$work/benchmark" && apt-get source -qq "benchmark=$bench_version" >/dev/null 2>&1)
    bench_source=$(find "$work/benchmark" -mindepth 1 -maxdepth 1 -type d -name 'benchmark-*')
    # Its version comes from git, which a source package lacks; Debian's
    # own build passes it the same way.
    cmake -S "$bench_source" -B "$work/benchmark-$triplet" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
      -DGIT_VERSION="${bench_version%%-*}" -DBENCHMARK_ENABLE_TESTING=OFF \
      -DBENCHMARK_ENABLE_WERROR=OFF >/dev/null
    cmake --build "$work/benchmark-$triplet" -j"$jobs" >/dev/null
    cmake --install "$work/benchmark-$triplet" >/dev/null
    echo "$bench_version" >"$prefix/.benchmark-stamp"
  fi
fi
echo "SDL2 $sdl_version and GoogleTest $gtest_version for $triplet: $prefix"
