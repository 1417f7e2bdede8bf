#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test, pass by pass:
# each workflow preset of CMakePresets.json that is also a test preset (`cmake
# --workflow --list-presets` says what each checks), in build/NAME; then
# reproducible (two releases by two builders, the same byte for byte) and
# debian-13 (the gcc, clang, Windows and browser passes in a fresh Debian 13
# root). Passes named as arguments run alone; an unknown name runs none and
# exits with status 2.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# cmake and ctest find the presets in the folder they start in.
cd "$root"
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

# ctest lists the passes: without it, the program's packages come first.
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
# One run at a time in a checkout: a second waits for the first.
exec {lock}<"$root"
flock -n "$lock" || { echo "Waiting for another run in $root to finish" >&2; flock "$lock"; }
# Each pass installs its own packages (tools/deps.sh) right before it runs; a
# pass that fails does not stop the others, so one run names every failed pass.
failed=() sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
for name in "${selected[@]}"; do
  echo "=== $name"
  if ! "$root/tools/deps.sh" "$name" {lock}<&-; then
    echo "$0: the pass $name could not install its packages" >&2
    failed+=("$name")
    continue
  fi
  case "$name" in
    reproducible) "$root/tools/as-owner.sh" "$root/tools/reproducible.sh" {lock}<&- ;;
    # A new user's Debian 13, its compilers and tools from nothing (the cross
    # passes would add little for their time), made as root.
    debian-13) if [ "$release" = 13 ]; then echo "This is Debian 13 already: the passes above ran on it."
      else "${sudo[@]}" "$root/tools/debian-root.sh" trixie -- ./tools/test.sh gcc clang windows web {lock}<&-; fi ;;
    *) "$root/tools/as-owner.sh" cmake --workflow --preset "$name" ;;
  esac || { echo "$0: the pass $name failed" >&2; failed+=("$name"); }
done
[ ${#failed[@]} -eq 0 ] || { echo "$0: failed passes: ${failed[*]}" >&2; exit 1; }
