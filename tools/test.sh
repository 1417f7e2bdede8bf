#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs
# every test, pass by pass. The build passes are the test presets of
# CMakePresets.json (`cmake --workflow --list-presets` says what each checks),
# each run as `cmake --workflow --preset NAME` in build/NAME; after them come
#   reproducible  two releases by two different builders, which must be the
#                 same byte for byte (tools/reproducible.sh)
#   debian-13     the README's test command for the gcc, clang, Windows and
#                 browser passes, in a fresh minimal Debian 13 root
#                 (tools/debian-root.sh); on Debian 13 it has nothing to add
# Names of passes given as arguments run only those; an unknown name runs no
# pass and exits with status 2 (where ctest is missing, only after the
# program's own packages are installed: ctest lists the passes).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# cmake and ctest find the presets in the folder they start in.
cd "$root"
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

# ctest lists the passes: on a machine without it, the program's own
# packages come first, which every pass needs anyway.
command -v ctest >/dev/null || "$root/tools/deps.sh" run
# A pass is a test preset with a workflow preset of its name; a user's own
# test presets (CMakeUserPresets.json) have none.
names() { sed -n 's/^  "\([^"]*\)".*/\1/p'; }
presets=$(grep -xFf <(cmake --workflow --list-presets | names) <(ctest --list-presets | names)) ||
  { echo "$0: CMakePresets.json names no pass" >&2; exit 1; }
mapfile -t builds <<<"$presets"
passes=("${builds[@]}" reproducible debian-13)
selected=("$@")
[ $# -gt 0 ] || selected=("${passes[@]}")
for name in "${selected[@]}"; do
  if ! printf "%s\n" "${passes[@]}" | grep -xF -- "$name" >/dev/null; then
    echo "$0: no pass named '$name'; the passes are: ${passes[*]}" >&2
    exit 2
  fi
done

# Debian's release number, 13 for trixie; testing and unstable say no number.
release=$(cut -d. -f1 /etc/debian_version)
# Each pass's packages (tools/deps.sh), and no others': the Windows and
# browser passes check their builds with the native suite's programs; the
# Debian 13 root installs its own.
purposes=()
for name in "${selected[@]}"; do
  case "$name" in
    clang*) purposes+=(check clang) ;;
    *-linux-*) purposes+=(check cross) ;;
    windows | web) purposes+=(check "$name") ;;
    reproducible) purposes+=(reproducible) ;;
    debian-13) [ "$release" = 13 ] || purposes+=(roots) ;;
    *) purposes+=(check) ;;
  esac
done
if [ ${#purposes[@]} -gt 0 ]; then "$root/tools/deps.sh" "${purposes[@]}"; fi

for name in "${selected[@]}"; do
  echo "=== $name"
  case "$name" in
    reproducible) "$root/tools/reproducible.sh" ;;
    debian-13)
      if [ "$release" = 13 ]; then
        echo "This is Debian 13 already: the passes above ran on it."
      else
        # A new user's Debian 13, where the cross passes would add little for
        # their time: the compilers and tools of that release, from nothing.
        sudo=()
        [ "$(id -u)" -eq 0 ] || sudo=(sudo)
        "${sudo[@]}" "$root/tools/debian-root.sh" trixie -- ./tools/test.sh gcc clang windows web
      fi
      ;;
    *) cmake --workflow --preset "$name" ;;
  esac
done
