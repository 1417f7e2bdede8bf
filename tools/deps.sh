#!/usr/bin/env bash
# Installs the Debian 12 packages that are missing for one purpose:
#   deps.sh run      to build and run the program
#   deps.sh package  to build the Debian package as well
#   deps.sh cross    to cross-build for arm64, armhf and i386 and test under qemu
#   deps.sh windows  to cross-build for 64-bit Windows and test under Wine; also
#                    builds SDL2 and GoogleTest for Windows (tools/target-libs.sh)
#   deps.sh web      to build the page with Emscripten and test it under Node and in
#                    headless Chromium; also builds SDL2 and GoogleTest for the
#                    browser, and the page test's Node modules (build/node)
#   deps.sh test     to build and run every test and benchmark, every pass included
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# The program needs an OpenGL driver for its accelerated renderer; Mesa's
# works in software where there is no GPU.
run_packages=(build-essential cmake libsdl2-dev libgl1-mesa-dri)
# cpack's dependency scan needs dpkg-shlibdeps and file.
package_packages=(dpkg-dev file)
test_packages=(googletest libgtest-dev libgmock-dev libbenchmark-dev libx11-dev libpng-dev
  xvfb xauth x11-utils xdotool imagemagick valgrind clang libclang-rt-14-dev
  desktop-file-utils appstream lintian man-db)
# Debian architecture, then GNU triplet, of each cross target.
cross_targets=("arm64 aarch64-linux-gnu" "armhf arm-linux-gnueabihf" "i386 i686-linux-gnu")
cross_packages=(qemu-user)
# Wine's recommended packages would pull in a foreign architecture's wine32
# once armhf is enabled; the installs below take no recommends. dpkg-dev
# unpacks SDL2's source package; nsis makes the installer, file checks it.
windows_packages=(g++-mingw-w64-x86-64-posix wine64 nsis dpkg-dev file googletest)
web_packages=(emscripten nodejs chromium dpkg-dev googletest libbenchmark-dev)
foreign=()
for target in "${cross_targets[@]}"; do
  read -r arch triplet <<<"$target"
  foreign+=("$arch")
  cross_packages+=("g++-$triplet" "libsdl2-dev:$arch" "libgtest-dev:$arch" "libgmock-dev:$arch")
done

case "${1:-}" in
  run) wanted=("${run_packages[@]}") ;;
  package) wanted=("${run_packages[@]}" "${package_packages[@]}") ;;
  cross) wanted=("${run_packages[@]}" "${cross_packages[@]}") ;;
  windows) wanted=("${run_packages[@]}" "${windows_packages[@]}") ;;
  web) wanted=("${run_packages[@]}" "${web_packages[@]}") ;;
  test) wanted=("${run_packages[@]}" "${package_packages[@]}" "${test_packages[@]}"
    "${cross_packages[@]}" "${windows_packages[@]}" "${web_packages[@]}") ;;
  *) echo "usage: $0 run|package|cross|windows|web|test" >&2; exit 2 ;;
esac
case "$1" in cross | test) ;; *) foreign=() ;; esac

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

# PACKAGE or PACKAGE:ARCH; without an architecture, the machine's own (or all).
installed() {
  local name=${1%%:*} arch=${1#*:}
  [ "$arch" != "$1" ] || arch=$(dpkg --print-architecture)
  dpkg-query -W -f='${Architecture} ${db:Status-Status}\n' "$name" 2>/dev/null |
    grep -qE "^($arch|all) installed$"
}

update=false
for arch in "${foreign[@]}"; do
  if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    "${sudo[@]}" dpkg --add-architecture "$arch"
    update=true
  fi
done

missing=()
for package in "${wanted[@]}"; do
  installed "$package" || missing+=("$package")
done
# Debian's nodejs comes without npm, which other Node builds include.
case "$1" in web | test) command -v npm >/dev/null || missing+=(npm) ;; esac
if [ ${#missing[@]} -gt 0 ] || $update; then
  "${sudo[@]}" apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

case "$1" in windows | test) "$root/tools/target-libs.sh" windows ;; esac
case "$1" in web | test)
  "$root/tools/target-libs.sh" web
  # The page test's modules, exactly as locked, under build/.
  if ! cmp -s "$root/build/node/package-lock.json" "$root/web/test/package-lock.json"; then
    mkdir -p "$root/build/node"
    cp "$root/web/test/package.json" "$root/web/test/package-lock.json" "$root/build/node/"
    (cd "$root/build/node" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
  fi
  ;;
esac
