#!/usr/bin/env bash
# Installs what is missing, builds the program in Release (the preset
# "release", in a folder of its own) and packages it:
#   package.sh          the Debian package, in build/package
#   package.sh windows  velmora-<version>-win64.zip and the 64-bit installer
#                       velmora-<version>-win64.exe, in build/package-windows
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# cmake finds the presets in the folder it starts in.
cd "$root"
case "${1:-debian}" in
  debian)
    dir=$root/build/package
    "$root/tools/deps.sh" package
    cmake --preset release -B "$dir" >/dev/null
    cmake --build "$dir" -j"$(nproc)"
    (cd "$dir" && cpack -G DEB >/dev/null)
    ls "$dir"/velmora_*.deb
    ;;
  windows)
    dir=$root/build/package-windows
    "$root/tools/deps.sh" windows
    cmake --preset release -B "$dir" \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/x86_64-w64-mingw32.cmake" >/dev/null
    cmake --build "$dir" --target velmora -j"$(nproc)"
    (cd "$dir" && cpack -G ZIP >/dev/null && cpack -G NSIS >/dev/null)
    ls "$dir"/velmora-*-win64.zip "$dir"/velmora-*-win64.exe
    ;;
  *)
    echo "usage: $0 [debian|windows]" >&2
    exit 2
    ;;
esac
