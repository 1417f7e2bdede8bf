#!/usr/bin/env bash
# debian_root_test.sh [DEBIAN_ROOT_SH]: tools/debian-root.sh, as root, on a
# tiny base made from this machine's own programs instead of a debootstrap.
#   - A cache reached through a symlink (HOME, XDG_CACHE_HOME and
#     VELMORA_DEPS_DIR in turn), a run ended with SIGKILL while its command
#     runs, then a second run: /dev and /sys are as they were, nothing of the
#     root is mounted and none of its processes is left.
#   - Without apt-get or debootstrap, a line names what is missing.
# Everything runs in a throwaway mount namespace whose /dev and /sys are a
# tmpfs holding a few device nodes and a canary file, and whose cache is a
# tmpfs too: a fault in the script cannot reach this machine's devices.
# Exits 77 (skipped) where it cannot run: not root, or no mount namespaces.
set -euo pipefail
shopt -s inherit_errexit
here=$(cd "$(dirname "$0")" && pwd -P)
script=$(realpath -e "${1:-$here/../../tools/debian-root.sh}")

if [ "${2:-}" != --inside ]; then
  if [ "$(id -u)" -ne 0 ]; then echo "skipped: debian-root.sh runs as root"; exit 77; fi
  # In a chroot whose / is no mount point (debian-root.sh's own roots), no
  # namespace's mounts can be made private.
  if ! why=$(unshare --mount --propagation private true 2>&1); then
    echo "skipped: no private mount namespace here: $why"
    exit 77
  fi
  exec unshare --mount --propagation private -- "$0" "$script" --inside
fi

fail() { echo "FAIL: $*" >&2; failed=1; }
failed=0
# Nothing below may touch this machine's mounts: stop unless this process has
# a mount namespace of its own, one that shares no mount with its parent's.
[ "$(readlink /proc/self/ns/mnt)" != "$(readlink "/proc/$PPID/ns/mnt")" ] ||
  { echo "not in a mount namespace of its own; stopping" >&2; exit 1; }
[ "$(findmnt -n -o PROPAGATION /)" = private ] ||
  { echo "the throwaway namespace's mounts are not private; stopping" >&2; exit 1; }

# The throwaway /dev and /sys: the few nodes a root's shell needs, a pts of
# their own, a /dev/shm, and a canary in each.
umount --recursive --lazy /dev
mount -t tmpfs -o mode=755 tmpfs /dev
mknod -m 666 /dev/null c 1 3
mknod -m 666 /dev/zero c 1 5
mknod -m 666 /dev/random c 1 8
mknod -m 666 /dev/urandom c 1 9
mknod -m 666 /dev/tty c 5 0
mkdir /dev/pts /dev/shm
mount -t devpts -o newinstance,ptmxmode=0666 devpts /dev/pts
ln -s pts/ptmx /dev/ptmx
mount -t tmpfs tmpfs /dev/shm
umount --recursive --lazy /sys
mount -t tmpfs tmpfs /sys
echo canary >/dev/canary
echo canary >/dev/shm/canary
echo canary >/sys/canary
# listing: what /dev and /sys hold, to compare after the runs.
listing() { find /dev /sys -printf '%p %y %m %s\n' | LC_ALL=C sort; }
before=$(listing)

work=$(mktemp -d)
mount -t tmpfs tmpfs "$work"
trap 'umount --recursive --lazy "$work" && rmdir "$work"' EXIT
release=velmora-test

# tiny_base DIR: bash and the few programs the runs below use, with their
# libraries at the same paths, and what debian-root.sh reads from a base.
tiny_base() {
  local base=$1 program lib
  mkdir -p "$base"/{proc,sys,dev,tmp,root,etc/apt/sources.list.d,var/cache/apt/archives}
  for program in bash sh env sleep cat mkdir touch; do
    program=$(command -v "$program")
    mkdir -p "$base$(dirname "$program")"
    cp -L "$program" "$base$program"
    for lib in $(ldd "$program" | grep -o '/[^ ]*'); do
      mkdir -p "$base$(dirname "$lib")"
      cp -L "$lib" "$base$lib"
    done
  done
  # usr-merged: /bin/bash and /usr/bin/env, wherever this machine has them.
  for dir in bin lib lib64; do
    if [ ! -e "$base/$dir" ] && [ -d "$base/usr/$dir" ]; then ln -s "usr/$dir" "$base/$dir"; fi
  done
  mkdir -p "$base/usr/bin"
  [ -e "$base/usr/bin/env" ] || cp -L "$(command -v env)" "$base/usr/bin/env"
  echo test >"$base/etc/debian_version"
  echo "deb http://deb.debian.org/debian $release main" >"$base/etc/apt/sources.list"
  touch "$base/.velmora-base"
}
# mounts_under DIR: the mount points below DIR, as this namespace sees them.
mounts_under() { findmnt -rn -o TARGET | awk -v dir="$1/" 'index($0, dir) == 1'; }
# root_processes ROOT: processes whose root directory is ROOT.
root_processes() { find /proc -mindepth 2 -maxdepth 2 -name root -lname "$1" -printf '%h\n' 2>/dev/null || true; }
# canaries_alive: whether /dev and /sys are as they were.
canaries_alive() {
  local canary
  for canary in /dev/canary /dev/shm/canary /sys/canary; do
    [ "$(cat "$canary" 2>/dev/null || true)" = canary ] || return 1
  done
  [ "$(listing)" = "$before" ]
}

tiny_base "$work/tiny"
# Each case: the variable that reaches the cache through a symlink, and its
# value; the cache, resolved, is always under $work/real.
mkdir "$work/real"
ln -s real "$work/link"
cases=("HOME $work/link/home" "XDG_CACHE_HOME $work/link/xdg" "VELMORA_DEPS_DIR $work/link/deps")
for case in "${cases[@]}"; do
  read -r name value <<<"$case"
  unset HOME XDG_CACHE_HOME VELMORA_DEPS_DIR
  export HOME=$work/real/unused
  export "$name=$value"
  case "$name" in
    HOME) cache=$work/real/home/.cache/velmora/roots ;;
    XDG_CACHE_HOME) cache=$work/real/xdg/velmora/roots ;;
    VELMORA_DEPS_DIR) cache=$work/real/deps/roots ;;
  esac
  mkdir -p "$cache"
  cp -a "$work/tiny" "$cache/$release-base"
  root=$cache/$release-root

  # A run whose command is still running when SIGKILL ends the script.
  "$script" "$release" -- bash -c 'touch /root/started; sleep 600' >"$work/first.log" 2>&1 &
  first=$!
  for _ in $(seq 600); do [ -e "$root/root/started" ] && break; sleep 0.1; done
  [ -e "$root/root/started" ] || fail "$name: the first run's command never started: $(cat "$work/first.log")"
  [ -n "$(root_processes "$root")" ] || fail "$name: the first run's command is not seen in its root"
  # The run's mounts live in its own namespace, never in this one.
  [ -z "$(mounts_under "$work")" ] || fail "$name: the run mounted in the caller's namespace: $(mounts_under "$work")"
  kill -KILL "$first"
  wait "$first" 2>/dev/null || true
  for _ in $(seq 50); do [ -z "$(root_processes "$root")" ] && break; sleep 0.1; done
  [ -z "$(root_processes "$root")" ] || fail "$name: the killed run's command outlived it"
  [ -z "$(mounts_under "$work")" ] || fail "$name: left mounted after SIGKILL: $(mounts_under "$work")"

  # The next run clears the killed run's root and runs.
  status=0
  out=$("$script" "$release" -- cat /etc/debian_version 2>&1) || status=$?
  [ "$status" -eq 0 ] || fail "$name: the run after SIGKILL ended with $status: $out"
  [ "${out##*$'\n'}" = test ] || fail "$name: the run after SIGKILL printed: $out"
  [ ! -e "$root" ] || fail "$name: the root was left in $root"
  [ -z "$(mounts_under "$work")" ] || fail "$name: left mounted: $(mounts_under "$work")"
  if ! canaries_alive; then
    fail "$name: /dev or /sys changed: now $(listing | wc -l) entries, $(echo "$before" | wc -l) before"
  fi
  # What follows would run on a damaged /dev.
  [ "$failed" -eq 0 ] || exit 1
done
# VELMORA_KEEP_ROOT keeps the root to look at, with nothing mounted in it.
status=0
out=$(VELMORA_KEEP_ROOT=1 "$script" "$release" -- touch /root/kept 2>&1) || status=$?
[ "$status" -eq 0 ] || fail "VELMORA_KEEP_ROOT: the run ended with $status: $out"
[ -e "$root/root/kept" ] || fail "VELMORA_KEEP_ROOT: the root is gone"
[ -z "$(mounts_under "$work")" ] || fail "VELMORA_KEEP_ROOT: left mounted: $(mounts_under "$work")"

# A root that something else left mounted, as an older version of this
# script did: the run stops, and the root and its mounts stay as they are.
# The archive folder's is a bind mount of the same file system, which
# rm --one-file-system alone cannot tell.
mkdir -p "$root/dev" "$root/var/cache/apt/archives" "$work/real/kept"
echo canary >"$work/real/kept/canary"
mount --bind /dev "$root/dev"
mount --bind "$work/real/kept" "$root/var/cache/apt/archives"
status=0
out=$("$script" "$release" -- true 2>&1) || status=$?
[ "$status" -ne 0 ] || fail "a root left mounted: the run went on: $out"
case "$out" in *"something is mounted under $root"*) ;; *) fail "a root left mounted: it said: $out" ;; esac
[ "$(mounts_under "$root" | wc -l)" -eq 2 ] || fail "a root left mounted: its mounts were touched"
umount "$root/dev" "$root/var/cache/apt/archives"
canaries_alive || fail "a root left mounted: /dev or /sys changed"
[ -f "$work/real/kept/canary" ] || fail "a root left mounted: the canary in its archive folder is gone"
[ "$failed" -eq 0 ] || exit 1

# Without the tools that make a base, a line names them; nothing is made.
export VELMORA_DEPS_DIR=$work/real/nobase
for missing in apt-get debootstrap "apt-get debootstrap"; do
  rm -rf "${work:?}/bin"
  mkdir "$work/bin"
  # This machine's programs but the missing ones, first on PATH first.
  for dir in /bin /sbin /usr/bin /usr/sbin /usr/local/bin /usr/local/sbin; do
    [ -d "$dir" ] || continue
    programs=()
    for program in "$dir"/*; do
      case " $missing " in *" ${program##*/} "*) ;; *) programs+=("$program") ;; esac
    done
    ln -sf -t "$work/bin" -- "${programs[@]}"
  done
  status=0
  out=$(PATH=$work/bin "$script" "$release" -- true 2>&1) || status=$?
  expected="$script: making the Debian $release base needs $missing, which this system lacks"
  [ "$status" -eq 1 ] || fail "without $missing: status $status: $out"
  case "$out" in *"$expected"*) ;; *) fail "without $missing, it said: $out" ;; esac
  [ ! -e "$VELMORA_DEPS_DIR/roots/$release-base" ] || fail "without $missing, a base was begun"
done

exit "$failed"
