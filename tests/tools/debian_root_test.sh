#!/usr/bin/env bash
# debian_root_test.sh [DEBIAN_ROOT_SH]: tools/debian-root.sh, as root, on a
# tiny base made from this machine's own programs instead of a debootstrap.
#   - A cache reached through a symlink (HOME, XDG_CACHE_HOME and
#     VELMORA_DEPS_DIR in turn), a run ended with SIGKILL while its command
#     runs, then a second run: /dev and /sys are as they were, nothing of the
#     root is mounted and none of its processes is left.
#   - What a root needs works in it (/ a mount point, for bubblewrap; /dev's
#     nodes, a pty, /dev/shm, /proc, /tmp, the kept apt archive), and what it
#     does to its /dev and /sys leaves this machine's as they were.
#   - A root left mounted stays, also when findmnt cannot list the mounts; a
#     lock or log file that is a symlink writes nothing where it leads.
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
  # Inside one of debian-root.sh's own roots (its base's marker at /), the
  # runs would nest in its namespaces, where the checks below see the wrong /proc.
  if [ -e /.velmora-base ]; then echo "skipped: inside a root of debian-root.sh"; exit 77; fi
  # In a chroot whose / is no mount point, no namespace's mounts can be made
  # private.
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
mknod -m 666 /dev/full c 1 7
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
  for program in bash sh env sleep cat mkdir touch rm chmod; do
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
# What the root sees: each check is a name and a bash test, run in the root.
# fstype_of/options_of MOUNTPOINT read the root's own /proc/self/mountinfo.
checks=(
  "rootmount|[ -n \"\$(fstype_of /)\" ]"
  "null|echo x >/dev/null && [ -c /dev/null ]"
  "zero|[ -c /dev/zero ] && echo x >/dev/zero"
  "full|! echo x 2>/dev/null >/dev/full"
  "urandom|read -r -N 4 _ </dev/urandom && read -r -N 4 _ </dev/random"
  "pty|exec 3<>/dev/ptmx && pts=(/dev/pts/[0-9]*) && [ -c \"\${pts[0]}\" ]"
  "shm|echo x >/dev/shm/probe && [ \"\$(fstype_of /dev/shm)\" = tmpfs ]"
  "fd|[ -e /dev/fd/0 ] && [ -e /dev/stdin ] && [ -e /dev/stdout ] && [ -e /dev/stderr ]"
  "proc|[ -d /proc/self/fd ] && [ \"\$(</proc/1/comm)\" = bash ]"
  "tmp|echo x >/tmp/probe && [ \"\$(fstype_of /tmp)\" = tmpfs ]"
  "sys|[ \"\$(fstype_of /sys)\" = sysfs ] && case \"\$(options_of /sys)\" in ro,*) ;; *) false ;; esac"
  "archives|[ \"\$(</var/cache/apt/archives/marker)\" = from-cache ] && echo from-root >/var/cache/apt/archives/back"
)
# shellcheck disable=SC2016
probe='mountinfo() { local line f; while read -r -a f; do
    [ "${f[4]}" = "$1" ] || continue; line=("${f[@]}"); done </proc/self/mountinfo
  local i; for ((i = 6; i < ${#line[@]}; i++)); do [ "${line[i]}" = - ] && break; done
  case $2 in fstype) echo "${line[i + 1]}" ;; options) echo "${line[5]}" ;; esac; }
fstype_of() { mountinfo "$1" fstype; }
options_of() { mountinfo "$1" options; }
'
for check in "${checks[@]}"; do
  probe+="if (${check#*|}) 2>/dev/null; then echo \"ok ${check%%|*}\"; else echo \"no ${check%%|*}\"; fi
"
done
# Then everything a careless command could do to /dev and /sys.
probe+='chmod 000 /dev/null /dev/shm 2>/dev/null; rm -rf /dev/* /dev/shm/* 2>/dev/null
echo changed >/sys/canary 2>/dev/null; rm -rf /sys/* 2>/dev/null; echo changed >/dev/canary
true'
mkdir -p "$cache/$release-archives"
echo from-cache >"$cache/$release-archives/marker"
status=0
out=$("$script" "$release" -- bash -c "$probe" 2>&1) || status=$?
[ "$status" -eq 0 ] || fail "the probing run ended with $status: $out"
for check in "${checks[@]}"; do
  # Whole lines: the run's first line repeats the command, and so its echos.
  grep -qx "ok ${check%%|*}" <<<"$out" || fail "in the root, ${check%%|*} fails: $(grep -x "no ${check%%|*}" <<<"$out" || true)"
done
[ "$(cat "$cache/$release-archives/back" 2>/dev/null || true)" = from-root ] ||
  fail "what the root wrote to its apt archive folder did not reach the cache"
if ! canaries_alive; then
  # diff's files are in $work: /dev/fd may be what was lost.
  echo "$before" >"$work/before" && listing >"$work/after"
  fail "the root changed /dev or /sys: $(diff "$work/before" "$work/after" || true)"
fi
[ "$failed" -eq 0 ] || exit 1

# VELMORA_KEEP_ROOT keeps the root to look at, with nothing mounted in it.
status=0
out=$(VELMORA_KEEP_ROOT=1 "$script" "$release" -- touch /root/kept 2>&1) || status=$?
[ "$status" -eq 0 ] || fail "VELMORA_KEEP_ROOT: the run ended with $status: $out"
[ -e "$root/root/kept" ] || fail "VELMORA_KEEP_ROOT: the root is gone"
[ -z "$(mounts_under "$work")" ] || fail "VELMORA_KEEP_ROOT: left mounted: $(mounts_under "$work")"

# A root that something else left mounted, as an older version of this
# script did: the run stops, and the root and its mounts stay as they are.
# The archive folder's is a bind mount of the same file system, which
# rm --one-file-system alone cannot tell. Each case: the findmnt the script
# finds first on PATH (none: this machine's), and the line it must print.
mkdir -p "$work/nofindmnt"
printf '#!/bin/sh\necho "findmnt: can not read /proc/mounts" >&2\nexit 1\n' >"$work/nofindmnt/findmnt"
chmod +x "$work/nofindmnt/findmnt"
cases=("none|something is mounted under $root"
  "$work/nofindmnt|findmnt cannot list the mounts, so $root counts as mounted")
for case in "${cases[@]}"; do
  findmnt_dir=${case%%|*} expected=${case#*|}
  mkdir -p "$root/dev" "$root/var/cache/apt/archives" "$work/real/kept"
  echo canary >"$work/real/kept/canary"
  mount --bind /dev "$root/dev"
  mount --bind "$work/real/kept" "$root/var/cache/apt/archives"
  path=$PATH
  [ "$findmnt_dir" = none ] || path=$findmnt_dir:$PATH
  status=0
  out=$(PATH=$path "$script" "$release" -- true 2>&1) || status=$?
  [ "$status" -ne 0 ] || fail "a root left mounted ($findmnt_dir): the run went on: $out"
  case "$out" in *"$expected"*) ;; *) fail "a root left mounted ($findmnt_dir): it said: $out" ;; esac
  [ "$(mounts_under "$root" | wc -l)" -eq 2 ] || fail "a root left mounted ($findmnt_dir): its mounts were touched"
  umount "$root/dev" "$root/var/cache/apt/archives"
  canaries_alive || fail "a root left mounted ($findmnt_dir): /dev or /sys changed"
  [ -f "$work/real/kept/canary" ] || fail "a root left mounted ($findmnt_dir): the canary in its archive folder is gone"
  [ "$failed" -eq 0 ] || exit 1
done

# A lock file that is a symlink: the run refuses it and writes nothing.
echo canary >"$work/real/target"
ln -s "$work/real/target" "$cache/$release.lock.new"
mv -f "$cache/$release.lock.new" "$cache/$release.lock"
status=0
out=$("$script" "$release" -- true 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "a symlinked lock file: status $status: $out"
case "$out" in *"$cache/$release.lock is not a plain file"*) ;; *) fail "a symlinked lock file: it said: $out" ;; esac
[ "$(cat "$work/real/target")" = canary ] || fail "a symlinked lock file: the file it leads to was written"
rm "$cache/$release.lock"

# A debootstrap log that is a symlink, and a debootstrap that fails: the log
# is made anew, the file the symlink led to stays, and a line names the failure.
mkdir -p "$work/faildebootstrap" "$work/real/logtest/roots"
printf '#!/bin/sh\necho "debootstrap: no network here"\nexit 1\n' >"$work/faildebootstrap/debootstrap"
chmod +x "$work/faildebootstrap/debootstrap"
ln -s "$work/real/target" "$work/real/logtest/roots/$release-debootstrap.log"
status=0
out=$(VELMORA_DEPS_DIR=$work/real/logtest PATH=$work/faildebootstrap:$PATH "$script" "$release" -- true 2>&1) ||
  status=$?
[ "$status" -eq 1 ] || fail "a failing debootstrap: status $status: $out"
case "$out" in *"debootstrap could not make the Debian $release base"*"no network here"* | \
  *"no network here"*"debootstrap could not make the Debian $release base"*) ;;
  *) fail "a failing debootstrap: it said: $out" ;; esac
[ "$(cat "$work/real/target")" = canary ] || fail "a symlinked debootstrap log: the file it leads to was written"
[ ! -L "$work/real/logtest/roots/$release-debootstrap.log" ] || fail "a symlinked debootstrap log: still a symlink"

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
