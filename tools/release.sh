#!/usr/bin/env bash
# Installs what is missing and makes a release of the checked-out commit in dist/, or in
# the folder VELMORA_DIST names; what it makes, and how, is in docs/releases.md.
set -euo pipefail
shopt -s inherit_errexit
root=$(cd "$(dirname "$0")/.." && pwd)

# The caller's environment (CFLAGS, CMake's variables) would reach the files:
# the script starts again under `env -i` with only these (git's settings, the
# caches, apt's proxies, faketime's date) and Debian's PATH, so that the tools
# that run are the .buildinfo's; its pid, which survives exec, marks the start.
if [ "${VELMORA_RELEASE_PID:-}" != "$$" ]; then
  keep=()
  for name in HOME XDG_CONFIG_HOME GIT_CONFIG_GLOBAL GIT_CONFIG_SYSTEM GIT_CONFIG_NOSYSTEM \
    XDG_CACHE_HOME VELMORA_DEPS_DIR TMPDIR SOURCE_DATE_EPOCH http_proxy https_proxy no_proxy \
    SUDO_UID $(compgen -e FAKETIME); do
    if [ -n "${!name+set}" ]; then keep+=("$name=${!name}"); fi
  done
  IFS=': ' read -ra preload <<<"${LD_PRELOAD:-}"
  for lib in "${preload[@]}"; do
    [[ ${lib##*/} != libfaketime*.so* ]] || keep+=("LD_PRELOAD=$lib")
  done
  dist=$(realpath -m -- "${VELMORA_DIST:-$root/dist}")
  exec env -i "${keep[@]}" PATH=/usr/sbin:/usr/bin:/sbin:/bin VELMORA_DIST="$dist" \
    VELMORA_RELEASE_PID=$$ /bin/bash "$0" "$@"
fi
export -n VELMORA_RELEASE_PID
# The umask gives the files' modes (a .deb's ar members keep them).
umask 022
export TZ=UTC LC_ALL=C.UTF-8
# The builder's git settings are read, as their `git status` reads them, but
# the clone and the tarball pin those that would change its bytes:
# core.autocrlf, core.eol, core.attributesFile (with it every eol, filter and
# export attribute but the commit's own), tar.umask, and no clone template.
pinned=(-c core.autocrlf=false -c core.eol=lf -c core.attributesFile=/dev/null -c tar.umask=022)

out=$VELMORA_DIST
work=$root/build/dist
stage=$work/release
src=$work/src
group='' new='' made=''

fail() { echo "$0: $*" >&2; exit 1; }
# A command that fails outside a step still stops the release, saying where
# (errtrace: inside functions too).
set -E
trap 'fail "line $LINENO failed: $BASH_COMMAND; no release was made"' ERR
# A signal ends the running step's process group, then the release; files
# half-copied into the folder go with it.
stop() { [ -z "$group" ] || kill -TERM -- "-$group" 2>/dev/null || :; fail "stopped by SIG$1;" \
  "no release was made"; }
trap 'stop INT' INT && trap 'stop TERM' TERM && trap 'stop HUP' HUP
# $made: the topmost folder of $out's that this run made, emptied again by then.
trap '[ -z "$new" ] || rm -rf -- "$new"; d=$out; while [ -n "$made" ] && rmdir -- "$d" 2>/dev/null &&
  [ "$d" != "$made" ]; do d=${d%/*}; done' EXIT

[ -e "$root/.git" ] || fail "$root is not a git checkout (a source tarball, say): a release is" \
  "made of a commit, from a clone of the repository"
[[ ${SOURCE_DATE_EPOCH-0} =~ ^[0-9]+$ ]] || fail "SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH is not a" \
  "count of seconds since 1970 (\`date -d $SOURCE_DATE_EPOCH +%s\` gives one); no release was made"
# Two runs would build into one another's build/dist.
mkdir -p "$work"
exec {lock}<"$work" || fail "$work cannot be opened to lock it; no release was made"
flock -n "$lock" || fail "another release is running: it holds the lock (flock) on $work"

refuse_changes() {
  local changes
  changes=$(git -C "$root" status --porcelain --untracked-files=all)
  [ -z "$changes" ] || fail "the work tree has changes that a release of the commit would leave" \
    "out; commit or remove them first:"$'\n'"$changes"
}

# earlier_release ENTRIES: the folder's entries are a release and nothing else
# (its SHA256SUMS lists every other one, each a regular file velmora-... or
# velmora_...), whose list goes in $earlier; a move cut short fails that.
earlier_release() {
  grep -qx SHA256SUMS <<<"$1" || return 1
  ! grep -Evq '^[0-9a-f]{64}  velmora[-_][A-Za-z0-9._+~-]+$' "$out/SHA256SUMS" || return 1
  earlier=$(sed 's/^.\{66\}//' "$out/SHA256SUMS")
  [ -n "$earlier" ] && [ "$(printf '%s\nSHA256SUMS\n' "$earlier" | sort)" = "$1" ]
}
check_out() {
  local entries leftover held
  earlier=''
  [[ "$out/" != "$work"/* ]] || fail "VELMORA_DIST=$out lies in the release's work folder $work;" \
    "name another"
  [ -e "$out" ] || [ -L "$out" ] || return 0
  [ -d "$out" ] || fail "VELMORA_DIST=$out is not a folder"
  # A run holds its hidden folder locked: one no run holds is a killed run's. The lock on
  # $out keeps a run's folder from being taken for one between its mktemp and its flock.
  exec {dirlock}<"$out" && flock "$dirlock"
  for leftover in "$out"/.velmora-new.*; do
    [ -d "$leftover" ] && [ "$leftover" != "$new" ] || continue
    exec {held}<"$leftover"
    flock -n "$held" || fail "another release is being put into $out; wait for it, or name" \
      "another folder"
    rm -rf -- "$leftover"
    exec {held}<&-
  done
  exec {dirlock}<&-
  # Anything but a regular file gets a name no SHA256SUMS line can have.
  entries=$(find "$out" -mindepth 1 -maxdepth 1 ! -name "${new##*/}" \( -type f -printf '%f\n' \
    -o -printf '/%f\n' \) | sort) || fail "$out cannot be listed, so what it holds is unknown;" \
    "it was left as it was"
  if [ -n "$entries" ] && ! earlier_release "$entries"; then
    fail "$out holds files that are not an earlier release (a SHA256SUMS listing exactly" \
      "the other files, each velmora-... or velmora_...); name a new or empty folder in" \
      "VELMORA_DIST, or empty this one"
  fi
}

# Refused before anything is installed, where git is there to tell; the
# folder is written to at once, not after the build.
check_out
[ -e "$out" ] || { made=$out && while [ -n "${made%/*}" ] && [ ! -e "${made%/*}" ]; do made=${made%/*}; done; }
mkdir -p -- "$out" 2>/dev/null && exec {dirlock}<"$out" && flock "$dirlock" &&
  new=$(mktemp -d "$out/.velmora-new.XXXXXX" 2>/dev/null) ||
  fail "VELMORA_DIST=$out cannot be written; name a folder you can write to"
exec {newlock}<"$new" && flock -n "$newlock" && exec {dirlock}<&-
if command -v git >/dev/null; then refuse_changes; fi
# Without the lock, which a service apt starts would keep.
"$root/tools/deps.sh" release {lock}<&- {newlock}<&-
refuse_changes

commit=$(git -C "$root" rev-parse HEAD)
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct "$commit")}
export SOURCE_DATE_EPOCH
version=$(sed -n 's/^project(velmora VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || fail "no version in CMakeLists.txt"

find "$work" -mindepth 1 -delete
mkdir -p "$src" "$stage"
echo "Velmora $version from $commit, SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH"

# step TARGET WHAT COMMAND...: COMMAND in a process group (for stop to end), its
# output in build/dist/TARGET.log; a failure shows the log's end and stops.
step() {
  local target=$1 what=$2 log=$work/$1.log
  shift 2
  # `wait`, unlike a command in the foreground, lets a signal's trap run at once.
  setsid -w "$@" >>"$log" 2>&1 &
  group=$!
  wait "$group" || { tail -n 25 "$log" | sed 's/^/  /' >&2 || :; fail "$target: $what failed" \
    "(whole log: $log); no release was made"; }
  group=''
}
# The tarball comes from a bare clone, which takes neither the checkout's
# .git/config nor its .git/info/attributes: either would change its bytes.
echo "=== source"
step source "git's clone of the commit" git "${pinned[@]}" clone -q --bare --no-local \
  --template= "$root" "$work/git"
git -C "$work/git" "${pinned[@]}" archive --format=tar --prefix="velmora-$version/" "$commit" |
  gzip -9n >"$stage/velmora-$version.tar.gz" || fail "source: git archive failed; no release was made"
step source "unpacking the source" tar -C "$src" --strip-components=1 \
  -xzf "$stage/velmora-$version.tar.gz"

# The targets are the workflow presets package and package-...: each makes its
# packages in its release preset's build folder, in build/dist/src/build.
targets=$(env -C "$src" cmake --workflow --list-presets | sed -n 's/^  "\(package[^"]*\)".*/\1/p') ||
  fail "cmake could not list the presets of CMakePresets.json; no release was made"
[ -n "$targets" ] || fail "CMakePresets.json names no workflow preset package; no release was made"
for target in $targets; do
  echo "=== $target"
  step "$target" "cmake's workflow" env -C "$src" CMAKE_BUILD_PARALLEL_LEVEL="$(nproc)" \
    cmake --workflow --preset "$target"
  found=$(find "$src/build" -mindepth 2 -maxdepth 2 -type f -name 'velmora[-_]*') ||
    fail "$target: the build folders in $src/build cannot be listed; no release was made"
  [ -n "$found" ] || fail "$target: its workflow made no package; no release was made"
  # A cross package named for the build machine's architecture would replace the native one.
  while read -r package; do
    [ ! -e "$stage/${package##*/}" ] ||
      fail "$target: its ${package##*/} is another target's too; no release was made"
    mv -- "$package" "$stage/"
  done <<<"$found"
done

# A zip holds its builder's folder order, times and time zone: Debian's
# normaliser sorts its entries and sets their times and modes.
echo "=== zips"
step zips "strip-nondeterminism's normalisation" strip-nondeterminism \
  --timestamp "$SOURCE_DATE_EPOCH" "$stage"/*.zip

# The packages that built them, as Debian records a build: debian/control's
# Build-Depends under a release's profiles. The list's section and priority
# reach no .buildinfo (dpkg-genbuildinfo only checksums the files): "- -".
echo "=== buildinfo"
(cd "$stage" && printf '%s\n' *) | sed 's/$/ - -/' >"$work/buildinfo-files"
[ "$(dpkg-parsechangelog -l "$src/debian/changelog" -SVersion)" = "$version" ] ||
  fail "buildinfo: debian/changelog is not at version $version; no release was made"
step buildinfo "dpkg-genbuildinfo" env -C "$src" DEB_BUILD_PROFILES="nocheck pkg.velmora.release" \
  dpkg-genbuildinfo --build=binary -c"$src/debian/control" -l"$src/debian/changelog" \
  -f"$work/buildinfo-files" -u"$stage" -O"$stage/velmora-$version.buildinfo"

(cd "$stage" && sha256sum -- * >"$work/SHA256SUMS")

# Into the folder: copied into the hidden folder in it first, so that a copy cut
# short leaves the earlier release whole; then renamed, SHA256SUMS last, and
# the earlier files the new list lacks go, with no signal heeded meanwhile.
echo "=== $out"
check_out
cp -- "$stage"/* "$work/SHA256SUMS" "$new/" ||
  fail "copying the release into $out failed; the folder was left as it was"
trap '' INT TERM HUP
mv -f -- "$new"/velmora* "$out/"
mv -f -- "$new/SHA256SUMS" "$out/"
for file in $earlier; do [ -e "$stage/$file" ] || rm -f -- "$out/$file"; done
cat "$out/SHA256SUMS"
