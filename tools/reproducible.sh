#!/usr/bin/env bash
# Installs what is missing, runs the release script's own test
# (tests/release/release_test.sh), then makes two releases of the checked-out
# commit (tools/release.sh) the way Debian checks a package, with Debian's
# reprotest: a control build, and a second build that differs from it in
#   - the build path (another folder), and the file order in it (disorderfs
#     shuffles every directory listing, where FUSE is there: /dev/fuse);
#   - the date (faketime, 400 days and 5 hours ahead), the time zone
#     (GMT+12, GMT-14), the locale (et_EE.UTF-8), the umask (0022, 0002);
#   - the number of processors (1, then all: taskset), the host and domain
#     name (a UTS namespace), the kernel's reported version (setarch
#     --uname-2.6), address space randomisation, HOME (/nonexistent), PATH
#     (a folder more);
#   - the environment: variables added that would change every artifact if
#     they reached a build: CFLAGS, CXXFLAGS and LDFLAGS "-O0 -march=native",
#     CPPFLAGS, CMAKE_GENERATOR, CMAKE_BUILD_TYPE, CMAKE_TOOLCHAIN_FILE and
#     Emscripten's EMCC_CFLAGS.
# It fails unless every file of the two releases but the .buildinfo (Debian's
# record of when and with what it was built) is the same; diffoscope shows
# any difference. Not varied: the user. reprotest runs the second build as
# another account through sudo, which needs an account made for it on this
# machine (this script adds none to a host it runs on): set
# VELMORA_REPROTEST_USER=NAME to name one that is in the fuse group and that
# root may sudo to; the second build's SDL2 folder (below) is given to it.
#
# Both builds use the SDL2 for Windows and for the browser that
# tools/target-libs.sh built once (${VELMORA_DEPS_DIR:-~/.cache/velmora}), as
# CI does, the second from a copy in a folder of /var/tmp that it removes at
# the end: a path that sorts after /usr, where the usual caches (/root,
# /home) sort before, which once changed the Windows program (GNU ld orders
# its import tables by the paths of the import libraries it read).
# VELMORA_SDL_FROM_NOTHING=1 has the second build make its own there, from
# Debian's source package, so that the two builds' SDL2 are compared too
# (docs/releases.md has the result).
# Work folder: build/reproducible (VELMORA_KEEP=1 keeps it after a pass; a
# failing pass keeps it).
set -euo pipefail
shopt -s inherit_errexit
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/deps.sh" reproducible

echo "=== reproducible: the release script's failure paths"
"$root/tests/release/release_test.sh"

start=$(date +%s)
commit=$(git -C "$root" rev-parse HEAD)
work=$root/build/reproducible
rm -rf "$work"
mkdir -p "$work"
git -c advice.detachedHead=false clone -q --no-local "$root" "$work/source"
git -C "$work/source" checkout -q --detach "$commit"

# Both builds find the same SDL2 whatever HOME reprotest gives them, and
# write their releases into their own trees, not into one VELMORA_DIST.
home=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
export VELMORA_DEPS_DIR=${VELMORA_DEPS_DIR:-${XDG_CACHE_HOME:-$home/.cache}/velmora}
unset VELMORA_DIST

# reprotest reads each value as a regular expression it makes a string from.
regex() { sed 's/[][\.*^$+?(){}|]/\\&/g' <<<"$1"; }
added=("CFLAGS=-O0 -march=native" "CXXFLAGS=-O0 -march=native" "LDFLAGS=-O0 -march=native"
  "CPPFLAGS=-DVELMORA_FROM_THE_ENVIRONMENT" "CMAKE_GENERATOR=Ninja" "CMAKE_BUILD_TYPE=Debug"
  "CMAKE_TOOLCHAIN_FILE=$(regex "$root/cmake/toolchains/x86_64-w64-mingw32.cmake")"
  "EMCC_CFLAGS=-O0 -g")
elsewhere=$(mktemp -d /var/tmp/velmora-sdl.XXXXXX)
# Kept, as the work folder is, after a failing pass: it may hold what differs.
leave() {
  local status=$?
  if [ "$status" -ne 0 ] || [ -n "${VELMORA_KEEP:-}" ]; then
    echo "kept: $elsewhere" >&2
  else
    rm -rf "$elsewhere"
  fi
}
trap leave EXIT
# Debian's source package, unpacked, goes there in any case: dpkg-source
# cannot unpack it under faketime ("cannot change timestamp"), and fetching
# is no part of the build. The copied libraries carry the marks that tell
# cmake/deps they are built, with these compilers and toolchain files.
mkdir -p "$elsewhere/src"
cp -a "$VELMORA_DEPS_DIR/src/sdl2" "$elsewhere/src/"
[ -n "${VELMORA_SDL_FROM_NOTHING:-}" ] ||
  cp -a "$VELMORA_DEPS_DIR/x86_64-w64-mingw32" "$VELMORA_DEPS_DIR/wasm32-emscripten" "$elsewhere/"
# The second build's own: another user builds there as its owner would.
if [ -n "${VELMORA_REPROTEST_USER:-}" ]; then
  chown -R "$VELMORA_REPROTEST_USER" "$elsewhere"
else
  chmod 755 "$elsewhere"
fi
added+=("VELMORA_DEPS_DIR=$(regex "$elsewhere")")
vary=(--vary="environment.variables+=$(IFS=';' && echo "${added[*]}")"
  --vary=time.faketimes=+400days+5hours)
if [ -c /dev/fuse ]; then
  : # disorderfs can mount
else
  echo "No /dev/fuse here: the file order is not varied (disorderfs needs FUSE)."
  vary+=(--vary=-fileordering)
fi
if [ -n "${VELMORA_REPROTEST_USER:-}" ]; then
  # reprotest changes the user only through sudo (reprotest --print-sudoers).
  vary+=(--vary="user_group.available+=$VELMORA_REPROTEST_USER" --vary=domain_host.use_sudo=1)
else
  vary+=(--vary=-user_group)
fi

# The artifacts compared: every file of a release but the .buildinfo and the
# SHA256SUMS that lists it.
artifacts='dist/*.deb dist/*.exe dist/*.zip dist/*.tar.gz'
echo "=== reproducible: two releases of $commit with reprotest (log: $work/reprotest.log)"
if reprotest --verbosity 1 --store-dir="$work/artifacts" "${vary[@]}" \
  -c ./tools/release.sh "$work/source" "$artifacts" >"$work/reprotest.log" 2>&1; then
  grep -E '^INFO:reprotest(\.build)?:(build "|[A-Z_]+ variation)' "$work/reprotest.log" |
    sed 's/^INFO:reprotest[.a-z]*://'
  echo "The two releases are the same, byte for byte ($(($(date +%s) - start)) s):"
  (cd "$work/artifacts/control/source-root/dist" && sha256sum -- *.deb *.exe *.zip *.tar.gz)
  [ -n "${VELMORA_KEEP:-}" ] || rm -rf "$work"
  exit 0
fi
# reprotest's report: which build failed, or diffoscope's differences.
grep -vE '^(│ )*[-+ ]' "$work/reprotest.log" | tail -n 40 >&2
echo "diffoscope's report, first 80 lines:" >&2
grep -E '^(│ |├|\+\+\+|---)' "$work/reprotest.log" | head -n 80 >&2 || true
echo "FAIL: two releases of $commit differ, or one did not finish ($(($(date +%s) - start)) s);" \
  "the whole report: $work/reprotest.log, both releases: $work/artifacts" >&2
exit 1
