#!/usr/bin/env bash
# Installs the Debian 12 packages that are missing for one purpose:
#   deps.sh run    to build and run the program
#   deps.sh test   to build and run every test and benchmark as well
set -euo pipefail

# The program needs an OpenGL driver for its accelerated renderer; Mesa's
# works in software where there is no GPU.
run_packages=(build-essential cmake libsdl2-dev libgl1-mesa-dri)
test_packages=(googletest libgtest-dev libgmock-dev libbenchmark-dev libx11-dev libpng-dev
  xvfb xauth x11-utils xdotool imagemagick valgrind desktop-file-utils dpkg-dev file)

case "${1:-}" in
  run) wanted=("${run_packages[@]}") ;;
  test) wanted=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
  "${missing[@]}" >/dev/null
