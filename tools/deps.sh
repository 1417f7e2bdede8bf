#!/usr/bin/env bash
# deps.sh NAME...: installs what debian/control's Build-Depends names for each
# pass of tools/test.sh or purpose, by `apt-get build-dep` on this folder with
# these build profiles, the one table of them:
#   run (./tools/run.sh): nocheck          check, gcc*: none (the native suite)
#   clang*: pkg.velmora.clang              windows, web: pkg.velmora.NAME
#   package, roots: nocheck, pkg.velmora.NAME    debian-13: as roots, none on 13
#   cross, TRIPLET: -a ARCH, cross, for each target or one; no native install
#   release: nocheck, pkg.velmora.release, and -a ARCH, cross, nocheck for each
#   reproducible: as release, and pkg.velmora.reproducible    test: all these
# Besides: dpkg's architectures, deb-src entries, the libraries for Windows and
# the browser and the page tests' modules, which apt cannot give.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
args=("$@")
declare -A want=()
triplets=
for name in "$@"; do
  case "$name" in
    test) for p in check clang cross windows web roots release reproducible; do want[$p]=1; done ;;
    gcc | gcc-sanitize) want[check]=1 ;;
    clang-sanitize) want[clang]=1 ;;
    *-linux-*) want[cross]=1 triplets+=" $name" ;;
    reproducible) want[reproducible]=1 want[release]=1 ;;
    debian-13) [ "$(cut -d. -f1 /etc/debian_version)" = 13 ] || want[roots]=1 ;;
    run | package | check | clang | cross | windows | web | roots | release) want[$name]=1 ;;
    *) set -- ;; # the usage below
  esac
done
[ $# -gt 0 ] ||
  { echo "usage: $0 run|package|check|clang|cross|windows|web|roots|release|reproducible|test|PASS..." >&2; exit 2; }
command -v apt-get >/dev/null || { echo "$0 installs Debian's packages with apt, which this system lacks;" \
  "build with plain CMake instead (docs/README-linux.md, \"A plain CMake build\")." >&2; exit 1; }
# as_root COMMAND...: through sudo where there is one; without, a sentence.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; elif command -v sudo >/dev/null; then sudo "$@"; else
    echo "$0: installing Debian's packages takes root, and this system has no sudo: as root," \
      "run: su -c \"$(printf '%q ' "$root/tools/deps.sh" "${args[@]}" | sed 's/ $//')\" and then this again." >&2
    exit 1
  fi
}
# quiet COMMAND...: its output only on failure, less apt's progress lines.
quiet() {
  local log status=0
  log=$(mktemp)
  DEBIAN_FRONTEND=noninteractive "$@" >"$log" 2>&1 || status=$?
  [ "$status" -eq 0 ] || grep -vE '^(Reading|Building|Get:|Selecting|Preparing|Unpacking|Setting up|Processing)' \
    "$log" | tail -n 30 >&2
  rm -f "$log"
  return "$status"
}
updated=false
update() {
  $updated || as_root apt-get update -qq
  updated=true
}
# build_dep [apt-get options...]: installs what debian/control's Build-Depends
# lack here (without fetching the lists when nothing does), naming the held
# packages on failure.
build_dep() {
  local apt=(apt-get -q -y --no-install-recommends build-dep "$@" "$root") plan held
  if plan=$("${apt[@]}" -s 2>/dev/null) && ! grep -q '^Inst ' <<<"$plan"; then return 0; fi
  update
  echo "Installing the packages ${args[*]} needs (apt-get build-dep $*)"
  quiet as_root "${apt[@]}" -o DPkg::Lock::Timeout=600 && return 0
  held=$(apt-mark showhold | tr '\n' ' ')
  echo "$0: apt could not install the build dependencies ($*)${held:+; held: $held}" >&2
  return 1
}

# A cross target's -a install brings the tools its tests run (`:native
# <!nocheck>`) too; without a native purpose there is no native install.
profiles=
[ -n "${want[check]:-}${want[clang]:-}${want[windows]:-}${want[web]:-}" ] || profiles=,nocheck
for p in package clang windows web roots release reproducible; do
  [ -z "${want[$p]:-}" ] || profiles+=",pkg.velmora.$p"
done
# shellcheck disable=SC2086 # -P and its list, or no word
[ "${#want[@]}" -eq "${want[cross]:-0}" ] || build_dep ${profiles:+-P ${profiles#,}}

# An architecture this run added goes again unless its install completed, on
# failure and on Ctrl-C alike (which may come while apt's output goes to a log).
added=()
exec {stderr}>&2
forget() {
  exec 2>&"$stderr"
  for arch in "${added[@]}"; do
    echo "Taking the architecture $arch away from dpkg again" >&2
    as_root dpkg --remove-architecture "$arch"
  done
  [ ${#added[@]} -eq 0 ] || as_root apt-get update -qq || true
}
trap forget EXIT
trap 'exit 130' INT && trap 'exit 143' TERM
if [ -n "${want[cross]:-}${want[release]:-}" ]; then
  if [ -z "$triplets" ] || [ -n "${want[release]:-}" ]; then
    # The configure presets named after a GNU triplet, from CMakePresets.json
    # alone: a user's CMakeUserPresets.json names no target.
    listing=$(mktemp -d)
    cp "$root/CMakePresets.json" "$listing/"
    triplets=$(cd "$listing" && cmake --list-presets | sed -n 's/^  "\([^"]*-linux-[^"]*\)".*/\1/p') ||
      { rm -rf "$listing"; echo "$0: cmake could not list the presets of CMakePresets.json" >&2; exit 1; }
    rm -rf "$listing"
    [ -n "$triplets" ] || { echo "$0: CMakePresets.json names no cross target" >&2; exit 1; }
  fi
  archs=()
  for triplet in $triplets; do
    # -f: whatever DEB_HOST_ARCH the caller has.
    archs+=("$(dpkg-architecture -f -t "$triplet" -qDEB_HOST_ARCH 2>/dev/null)") ||
      { echo "$0: dpkg knows no architecture for the preset $triplet" >&2; exit 1; }
  done
  cross=cross
  [ -n "${want[cross]:-}" ] || cross=cross,nocheck
  for arch in "${archs[@]}"; do
    # Not grep -q: under pipefail, dpkg's SIGPIPE would read as "not there".
    if ! dpkg --print-foreign-architectures | grep -x "$arch" >/dev/null; then
      echo "Adding the architecture $arch to dpkg, for its libraries"
      added+=("$arch")
      as_root dpkg --add-architecture "$arch"
      updated=false
    fi
    build_dep -a "$arch" -P "$cross" || exit 1
    added=()
  done
fi

# apt-get source needs deb-src entries for the distribution's own mirror, which
# a fresh Debian often lacks (another vendor's count for nothing): each of apt's
# entries for that mirror, in a sources.list or a deb822 .sources file, gets a
# twin, with its options (apt refuses two Signed-By for one mirror).
origins() { # KIND: the entries of apt's KIND indexes from that mirror
  # shellcheck disable=SC2016 # apt's own $(...)
  for origin in Debian Ubuntu; do
    apt-get indextargets --format '$(SOURCESENTRY)' "Created-By: $1" "Origin: $origin"
  done 2>/dev/null | sort -u
}
if [ -n "${want[windows]:-}${want[web]:-}${want[release]:-}" ] && [ -z "$(origins Sources)" ]; then
  twins=$(mktemp -d)
  for entry in $(origins Packages); do
    file=${entry%:*}
    index=${entry##*:}
    case "$file" in
      *.sources)
        # The index-th stanza, as apt counts them: paragraphs with fields.
        awk -v n="$index" 'BEGIN { RS = "" } /(^|\n)[A-Za-z-]+:/ { if (++i == n) print $0 "\n" }' \
          "$file" | sed -E 's/^Types:.*/Types: deb-src/' >>"$twins/velmora-deb-src.sources"
        ;;
      *) sed -n "${index}s/^[[:space:]]*deb[[:space:]]/deb-src /p" "$file" >>"$twins/velmora-deb-src.list" ;;
    esac
  done
  [ -n "$(ls "$twins")" ] || { echo "$0: apt lists no Debian mirror to fetch source packages from;" \
    "add a deb-src entry for one." >&2; exit 1; }
  for twin in "$twins"/*; do
    echo "Adding deb-src entries for Debian's mirror, to fetch source packages:" \
      "/etc/apt/sources.list.d/${twin##*/}" >&2
    as_root install -m 644 "$twin" "/etc/apt/sources.list.d/${twin##*/}"
  done
  rm -rf "$twins"
  updated=false
  update
fi

# Root installs; what follows is built as the checkout's owner (sudo, su -c).
[ "$(id -u)" -ne 0 ] || [ "$(stat -c %u "$root")" -eq 0 ] || exec "$root/tools/as-owner.sh" "$0" "${args[@]}"

# SDL2, GoogleTest and (the page's benchmark) Google Benchmark for Windows and
# the browser, which Debian ships as sources only, built by cmake/deps in the
# libraries' folder (cmake/toolchains/deps-dir.cmake); a release needs SDL2.
# fetch DIR NAME PACKAGE: the source package NAME, of the version of PACKAGE
# here, unpacked in src/DIR, marked done only once it is all there.
fetch() {
  local version dir=$deps/src/$1
  version=$(dpkg-query -W -f='${Version}' "$3:$(dpkg --print-architecture)")
  [ "$(cat "$dir/.stamp" 2>/dev/null)" != "$version" ] || return 0
  rm -rf "$dir" && mkdir -p "$dir"
  (cd "$dir" && quiet apt-get source -qq "$2=$version") ||
    { echo "$0: apt-get source $2=$version failed" >&2; exit 1; }
  echo "$version" >"$dir/.stamp"
}
if [ -n "${want[windows]:-}${want[web]:-}${want[release]:-}" ]; then
  # HOME may be unset in a service's environment; the account's home stands in.
  export HOME=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)} TMPDIR=${TMPDIR:-/tmp}
  deps=$(cmake -P "$root/cmake/toolchains/deps-dir.cmake")
  mkdir -p "$deps/build"
  # Every checkout shares the folder: one run at a time changes it, each in a
  # build folder of its own, and the marks in it say what is built already.
  exec {lock}<"$deps"
  flock -n "$lock" || { echo "Waiting for another run to finish with $deps" >&2; flock "$lock"; }
  build=$(mktemp -d "$deps/build/run.XXXXXX")
  trap 'rm -rf "$build"; forget' EXIT
fi
for target in windows web; do
  only=ON
  [ -z "${want[$target]:-}" ] || only=OFF
  [ -n "${want[$target]:-}${want[release]:-}" ] || continue
  fetch sdl2 libsdl2 libsdl2-dev
  [ "$target $only" != "web OFF" ] || fetch benchmark benchmark libbenchmark-dev
  cmake -S "$root/cmake/deps" -B "$build/$target" -G "Unix Makefiles" -DVELMORA_TARGET="$target" \
    -DVELMORA_ONLY_SDL2="$only" >/dev/null || { echo "$0: configuring the libraries for $target failed" >&2; exit 1; }
  cmake --build "$build/$target" || { echo "$0: building the libraries for $target failed" >&2; exit 1; }
done
# The page test's modules, as locked; the lock's copy marks them installed.
node=$root/build/node
if [ -n "${want[web]:-}" ] && ! cmp -s "$node/.installed-lock.json" "$root/web/test/package-lock.json"; then
  rm -f "$node/.installed-lock.json"
  mkdir -p "$node"
  cp "$root/web/test/package.json" "$root/web/test/package-lock.json" "$node/"
  (cd "$node" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
  cp "$root/web/test/package-lock.json" "$node/.installed-lock.json"
fi
