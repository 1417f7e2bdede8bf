#!/usr/bin/env bash
# target-libs.sh windows|web [sdl2]: builds SDL2 and GoogleTest (and for the
# browser Google Benchmark) for a target that Debian has no binary packages
# for, from Debian's own sources, into a folder outside the source tree that
# the target's toolchain file looks in:
#   ${VELMORA_DEPS_DIR:-${XDG_CACHE_HOME:-~/.cache}/velmora}/TRIPLET
# windows: 64-bit Windows with MinGW-w64 (x86_64-w64-mingw32);
# web: WebAssembly with Emscripten (wasm32-emscripten);
# sdl2: SDL2 alone, all that a release needs.
# Each library is built once; a later run finds its stamp and skips it. Run by
# tools/deps.sh, after the target's compiler is installed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
case "${1:-}" in
  windows)
    triplet=x86_64-w64-mingw32
    # Shared, as SDL2.dll beside the program.
    sdl_options=(-DSDL_SHARED=ON -DSDL_STATIC=OFF)
    sdl_cflags=""
    ;;
  web)
    triplet=wasm32-emscripten
    # Static and single-threaded, as a page links it; and light: without
    # the subsystems the program never starts, and lean (SDL_LEAN_AND_MEAN),
    # without the software renderer, blitters and YUV conversions that a
    # WebGL renderer and one ARGB8888 texture never use.
    sdl_options=(-DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_THREADS=OFF -DSDL_AUDIO=OFF
      -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF
      -DSDL_LOCALE=OFF -DSDL_MISC=OFF -DSDL_FILESYSTEM=OFF)
    sdl_cflags="-DSDL_LEAN_AND_MEAN=1"
    ;;
  *)
    echo "usage: $0 windows|web [sdl2]" >&2
    exit 2
    ;;
esac
case "${2:-}" in
  "") only_sdl=false ;;
  sdl2) only_sdl=true ;;
  *)
    echo "usage: $0 windows|web [sdl2]" >&2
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
# apt-get source needs deb-src entries. A fresh Debian often lists only
# binaries, in a one-line sources.list or a deb822 .sources file; apt itself
# says which of its entries are the distribution's own (not a third party's,
# which may have no sources), and each gets its deb-src twin, with the same
# mirror, suites and options.
add_deb_src() {
  local list=/etc/apt/sources.list.d/velmora-deb-src entry file index
  apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -qx Sources && return 0
  : >"$work/deb-src.sources"
  : >"$work/deb-src.list"
  for entry in $(for origin in Debian Ubuntu; do
    apt-get indextargets --format '$(SOURCESENTRY)' 'Created-By: Packages' "Origin: $origin"
  done 2>/dev/null | sort -u); do
    file=${entry%:*}
    index=${entry##*:}
    case "$file" in
      *.sources)
        # The index-th stanza, as apt counts them: paragraphs with fields.
        awk -v n="$index" 'BEGIN { RS = "" } /(^|\n)[A-Za-z-]+:/ { if (++i == n) print $0 "\n" }' \
          "$file" | sed -E 's/^Types:.*/Types: deb-src/' >>"$work/deb-src.sources"
        ;;
      *) sed -n "${index}s/^[[:space:]]*deb[[:space:]]/deb-src /p" "$file" >>"$work/deb-src.list" ;;
    esac
  done
  if [ ! -s "$work/deb-src.sources" ] && [ ! -s "$work/deb-src.list" ]; then
    echo "apt lists no Debian mirror to fetch source packages from; add a deb-src entry for one." >&2
    exit 1
  fi
  local kind
  for kind in sources list; do
    if [ -s "$work/deb-src.$kind" ]; then
      echo "Adding deb-src entries for Debian's mirror, to fetch source packages: $list.$kind" >&2
      "${sudo[@]}" install -m 644 "$work/deb-src.$kind" "$list.$kind"
    fi
  done
  "${sudo[@]}" apt-get update -qq
}

# source_package NAME VERSION DIR: Debian's source package, unpacked in DIR,
# which is marked done only once it is all there. Prints the unpacked folder.
source_package() {
  local stamp=$3/.stamp
  if [ "$(cat "$stamp" 2>/dev/null)" != "$2" ]; then
    add_deb_src
    rm -rf "$3"
    mkdir -p "$3"
    (cd "$3" && apt-get source -qq "$1=$2" >/dev/null 2>&1) || {
      echo "apt-get source $1=$2 failed" >&2
      exit 1
    }
    echo "$2" >"$stamp"
  fi
  find "$3" -mindepth 1 -maxdepth 1 -type d -name "$1-*"
}

# SDL's configure runs about 160 checks, each a whole emcc link; their results
# for one SDL and one Emscripten are kept in cmake/web, one file per pair, and
# seed it (tools/make-sdl2-web-checks.sh writes them). Results made for other
# versions would be wrong, so without a matching file SDL's configure runs.
web_checks() {
  local sdl=${sdl_version%%[+~-]*} emscripten
  emscripten=$(dpkg-query -W -f='${Version}' emscripten)
  emscripten=${emscripten%%[+~-]*}
  web_seed=$root/cmake/web/sdl2-$sdl-emscripten-$emscripten.cmake
  if [ -f "$web_seed" ]; then
    sdl_options+=(-C "$web_seed")
  else
    web_seed_missing="No configure results for SDL $sdl with Emscripten $emscripten in cmake/web: SDL's configure runs all its checks, each an emcc link (5 to 10 minutes)."
  fi
}

# The stamp names the options too (files by their place in the project): a
# build made with others is made again.
web_seed_missing=""
if [ "$1" = web ]; then web_checks; fi
sdl_stamp="$sdl_version ${sdl_options[*]//$root\//} $sdl_cflags reproducible"
if [ "$(cat "$prefix/.sdl2-stamp" 2>/dev/null)" != "$sdl_stamp" ]; then
  source_dir=$(source_package libsdl2 "$sdl_version" "$work/sdl2")
  build=$work/sdl2-$triplet
  [ -z "$web_seed_missing" ] || echo "$web_seed_missing" >&2
  echo "Building SDL2 for $triplet from Debian's source package libsdl2 $sdl_version"
  rm -rf "$build"
  # SDL ships inside Velmora's zip, installer and page, which a release makes
  # the same from the same commit; so is SDL from the same source package:
  # the times a build stores (SDL2.dll's PE stamp) are the source's own
  # release time, and no folder of this machine is named in it. Nor does the
  # caller's environment reach it (compiler flags, CMake's and make's
  # variables, Emscripten's EMCC_CFLAGS): it builds under `env -i` with only
  # the tools' PATH, HOME, TMPDIR and the libraries' folder kept.
  sdl_epoch=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -STimestamp)
  sdl_env=(env -i "PATH=$PATH" "HOME=$home" "TMPDIR=${TMPDIR:-/tmp}" "VELMORA_DEPS_DIR=$deps"
    LC_ALL=C.UTF-8 TZ=UTC "SOURCE_DATE_EPOCH=$sdl_epoch")
  "${sdl_env[@]}" cmake -S "$source_dir" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DSDL_TEST=OFF \
    "-DCMAKE_C_FLAGS=$sdl_cflags -ffile-prefix-map=$source_dir=libsdl2 -ffile-prefix-map=$build=." \
    "${sdl_options[@]}" >/dev/null
  "${sdl_env[@]}" cmake --build "$build" -j"$jobs" >/dev/null
  "${sdl_env[@]}" cmake --install "$build" >/dev/null
  echo "$sdl_stamp" >"$prefix/.sdl2-stamp"
fi

if $only_sdl; then
  echo "SDL2 $sdl_version for $triplet: $prefix"
  exit 0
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
    rm -rf "$work/benchmark-$triplet"
    bench_source=$(source_package benchmark "$bench_version" "$work/benchmark")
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
