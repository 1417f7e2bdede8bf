#!/usr/bin/env bash
# target-libs.sh windows|web [sdl2]: fetches Debian's source packages into
# src/ of the libraries' folder (cmake/toolchains/deps-dir.cmake), which apt
# must, and has cmake/deps (in build/ there) build SDL2 and the test
# libraries, or with sdl2 SDL2 alone (all that a release needs), for Windows
# or the browser.
set -euo pipefail
shopt -s inherit_errexit
root=$(cd "$(dirname "$0")/.." && pwd)
[[ "${1:-}" =~ ^(windows|web)$ && "${2:-}" =~ ^(sdl2)?$ ]] || { echo "usage: $0 windows|web [sdl2]" >&2; exit 2; }
# HOME may be unset in a service's environment; the account's home stands in.
export HOME=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)} TMPDIR=${TMPDIR:-/tmp}
deps=$(cmake -P "$root/cmake/toolchains/deps-dir.cmake")
work=$deps/src

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

# apt-get source needs deb-src entries. A fresh Debian often lists only
# binaries, in a one-line sources.list or a deb822 .sources file; apt itself
# says which of its entries are the distribution's own (not a third party's,
# which may have no sources), and each gets its deb-src twin, with the same
# mirror, suites and options.
add_deb_src() {
  local list=/etc/apt/sources.list.d/velmora-deb-src entry file index kind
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
  for kind in sources list; do
    [ -s "$work/deb-src.$kind" ] || continue
    echo "Adding deb-src entries for Debian's mirror, to fetch source packages: $list.$kind" >&2
    "${sudo[@]}" install -m 644 "$work/deb-src.$kind" "$list.$kind"
  done
  "${sudo[@]}" apt-get update -qq
}

# fetch DIR NAME PACKAGE: Debian's source package NAME, of the version of
# PACKAGE that this machine's Debian ships, unpacked in src/DIR, which is
# marked done only once it is all there.
fetch() {
  local version dir=$work/$1
  version=$(dpkg-query -W -f='${Version}' "$3:$(dpkg --print-architecture)")
  [ "$(cat "$dir/.stamp" 2>/dev/null)" != "$version" ] || return 0
  rm -rf "$dir" && mkdir -p "$dir"
  add_deb_src
  (cd "$dir" && apt-get source -qq "$2=$version" >/dev/null 2>&1) ||
    { echo "apt-get source $2=$version failed" >&2; exit 1; }
  echo "$version" >"$dir/.stamp"
}
fetch sdl2 libsdl2 libsdl2-dev
[ -n "${2:-}" ] || [ "$1" != web ] || fetch benchmark benchmark libbenchmark-dev
# One build folder for every checkout: another's is started again, as CMake
# will not configure a folder for two source folders.
build=$deps/build/$1
grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$root/cmake/deps" "$build/CMakeCache.txt" 2>/dev/null ||
  rm -rf "$build"
cmake -S "$root/cmake/deps" -B "$build" -G "Unix Makefiles" -DVELMORA_TARGET="$1" \
  -DVELMORA_ONLY_SDL2="${2:+ON}" >/dev/null || { echo "$0: configuring $build failed" >&2; exit 1; }
cmake --build "$build" || { echo "$0: building the libraries for $1 failed in $build" >&2; exit 1; }
