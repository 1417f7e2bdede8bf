#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs
# every test, pass by pass. Each build pass is a preset of CMakePresets.json,
# run as `cmake --preset NAME`, `cmake --build --preset NAME` and `ctest
# --preset NAME`, in build/NAME:
#   gcc             the Release build: the whole suite, the model's tests also
#                   on an emulated x86-64 processor without AVX2
#   gcc-sanitize    AddressSanitizer and UBSan: the whole suite but the soak
#   clang           Clang's Release build: the whole suite but the soak
#   clang-sanitize  Clang under both sanitizers: the whole suite but the soak
#   aarch64-linux-gnu, arm-linux-gnueabihf, i686-linux-gnu
#                   cross builds, their tests under qemu-user: all but the soak
#                   and the tests that need an X server
#   windows         the Windows build, its tests under Wine but the soak, its
#                   installer, and the real velmora.exe under Wine on Xvfb
#   web             the browser build, its tests under Node but the soak, and
#                   the page in headless Chromium, in Firefox and in WebKit
#   reproducible    two releases (tools/release.sh) by two different builders,
#                   which must be the same byte for byte (tools/reproducible.sh)
#   debian-13       the README's test command, for the gcc, clang, Windows and
#                   browser passes, in a fresh minimal Debian 13 root made with
#                   debootstrap; on a Debian 13 machine it has nothing to add
# Names of passes given as arguments run only those; an unknown name runs
# nothing and exits with status 2.
set -euo pipefail
# host_target runs its build inside $( … ), which set -e does not reach alone.
shopt -s inherit_errexit
root=$(cd "$(dirname "$0")/.." && pwd)
# cmake and ctest find the presets in the folder they start in.
cd "$root"
jobs=$(nproc)

passes=(gcc gcc-sanitize clang clang-sanitize aarch64-linux-gnu arm-linux-gnueabihf
  i686-linux-gnu windows web reproducible debian-13)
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
if wanted windows; then purposes+=(windows); fi
if wanted web; then purposes+=(web); fi
if wanted reproducible; then purposes+=(reproducible); fi
# Debian's release number, 13 for trixie; testing and unstable say no number.
release=$(cut -d. -f1 /etc/debian_version)
if wanted debian-13 && [ "$release" != 13 ]; then purposes+=(roots); fi
if [ ${#purposes[@]} -gt 0 ]; then "$root/tools/deps.sh" "${purposes[@]}"; fi

# pass NAME: configures, builds and tests the preset NAME.
pass() {
  echo "=== $1"
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j"$jobs"
  ctest --preset "$1" -j"$jobs"
}
# host_target TARGET: builds TARGET of the GCC pass's build, which checks what
# the Windows and browser passes built from the outside; prints where the
# build is.
host_target() {
  cmake --preset gcc >/dev/null
  cmake --build --preset gcc --target "$1" -j"$jobs" >&2
  echo "$root/build/gcc"
}

# The soak runs once, in the first pass: its 100,000 steps would take the
# sanitized and emulated builds many minutes, and the other passes reach the
# same bits after 1,000 steps (the golden digest). Each test preset says
# which labels its pass leaves out.
for name in gcc gcc-sanitize clang clang-sanitize aarch64-linux-gnu arm-linux-gnueabihf \
  i686-linux-gnu; do
  if wanted "$name"; then pass "$name"; fi
done
if wanted windows; then
  windows=$root/build/windows
  # Every Wine command goes through tools/wine-run.sh, which runs a program
  # once more only when Wine turned it away at start-up: Debian 13's Wine 10
  # now and then does ("a wine server seems to be running, but I cannot
  # connect to it"), before any of the program's code runs. Any other
  # failure fails the pass.
  # Its log of second runs covers every Wine start of this pass: the prefix's
  # creation, the listing of the test programs, the tests and the installer.
  retries=$windows/wine-run/retries.log
  rm -f "$retries"
  pass windows
  # No log: no second run.
  retried=0
  [ ! -e "$retries" ] || retried=$(wc -l <"$retries")
  echo "windows: programs that Wine turned away at start-up and that ran once more: $retried"
  # The real velmora.exe under Wine, checked by the Linux build's end-to-end
  # test: the window, its picture, the close, and the named line. Signals and
  # valgrind are Linux matters.
  echo "=== windows: velmora.exe under Wine on Xvfb"
  host=$(host_target velmora_e2e_test)
  # One run each, the window first: Wine's desktop process outlives a run
  # for a few seconds and keeps the display of the run that started it, so
  # after a run without a display the next one's window would never show.
  # One try of each start, the wrapper replaced by Wine: the test freezes the
  # program with SIGSTOP to the PID it started, which no wrapper can pass on,
  # so these starts are not run once more after Wine's start-up refusal.
  for filter in 'Desktop/DesktopTest.ShowsTheModel*/X11' 'ProgramTest.UnusableVideoDriver*'; do
    VELMORA_E2E_PROGRAM="$(tr '\n' ' ' <"$windows/emulator.txt") $windows/src/app/velmora.exe" \
      VELMORA_E2E_CRLF=1 VELMORA_WINE_RUN_TRIES=1 "$host/tests/e2e/velmora_e2e_test" \
      --gtest_filter="$filter"
  done
fi
if wanted web; then
  pass web
  # The page in headless Chromium, and in Firefox and WebKit, which draw with
  # WebGL only in a window, on an Xvfb server; the Linux build's snapshot tool
  # says which model state a canvas shows.
  echo "=== web: the page in headless Chromium, and in Firefox and WebKit on Xvfb"
  # The suites run one after another, not beside them: the hidden page's test
  # counts a core's time.
  host=$(host_target velmora-snapshot)
  # A browser or driver that never answers would hold the pass for good (the
  # node of Debian 12 has no --test-timeout): each suite gets 40 minutes, a
  # few times what it takes, and then its whole process group is ended.
  for suite in page offline failure; do
    VELMORA_SITE="$root/build/web/site" \
      VELMORA_SNAPSHOT="$host/tools/snapshot/velmora-snapshot" \
      NODE_PATH="$root/build/node/node_modules" timeout -k 30 40m \
      xvfb-run -a -s "-screen 0 1280x1024x24" node --test "$root/web/test/$suite.test.cjs" || {
      echo "web: the page's $suite suite failed, or ran past its 40 minutes" >&2
      exit 1
    }
  done
fi
if wanted reproducible; then "$root/tools/reproducible.sh"; fi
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
      windows web
  fi
fi
