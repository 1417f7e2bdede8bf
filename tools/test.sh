#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs
# every test, pass by pass:
#   gcc             the Release build: the whole suite, the model's tests also
#                   on an emulated x86-64 processor without AVX2
#   gcc-sanitize    AddressSanitizer and UBSan: the whole suite but the soak
#   clang           Clang's Release build: the whole suite but the soak
#   clang-sanitize  Clang under both sanitizers: the whole suite but the soak
#   aarch64-linux-gnu, arm-linux-gnueabihf, i686-linux-gnu
#                   cross builds, their tests under qemu-user: all but the soak
#                   and the tests that need an X server
#   x86_64-w64-mingw32
#                   the Windows build, its tests under Wine but the soak, its
#                   installer, and the real velmora.exe under Wine on Xvfb
#   web             the browser build, its tests under Node but the soak, and
#                   the page in headless Chromium, in Firefox and in WebKit
#   debian-13       the README's test command, for the gcc, clang, Windows and
#                   browser passes, in a fresh minimal Debian 13 root made with
#                   debootstrap; on a Debian 13 machine it has nothing to add
# Names of passes given as arguments run only those; an unknown name runs
# nothing and exits with status 2.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

passes=(gcc gcc-sanitize clang clang-sanitize aarch64-linux-gnu arm-linux-gnueabihf
  i686-linux-gnu x86_64-w64-mingw32 web debian-13)
selected=("$@")
for name in "${selected[@]}"; do
  known=false
  for p in "${passes[@]}"; do [ "$p" = "$name" ] && known=true; done
  if ! $known; then
    echo "$0: no pass named '$name'; the passes are: ${passes[*]}" >&2
    exit 2
  fi
done

wanted() {
  [ ${#selected[@]} -eq 0 ] && return 0
  local s
  for s in "${selected[@]}"; do [ "$s" = "$1" ] && return 0; done
  return 1
}

# Each pass's packages, and no others': every pass on this machine checks its
# build with the native suite's tools (the Windows and browser passes through
# a host build); the Debian 13 root installs its own.
purposes=()
if [ "${selected[*]}" != debian-13 ]; then purposes+=(check); fi
if wanted clang || wanted clang-sanitize; then purposes+=(clang); fi
for triplet in aarch64-linux-gnu arm-linux-gnueabihf i686-linux-gnu; do
  if wanted "$triplet"; then purposes+=(cross); fi
done
if wanted x86_64-w64-mingw32; then purposes+=(windows); fi
if wanted web; then purposes+=(web); fi
# Debian's release number, 13 for trixie; testing and unstable say no number.
release=$(cut -d. -f1 /etc/debian_version)
if wanted debian-13 && [ "$release" != 13 ]; then purposes+=(roots); fi
if [ ${#purposes[@]} -gt 0 ]; then "$root/tools/deps.sh" "${purposes[@]}"; fi

# pass NAME EXCLUDED_LABELS [cmake options...]; ctest_options adds to ctest's.
ctest_options=()
pass() {
  local name=$1 excluded=$2 dir=$root/build/$1
  shift 2
  echo "=== $name"
  cmake -S "$root" -B "$dir" -DVELMORA_WERROR=ON -DVELMORA_TESTS=ON "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" ${excluded:+-LE "$excluded"} \
    "${ctest_options[@]}"
}

release_build=(-DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON -DVELMORA_TOOLS=ON)
sanitized=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_SANITIZE=ON -DVELMORA_BENCH=OFF
  -DVELMORA_TOOLS=OFF)
clang=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)

# The soak runs once, in the first pass: its 100,000 steps would take the
# sanitized and emulated builds many minutes, and the other passes reach the
# same bits after 1,000 steps (the golden digest).
if wanted gcc; then pass gcc "" "${release_build[@]}"; fi
if wanted gcc-sanitize; then pass gcc-sanitize soak "${sanitized[@]}"; fi
if wanted clang; then pass clang soak "${release_build[@]}" "${clang[@]}"; fi
if wanted clang-sanitize; then pass clang-sanitize soak "${sanitized[@]}" "${clang[@]}"; fi
# cross_pass NAME TOOLCHAIN EXCLUDED_LABELS: a Release build with that toolchain
# file, its tests under the toolchain's emulator.
cross_pass() {
  pass "$1" "$3" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$2.cmake" \
    -DVELMORA_BENCH=OFF -DVELMORA_TOOLS=OFF
}
# host_target TARGET: builds TARGET of the GCC pass's build, which checks what
# a cross pass built from the outside; prints where the build is.
host_target() {
  cmake -S "$root" -B "$root/build/gcc" -DVELMORA_WERROR=ON -DVELMORA_TESTS=ON "${release_build[@]}" \
    >/dev/null
  cmake --build "$root/build/gcc" --target "$1" -j"$jobs" >&2
  echo "$root/build/gcc"
}

for triplet in aarch64-linux-gnu arm-linux-gnueabihf i686-linux-gnu; do
  if wanted "$triplet"; then cross_pass "$triplet" "$triplet" 'soak|e2e'; fi
done
if wanted x86_64-w64-mingw32; then
  windows=$root/build/x86_64-w64-mingw32
  # Debian 13's Wine 10 now and then turns a test program away at start-up
  # ("a wine server seems to be running, but I cannot connect to it"), before
  # any of its code runs: a test that fails is run once more, and fails the
  # pass only if it fails again.
  ctest_options=(--repeat until-pass:2)
  cross_pass x86_64-w64-mingw32 x86_64-w64-mingw32 soak
  ctest_options=()
  # The real velmora.exe under Wine, checked by the Linux build's end-to-end
  # test: the window, its picture, the close, and the named line. Signals and
  # valgrind are Linux matters.
  echo "=== x86_64-w64-mingw32: velmora.exe under Wine on Xvfb"
  host=$(host_target velmora_e2e_test)
  # One run each, the window first: Wine's desktop process outlives a run
  # for a few seconds and keeps the display of the run that started it, so
  # after a run without a display the next one's window would never show.
  for filter in 'Desktop/DesktopTest.ShowsTheModel*/X11' 'ProgramTest.UnusableVideoDriver*'; do
    VELMORA_E2E_PROGRAM="$(tr '\n' ' ' <"$windows/emulator.txt") $windows/src/app/velmora.exe" \
      VELMORA_E2E_CRLF=1 "$host/tests/e2e/velmora_e2e_test" --gtest_filter="$filter"
  done
fi
if wanted web; then
  cross_pass web wasm32-emscripten soak
  # The page in headless Chromium, and in Firefox and WebKit, which draw with
  # WebGL only in a window, on an Xvfb server; the Linux build's snapshot tool
  # says which model state a canvas shows.
  echo "=== web: the page in headless Chromium, and in Firefox and WebKit on Xvfb"
  host=$(host_target velmora-snapshot)
  VELMORA_SITE="$root/build/web/site" \
    VELMORA_SNAPSHOT="$host/tools/snapshot/velmora-snapshot" \
    NODE_PATH="$root/build/node/node_modules" xvfb-run -a -s "-screen 0 1280x1024x24" \
    node --test "$root/web/test/page.test.cjs"
fi
if wanted debian-13; then
  echo "=== debian-13"
  if [ "$release" = 13 ]; then
    echo "This is Debian 13 already: the passes above ran on it."
  else
    # A new user's Debian 13, where the cross passes would add little for
    # their time: the compilers and tools of that release, from nothing.
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" "$root/tools/debian-root.sh" trixie -- ./tools/test.sh gcc clang \
      x86_64-w64-mingw32 web
  fi
fi
