#!/usr/bin/env bash
# deps.sh PURPOSE...: installs what debian/control's Build-Depends names for
# each purpose, through apt's own resolver (`apt-get build-dep` on this
# folder, with the purpose's build profiles):
#   run       build and run the program            nocheck
#   package   the Debian package too               pkg.velmora.package
#   check     the native suite and benchmarks      (none)
#   clang     the same with Clang                  pkg.velmora.clang
#   cross     the cross targets, under qemu        -a ARCH, cross
#   windows   64-bit Windows under Wine            pkg.velmora.windows
#   web       the page, in Node and in browsers    pkg.velmora.web
#   roots     fresh Debian roots                   pkg.velmora.roots
#   release   a release of every target            pkg.velmora.release
#   reproducible  two releases compared            pkg.velmora.reproducible
#   test      all of the above
# Besides, what apt cannot do itself: the cross targets' architectures, Clang's
# sanitizer runtime, deb-src entries, the libraries for Windows and the
# browser, and the page tests' Node modules.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  echo "usage: $0 run|package|check|clang|cross|windows|web|roots|release|reproducible|test..." >&2
  exit 2
}
[ $# -gt 0 ] || usage
declare -A want=()
for purpose in "$@"; do
  case "$purpose" in
    test) for p in check clang cross windows web roots release reproducible; do want[$p]=1; done ;;
    reproducible) want[reproducible]=1 want[release]=1 ;;
    run | package | check | clang | cross | windows | web | roots | release) want[$purpose]=1 ;;
    *) usage ;;
  esac
done
if ! command -v apt-get >/dev/null; then
  echo "$0 installs Debian's packages with apt, which this system lacks; build with plain" \
    "CMake instead (see Troubleshooting in docs/README-linux.md)." >&2
  exit 1
fi
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

# The test suite's packages come with every purpose that runs tests.
profiles=()
[ -n "${want[check]:-}${want[cross]:-}${want[windows]:-}${want[web]:-}" ] || profiles+=(nocheck)
for p in package clang windows web roots release reproducible; do
  [ -z "${want[$p]:-}" ] || profiles+=("pkg.velmora.$p")
done

updated=false
update() {
  $updated || "${sudo[@]}" apt-get update -qq
  updated=true
}
# build_dep [apt-get options...]: installs what debian/control's Build-Depends
# lack here; on failure shows apt's reason and the held packages.
build_dep() {
  local apt=(apt-get -q -y --no-install-recommends build-dep "$@" "$root") plan log
  # Nothing missing: the package lists are not fetched again.
  if plan=$("${apt[@]}" -s 2>/dev/null) && ! grep -q '^Inst ' <<<"$plan"; then return 0; fi
  update
  log=$(mktemp)
  echo "Installing the build dependencies ($*)"
  if ! DEBIAN_FRONTEND=noninteractive "${sudo[@]}" "${apt[@]}" >"$log" 2>&1; then
    grep -vE '^(Reading|Building|Get:|Selecting|Preparing|Unpacking|Setting up|Processing)' "$log" |
      tail -n 30 >&2
    local held
    held=$(apt-mark showhold | tr '\n' ' ')
    echo "$0: apt could not install the build dependencies ($*)${held:+; held: $held}" >&2
    rm -f "$log"
    return 1
  fi
  rm -f "$log"
}
# Both words: build-dep takes -P once, with a comma-separated list.
with_profiles() {
  local IFS=,
  [ $# -eq 0 ] || echo "-P $*"
}

# shellcheck disable=SC2046 # the profiles' two words
build_dep $(with_profiles "${profiles[@]}")

# A cross target's libraries are multiarch packages, which dpkg takes only once
# their architecture is added; one added here goes again if its install fails.
if [ -n "${want[cross]:-}${want[release]:-}" ]; then
  # The configure presets named after a GNU triplet, as dpkg names their
  # architectures (-f: whatever DEB_HOST_ARCH the caller has), from
  # CMakePresets.json alone: a user's CMakeUserPresets.json names no target.
  listing=$(mktemp -d)
  cp "$root/CMakePresets.json" "$listing/"
  triplets=$(cd "$listing" && cmake --list-presets | sed -n 's/^  "\([^"]*-linux-[^"]*\)".*/\1/p') ||
    { rm -rf "$listing"; echo "$0: cmake could not list the presets of CMakePresets.json" >&2; exit 1; }
  rm -rf "$listing"
  cross_archs=()
  for triplet in $triplets; do
    arch=$(dpkg-architecture -f -t "$triplet" -qDEB_HOST_ARCH 2>/dev/null) ||
      { echo "$0: dpkg knows no architecture for the preset $triplet" >&2; exit 1; }
    cross_archs+=("$arch")
  done
  [ ${#cross_archs[@]} -gt 0 ] || { echo "$0: CMakePresets.json names no cross target" >&2; exit 1; }
  cross_profiles=(cross)
  [ -n "${want[cross]:-}" ] || cross_profiles+=(nocheck)
  for arch in "${cross_archs[@]}"; do
    added=false
    # Not grep -q: under pipefail, dpkg's SIGPIPE would read as "not there".
    if ! dpkg --print-foreign-architectures | grep -x "$arch" >/dev/null; then
      echo "Adding the architecture $arch to dpkg, for its libraries"
      "${sudo[@]}" dpkg --add-architecture "$arch"
      added=true
      updated=false
    fi
    # shellcheck disable=SC2046
    if ! build_dep -a "$arch" $(with_profiles "${cross_profiles[@]}"); then
      if $added; then
        echo "Taking the architecture $arch away from dpkg again" >&2
        "${sudo[@]}" dpkg --remove-architecture "$arch"
        "${sudo[@]}" apt-get update -qq || true
      fi
      exit 1
    fi
  done
fi

# Clang's sanitizer runtime: Debian 12 names it only after its Clang's version.
if [ -n "${want[clang]:-}" ] && ! echo 'int main() { return 0; }' |
  clang -fsanitize=address,undefined -x c - -o /dev/null 2>/dev/null; then
  update
  runtime=libclang-rt-dev
  apt-cache show "$runtime" >/dev/null 2>&1 || runtime=libclang-rt-$(clang -dumpversion | cut -d. -f1)-dev
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -q -y --no-install-recommends \
    "$runtime" >/dev/null
fi

# SDL2, GoogleTest and (the page's benchmark) Google Benchmark for Windows and
# the browser, which Debian ships as sources only: apt-get source fetches them
# into src/ of the libraries' folder (cmake/toolchains/deps-dir.cmake), and
# cmake/deps builds them, in build/ there. A release needs SDL2 alone.
#
# apt-get source needs deb-src entries, which a fresh Debian often lacks: each
# of apt's entries for the distribution's own mirror (a third party's may have
# no sources), in a sources.list or a deb822 .sources file, gets its twin.
add_deb_src() {
  local list=/etc/apt/sources.list.d/velmora-deb-src entry file index kind
  apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -x Sources >/dev/null && return 0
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
  updated=false
  update
}

# fetch DIR NAME PACKAGE: the source package NAME, of the version of PACKAGE
# here, unpacked in src/DIR, marked done only once it is all there.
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
for target in windows web; do
  if [ -n "${want[$target]:-}" ]; then
    only=OFF
  elif [ -n "${want[release]:-}" ]; then
    only=ON
  else
    continue
  fi
  # HOME may be unset in a service's environment; the account's home stands in.
  export HOME=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)} TMPDIR=${TMPDIR:-/tmp}
  deps=$(cmake -P "$root/cmake/toolchains/deps-dir.cmake")
  work=$deps/src
  mkdir -p "$work"
  fetch sdl2 libsdl2 libsdl2-dev
  [ "$target $only" != "web OFF" ] || fetch benchmark benchmark libbenchmark-dev
  # One build folder for every checkout: CMake takes one source folder each.
  build=$deps/build/$target
  grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$root/cmake/deps" "$build/CMakeCache.txt" 2>/dev/null ||
    rm -rf "$build"
  cmake -S "$root/cmake/deps" -B "$build" -G "Unix Makefiles" -DVELMORA_TARGET="$target" \
    -DVELMORA_ONLY_SDL2="$only" >/dev/null || { echo "$0: configuring $build failed" >&2; exit 1; }
  cmake --build "$build" || { echo "$0: building the libraries for $target failed in $build" >&2; exit 1; }
done
if [ -n "${want[web]:-}" ]; then
  # The page test's modules, as locked; the lock's copy marks them installed.
  node=$root/build/node
  if ! cmp -s "$node/.installed-lock.json" "$root/web/test/package-lock.json"; then
    rm -f "$node/.installed-lock.json"
    mkdir -p "$node"
    cp "$root/web/test/package.json" "$root/web/test/package-lock.json" "$node/"
    (cd "$node" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
    cp "$root/web/test/package-lock.json" "$node/.installed-lock.json"
  fi
fi
