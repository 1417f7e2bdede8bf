#!/usr/bin/env bash
# Installs the Debian 12 or 13 packages that are missing for one or more
# purposes:
#   deps.sh run      to build and run the program
#   deps.sh package  to build the Debian package as well
#   deps.sh check    to build and run the native tests and benchmarks with GCC
#   deps.sh clang    the same with Clang, and Clang's sanitizer runtime
#   deps.sh cross    to cross-build for arm64, armhf and i386 and test under qemu,
#                    the install test's validators included
#   deps.sh windows  to cross-build for 64-bit Windows and test under Wine; also
#                    builds SDL2 and GoogleTest for Windows (tools/target-libs.sh)
#   deps.sh web      to build the page with Emscripten and test it under Node, in
#                    headless Chromium, in Firefox and in WebKit; also builds SDL2 and
#                    GoogleTest for the browser, and the page test's Node modules
#                    (build/node)
#   deps.sh roots    to make minimal Debian roots with debootstrap
#   deps.sh release  to make a release (tools/release.sh): the Debian packages
#                    for every architecture, the Windows zip and installer, and
#                    the page, with SDL2 for Windows and for the browser; no
#                    emulator and no test library, as a release runs no test
#   deps.sh reproducible
#                    to make two releases and compare them, with Debian's
#                    reprotest, disorderfs, faketime and diffoscope
#   deps.sh test     everything above: every test pass and benchmark
# deps.sh --list PURPOSE... prints the packages, one a line, and installs
# nothing.
# Package names carry no compiler version: where Debian names a package after
# one, the installed compiler is asked which it needs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# The program needs an OpenGL driver for its accelerated renderer; Mesa's
# works in software where there is no GPU.
run_packages=(build-essential cmake libsdl2-dev libgl1-mesa-dri)
# cpack's dependency scan needs dpkg-shlibdeps and file. The AppStream
# metadata takes the form of the installed appstreamcli's release (see
# data/CMakeLists.txt): without it a Debian 12 package would carry Debian
# 13's form, which Debian 12's software centres do not read, and a release
# built where it is missing would differ from one built where it is there.
package_packages=(dpkg-dev file appstream)
# What the install test (tests/install) checks the installed tree and the
# Debian package with, in the native and the cross passes alike.
validator_packages=(desktop-file-utils appstream lintian man-db dpkg-dev file)
# The native suite: its end-to-end tests on Xvfb, the package's validators,
# and qemu-user for the model's tests on an older x86-64.
check_packages=(googletest libgtest-dev libgmock-dev libbenchmark-dev libx11-dev libpng-dev
  xvfb xauth x11-utils xdotool imagemagick valgrind "${validator_packages[@]}"
  qemu-user sway grim xwayland nlohmann-json3-dev)
clang_packages=(clang)
# Debian architecture, then GNU triplet, of each cross target.
cross_targets=("arm64 aarch64-linux-gnu" "armhf arm-linux-gnueabihf" "i386 i686-linux-gnu")
cross_packages=(qemu-user "${validator_packages[@]}")
# Wine's recommended packages would pull in a foreign architecture's wine32
# once armhf is enabled; the installs below take no recommends. dpkg-dev
# unpacks SDL2's source package; nsis makes the installer, file checks it.
windows_packages=(g++-mingw-w64-x86-64-posix wine64 nsis dpkg-dev file googletest)
# ca-certificates: npm fetches the page test's modules over HTTPS. WebKitGTK's
# library brings its MiniBrowser, which its WebDriver drives; ImageMagick cuts
# the canvas out of WebKit's screenshots.
# Building the page needs only the first line; target-libs.sh builds Google
# Benchmark for the browser at the version of Debian's libbenchmark-dev.
web_build_packages=(emscripten nodejs dpkg-dev googletest libbenchmark-dev)
web_packages=("${web_build_packages[@]}" chromium firefox-esr webkit2gtk-driver
  libwebkit2gtk-4.1-0 imagemagick xvfb xauth ca-certificates)
roots_packages=(debootstrap)
# A release runs no test: it needs the compilers and SDL2 of every target, and
# no emulator (qemu-user, wine64) and no GoogleTest. git archive makes the
# source tarball and the build's own copy of the commit; strip-nondeterminism
# normalises the zips; dpkg-dev unpacks SDL2's source package and writes the
# .buildinfo; emcc runs under Node.
release_packages=(git strip-nondeterminism dpkg-dev g++-mingw-w64-x86-64-posix nsis emscripten
  nodejs)
# reprotest varies the second build (disorderfs its file order, faketime its
# date); diffoscope-minimal compares, without the hundreds of packages that
# diffoscope recommends for formats Velmora never ships.
reproducible_packages=(reprotest disorderfs faketime diffoscope-minimal)
# The targets' SDL2 (for the link, and for cpack's dependency scan) is
# Debian's multiarch package of that architecture, which dpkg installs only
# once the architecture is added to it: the cross passes and a release add
# each for good (`dpkg --remove-architecture` takes one away again, once its
# packages are removed).
cross_foreign=()
for target in "${cross_targets[@]}"; do
  read -r arch triplet <<<"$target"
  cross_foreign+=("$arch")
  cross_packages+=("g++-$triplet" "libsdl2-dev:$arch" "libgtest-dev:$arch" "libgmock-dev:$arch")
  release_packages+=("g++-$triplet" "libsdl2-dev:$arch")
done

usage() {
  echo "usage: $0 [--list] run|package|check|clang|cross|windows|web|roots|release|reproducible|test..." >&2
  exit 2
}
list=false
if [ "${1:-}" = --list ]; then
  list=true
  shift
fi
[ $# -gt 0 ] || usage
purposes=()
for purpose in "$@"; do
  case "$purpose" in
    test) purposes+=(run package check clang cross windows web roots release reproducible) ;;
    # A release builds every package, and its own check makes two releases.
    release) purposes+=(release package) ;;
    reproducible) purposes+=(reproducible release package) ;;
    run | package | check | clang | cross | windows | web | roots) purposes+=("$purpose") ;;
    *) usage ;;
  esac
done
wants() {
  local p
  for p in "${purposes[@]}"; do [ "$p" = "$1" ] && return 0; done
  return 1
}
wanted=("${run_packages[@]}")
foreign=()
wants package && wanted+=("${package_packages[@]}")
wants check && wanted+=("${check_packages[@]}")
wants clang && wanted+=("${clang_packages[@]}")
wants cross && wanted+=("${cross_packages[@]}") && foreign=("${cross_foreign[@]}")
wants windows && wanted+=("${windows_packages[@]}")
wants web && wanted+=("${web_packages[@]}")
wants roots && wanted+=("${roots_packages[@]}")
wants release && wanted+=("${release_packages[@]}") && foreign=("${cross_foreign[@]}")
wants reproducible && wanted+=("${reproducible_packages[@]}")
if $list; then
  printf '%s\n' "${wanted[@]}" | awk '!seen[$0]++'
  exit 0
fi

if ! command -v apt-get >/dev/null || ! command -v dpkg-query >/dev/null; then
  echo "$0 installs Debian's packages with apt, which this system lacks; build with plain" \
    "CMake instead (see Troubleshooting in docs/README-linux.md)." >&2
  exit 1
fi
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

# PACKAGE or PACKAGE:ARCH; without an architecture, the machine's own (or all).
installed() {
  local name=${1%%:*} arch=${1#*:}
  [ "$arch" != "$1" ] || arch=$(dpkg --print-architecture)
  dpkg-query -W -f='${Architecture} ${db:Status-Status}\n' "$name" 2>/dev/null |
    grep -E "^($arch|all) installed$" >/dev/null
}

updated=false
update() {
  $updated || "${sudo[@]}" apt-get update -qq
  updated=true
}
install() {
  local package missing=()
  declare -A seen=()
  for package in "$@"; do
    [ -z "${seen[$package]:-}" ] || continue
    seen[$package]=1
    installed "$package" || missing+=("$package")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  update
  echo "Installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
}

added=false
for arch in "${foreign[@]}"; do
  # grep reads it all: under pipefail, a grep -q that stops early can end
  # dpkg with SIGPIPE, which would read as "not there".
  if ! dpkg --print-foreign-architectures | grep -x "$arch" >/dev/null; then
    echo "Adding the architecture $arch to dpkg, for its libsdl2-dev:$arch"
    "${sudo[@]}" dpkg --add-architecture "$arch"
    added=true
  fi
done
# One update of the package lists for all the architectures added.
if $added; then
  updated=false
  update
fi
# Debian's nodejs comes without npm, which other Node builds include.
if wants web && ! command -v npm >/dev/null; then wanted+=(npm); fi
install "${wanted[@]}"

# Clang's sanitizer runtime: Debian 13 has a versionless name for it, Debian
# 12 only the name of its one Clang's version, which the compiler tells.
if wants clang && ! echo 'int main() { return 0; }' |
  clang -fsanitize=address,undefined -x c - -o /dev/null 2>/dev/null; then
  update
  if apt-cache show libclang-rt-dev >/dev/null 2>&1; then
    install libclang-rt-dev
  else
    install "libclang-rt-$(clang -dumpversion | cut -d. -f1)-dev"
  fi
fi

# A release needs only SDL2 of the targets' libraries.
if wants windows; then
  "$root/tools/target-libs.sh" windows
elif wants release; then
  "$root/tools/target-libs.sh" windows sdl2
fi
if wants web; then
  "$root/tools/target-libs.sh" web
elif wants release; then
  "$root/tools/target-libs.sh" web sdl2
fi
if wants web; then
  # The page test's modules, exactly as locked, under build/. The copy of the
  # lock file marks them installed, so it is made only once npm ci succeeded.
  node=$root/build/node
  if ! cmp -s "$node/.installed-lock.json" "$root/web/test/package-lock.json"; then
    rm -f "$node/.installed-lock.json"
    mkdir -p "$node"
    cp "$root/web/test/package.json" "$root/web/test/package-lock.json" "$node/"
    (cd "$node" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
    cp "$root/web/test/package-lock.json" "$node/.installed-lock.json"
  fi
fi
