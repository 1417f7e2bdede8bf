#!/usr/bin/env bash
# Installs what is missing, runs the release script's test, then makes two
# releases of the commit with reprotest, one varying all docs/releases.md
# lists, and fails unless every file but the .buildinfo is the same.
# VELMORA_REPROTEST_USER names an account to vary the user with,
# VELMORA_SDL_FROM_NOTHING=1 has the second build make its own SDL2, and
# VELMORA_KEEP=1 keeps the work folder, build/reproducible.
set -euo pipefail
shopt -s inherit_errexit
root=$(cd "$(dirname "$0")/.." && pwd)
# reprotest splits its variables at commas and semicolons: a value holding one would change.
! bad=$(grep -nv '^#' "$root/tests/release/hostile-environment" | grep -m1 '[,;]') || { echo "FAIL:" \
  "tests/release/hostile-environment:${bad%%:*} holds a comma or semicolon: ${bad#*:}" >&2; exit 1; }
"$root/tools/deps.sh" reproducible

echo "=== reproducible: the release script's failure paths"
"$root/tests/release/release_test.sh"

start=$(date +%s)
commit=$(git -C "$root" rev-parse HEAD)
work=$root/build/reproducible
rm -rf "$work" && mkdir -p "$work"
git -c advice.detachedHead=false clone -q --no-local "$root" "$work/source"
git -C "$work/source" checkout -q --detach "$commit"

# One SDL2 whatever HOME reprotest gives, and each release in its own tree.
VELMORA_DEPS_DIR=$(cmake -P "$root/cmake/toolchains/deps-dir.cmake")
export VELMORA_DEPS_DIR
unset VELMORA_DIST

# reprotest reads each value as a regular expression it makes a string from.
regex() { sed 's/[][\.*^$+?(){}|]/\\&/g' <<<"$1"; }
# What the second build adds to its environment: the variables a release keeps out.
hostile=$(grep -v '^#' "$root/tests/release/hostile-environment")
mapfile -t added <<<"$(regex "$hostile")"
# The second build's SDL2 under /var/tmp, which sorts after /usr where the
# usual caches sort before: import tables once followed that order.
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
# The unpacked source goes there in any case (dpkg-source cannot unpack under
# faketime, and fetching is no part of the build); copied libraries carry the
# marks that tell cmake/deps they are built, with these compilers.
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
[ -c /dev/fuse ] || { echo "No /dev/fuse here: the file order is not varied (disorderfs needs FUSE)." &&
  vary+=(--vary=-fileordering); }
# Without sudo, reprotest names the host in a user namespace (unshare -r),
# which a chroot such as tools/debian-root.sh's may not make.
if [ -z "${VELMORA_REPROTEST_USER:-}" ] && ! unshare -r --uts true 2>/dev/null; then
  echo "No user namespaces here: the host and domain name are not varied."
  vary+=(--vary=-domain_host)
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
