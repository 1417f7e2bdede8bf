#!/usr/bin/env bash
# debian_root_test.sh [DEBIAN_ROOT_SH]: tools/debian-root.sh, as root, with
# this machine's real mmdebstrap working offline: a stand-in first on PATH
# passes it the script's options and a tiny base made from this machine's own
# programs in place of a download (variant custom, no update), so that
# mmdebstrap's own mounts, hooks and package cache sync are what runs.
#   - A run ended with SIGKILL while its command runs, then a second run (the
#     cache reached through a symlink in HOME, XDG_CACHE_HOME and
#     VELMORA_DEPS_DIR in turn): nothing of the root is mounted in the
#     caller's namespace, none of its processes is left, the next run clears
#     the root and runs, and its root goes at its end.
#   - What the suite needs works in the root (/ a mount point, for bubblewrap;
#     /dev's nodes, a pty owned by its opener, a /dev/shm of its own, a
#     writable /proc of its own processes, a read-only /sys, /tmp, the kept
#     apt archive, a new user's environment, the repository, the network's
#     certificates), and what it does to its /dev and /sys leaves this
#     machine's as they were.
#   - COMMAND's exit status is the script's, and its downloads are kept
#     whatever it is; a root that cannot be removed fails the run;
#     VELMORA_KEEP_ROOT keeps an unmounted root.
#   - A RELEASE that is not a code or suite name, a cache folder that is not
#     root's alone, and one on a file system without device nodes, are
#     refused before anything runs.
#   - A failing mmdebstrap fails the run with a line naming it; without
#     mmdebstrap, apt-get or cmake, a line names what is missing.
# Everything runs in a throwaway mount namespace whose /dev and /sys are a
# tmpfs holding a few device nodes and a canary file, and whose cache is a
# tmpfs too: a fault in the script cannot reach this machine's devices.
# Exits 77 (skipped) where it cannot run: not root, no mmdebstrap, or no mount
# namespaces.
set -euo pipefail
shopt -s inherit_errexit
here=$(cd "$(dirname "$0")" && pwd -P)
script=$(realpath -e "${1:-$here/../../tools/debian-root.sh}")

if [ "${2:-}" != --inside ]; then
  if [ "$(id -u)" -ne 0 ]; then echo "skipped: debian-root.sh runs as root"; exit 77; fi
  if ! command -v mmdebstrap >/dev/null; then echo "skipped: no mmdebstrap here"; exit 77; fi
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
# their own, a /dev/shm, and a canary in each. In a Debian root of
# debian-root.sh's own, /dev is a folder of nodes, no mount: it is covered.
if mountpoint -q /dev; then umount --recursive --lazy /dev; fi
mount -t tmpfs -o mode=755 tmpfs /dev
for node in null:1:3 zero:1:5 full:1:7 random:1:8 urandom:1:9 tty:5:0; do
  IFS=: read -r name major minor <<<"$node"
  mknod -m 666 "/dev/$name" c "$major" "$minor"
done
mkdir /dev/pts /dev/shm
mount -t devpts -o newinstance,ptmxmode=0666 devpts /dev/pts
ln -s pts/ptmx /dev/ptmx
mount -t tmpfs tmpfs /dev/shm
if mountpoint -q /sys; then umount --recursive --lazy /sys; fi
mount -t tmpfs tmpfs /sys
echo canary >/dev/canary
echo canary >/dev/shm/canary
echo canary >/sys/canary
# listing: what /dev and /sys hold, to compare after the runs.
listing() { find /dev /sys -printf '%p %y %m %s\n' | LC_ALL=C sort; }
before=$(listing)
# The network's certificate authority, which the root must carry in.
mount -t tmpfs tmpfs /usr/local/share
mkdir /usr/local/share/ca-certificates
echo local-cert >/usr/local/share/ca-certificates/velmora-test.crt

work=$(mktemp -d)
mount -t tmpfs tmpfs "$work"
trap 'umount --recursive --lazy "$work" && rmdir "$work"' EXIT
release=velmoratest

# The tiny base: bash and the few programs the runs below use, with their
# libraries at the same paths, and what debian-root.sh reads from a root.
tiny=$work/tiny
mkdir -p "$tiny"/{proc,sys,dev,tmp,root,etc,usr/local/share}
for program in bash sh env sleep cat mkdir touch rm chmod; do
  program=$(command -v "$program")
  mkdir -p "$tiny$(dirname "$program")"
  cp -L "$program" "$tiny$program"
  for lib in $(ldd "$program" | grep -o '/[^ ]*'); do
    mkdir -p "$tiny$(dirname "$lib")"
    cp -L "$lib" "$tiny$lib"
  done
done
# usr-merged: /bin/bash and /usr/bin/env, wherever this machine has them.
for dir in bin lib lib64; do
  if [ ! -e "$tiny/$dir" ] && [ -d "$tiny/usr/$dir" ]; then ln -s "usr/$dir" "$tiny/$dir"; fi
done
mkdir -p "$tiny/usr/bin"
[ -e "$tiny/usr/bin/env" ] || cp -L "$(command -v env)" "$tiny/usr/bin/env"
echo test >"$tiny/etc/debian_version"
tar -C "$tiny" -cf "$work/tiny.tar" .
# The stand-in, and one whose mmdebstrap fails; each notes that it ran.
real_mmdebstrap=$(command -v mmdebstrap)
mkdir "$work/standin" "$work/failing"
printf '#!/bin/sh\necho "$*" >>%s/mmdebstrap.calls\nexec %s "$@" %s\n' "$work" "$real_mmdebstrap" \
  "--variant=custom --skip=update --setup-hook='tar-in $work/tiny.tar /'" >"$work/standin/mmdebstrap"
printf '#!/bin/sh\necho "$*" >>%s/mmdebstrap.calls\nexec %s "$@" %s\n' "$work" "$real_mmdebstrap" \
  "--variant=custom --skip=update --setup-hook='echo no network here >&2; exit 1'" >"$work/failing/mmdebstrap"
chmod +x "$work/standin/mmdebstrap" "$work/failing/mmdebstrap"
export PATH=$work/standin:$PATH

# mounts_under DIR: the mount points below DIR, as this namespace sees them.
mounts_under() { findmnt -rn -o TARGET | awk -v dir="$1/" 'index($0, dir) == 1'; }
# root_processes ID: processes whose root directory is the folder of that
# device and inode (stat -c %d:%i): the path /proc shows for a root in
# another mount namespace is not the root's own where this test itself runs
# in a chroot, and the ID still finds a process whose root has been removed.
root_processes() {
  local process
  for process in /proc/[0-9]*; do
    [ "$(stat -L -c %d:%i "$process/root" 2>/dev/null)" != "$1" ] || echo "$process"
  done
}
# canaries_alive: whether /dev and /sys are as they were.
canaries_alive() {
  local canary
  for canary in /dev/canary /dev/shm/canary /sys/canary; do
    [ "$(cat "$canary" 2>/dev/null || true)" = canary ] || return 1
  done
  [ "$(listing)" = "$before" ]
}
# ran_mmdebstrap: whether a stand-in ran since the last call.
ran_mmdebstrap() { [ -e "$work/mmdebstrap.calls" ] && rm "$work/mmdebstrap.calls"; }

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
  root=$cache/$release-root

  # A run whose command is still running when SIGKILL ends the script.
  "$script" "$release" -- bash -c 'touch /root/started; sleep 600' >"$work/first.log" 2>&1 &
  first=$!
  for _ in $(seq 600); do [ -e "$root/root/started" ] && break; sleep 0.1; done
  [ -e "$root/root/started" ] || fail "$name: the first run's command never started: $(cat "$work/first.log")"
  root_id=$(stat -c %d:%i "$root" 2>/dev/null || echo none)
  [ -n "$(root_processes "$root_id")" ] || fail "$name: the first run's command is not seen in its root"
  # The run's mounts live in its own namespace, never in this one.
  [ -z "$(mounts_under "$work")" ] || fail "$name: the run mounted in the caller's namespace: $(mounts_under "$work")"
  kill -KILL "$first"
  wait "$first" 2>/dev/null || true
  for _ in $(seq 50); do [ -z "$(root_processes "$root_id")" ] && break; sleep 0.1; done
  [ -z "$(root_processes "$root_id")" ] || fail "$name: the killed run's command outlived it"
  [ -z "$(mounts_under "$work")" ] || fail "$name: left mounted after SIGKILL: $(mounts_under "$work")"

  # The next run clears the killed run's root and runs.
  status=0
  out=$("$script" "$release" -- cat /etc/debian_version 2>&1) || status=$?
  [ "$status" -eq 0 ] || fail "$name: the run after SIGKILL ended with $status: $out"
  grep -qx test <<<"$out" || fail "$name: the run after SIGKILL printed: $out"
  [ ! -e "$root" ] || fail "$name: the root was left in $root"
  [ -z "$(mounts_under "$work")" ] || fail "$name: left mounted: $(mounts_under "$work")"
  if ! canaries_alive; then
    fail "$name: /dev or /sys changed: now $(listing | wc -l) entries, $(echo "$before" | wc -l) before"
  fi
  # What follows would run on a damaged /dev.
  [ "$failed" -eq 0 ] || exit 1
done
archives=$cache/$release-archives

# What the root sees: each check is a name and a bash test, run in the root.
# fstype_of/options_of MOUNTPOINT read the root's own /proc/self/mountinfo.
checks=(
  "rootmount|[ -n \"\$(fstype_of /)\" ]"
  "null|echo x >/dev/null && [ -c /dev/null ]"
  "zero|[ -c /dev/zero ] && echo x >/dev/zero"
  "full|! echo x 2>/dev/null >/dev/full"
  "urandom|read -r -N 4 _ </dev/urandom && read -r -N 4 _ </dev/random"
  "pty|exec 3<>/dev/ptmx && pts=(/dev/pts/[0-9]*) && [ -c \"\${pts[0]}\" ] && [ -O \"\${pts[0]}\" ]"
  "shm|echo x >/dev/shm/probe && [ \"\$(fstype_of /dev/shm)\" = tmpfs ] && [ ! -e /dev/shm/canary ]"
  "fd|[ -e /dev/fd/0 ] && [ -e /dev/stdin ] && [ -e /dev/stdout ] && [ -e /dev/stderr ]"
  "proc|[ \"\$(</proc/1/comm)\" = bash ] && case \"\$(options_of /proc)\" in rw,*) ;; *) false ;; esac"
  "tmp|echo x >/tmp/probe && [ \"\$(fstype_of /tmp)\" = tmpfs ]"
  "sys|[ \"\$(fstype_of /sys)\" = sysfs ] && case \"\$(options_of /sys)\" in ro,*) ;; *) false ;; esac"
  "archives|[ \"\$(</var/cache/apt/archives/marker)\" = from-cache ] && echo from-root >/var/cache/apt/archives/back"
  "env|[ \"\$HOME:\$LANG:\$CI\" = /root:C.UTF-8:velmora-ci ] && [ -z \"\${VELMORA_NOT_PASSED+set}\" ]"
  "repository|[ \"\$PWD\" = /root/velmora ] && [ -f tools/debian-root.sh ]"
  "certs|[ \"\$(</usr/local/share/ca-certificates/velmora-test.crt)\" = local-cert ] &&
    [ \"\$(<\"\$NODE_EXTRA_CA_CERTS\")\" = node-cert ]"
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
echo from-cache >"$archives/marker"
mkdir "$work/node"
echo node-cert >"$work/node/extra.crt"
status=0
out=$(CI=velmora-ci VELMORA_NOT_PASSED=1 NODE_EXTRA_CA_CERTS=$work/node/extra.crt \
  "$script" "$release" -- bash -c "$probe" 2>&1) || status=$?
[ "$status" -eq 0 ] || fail "the probing run ended with $status: $out"
for check in "${checks[@]}"; do
  # Whole lines: the run's first line repeats the command, and so its echos.
  grep -qx "ok ${check%%|*}" <<<"$out" || fail "in the root, ${check%%|*} fails: $(grep -x "no ${check%%|*}" <<<"$out" || true)"
done
[ "$(cat "$archives/back" 2>/dev/null || true)" = from-root ] ||
  fail "what the root wrote to its apt archive folder did not reach the cache"
if ! canaries_alive; then
  # diff's files are in $work: /dev/fd may be what was lost.
  echo "$before" >"$work/before" && listing >"$work/after"
  fail "the root changed /dev or /sys: $(diff "$work/before" "$work/after" || true)"
fi
[ "$failed" -eq 0 ] || exit 1

# COMMAND's exit status is the script's, and what it downloaded is kept even
# when it fails.
for code in 0 1 42; do
  status=0
  out=$("$script" "$release" -- bash -c "touch /var/cache/apt/archives/from-$code; exit $code" 2>&1) ||
    status=$?
  [ "$status" -eq "$code" ] || fail "a command that exits with $code: the run ended with $status: $out"
  [ -e "$archives/from-$code" ] || fail "a command that exits with $code: its download was not kept"
done

# A root that cannot be removed at the end fails the run, whatever COMMAND's
# status: its command waits while a file in it is made immutable.
"$script" "$release" -- bash -c 'touch /root/stuck; until [ -e /root/go ]; do sleep 0.1; done' \
  >"$work/stuck.log" 2>&1 &
run=$!
for _ in $(seq 600); do [ -e "$root/root/stuck" ] && break; sleep 0.1; done
if chattr +i "$root/root/stuck"; then
  touch "$root/root/go"
  status=0
  wait "$run" || status=$?
  chattr -i "$root/root/stuck"
  [ "$status" -ne 0 ] || fail "a root that cannot be removed: the run passed: $(cat "$work/stuck.log")"
  grep -q "cannot remove .*/root/stuck" "$work/stuck.log" ||
    fail "a root that cannot be removed: it said: $(cat "$work/stuck.log")"
else
  echo "note: no immutable files here; a root that cannot be removed is not checked"
  touch "$root/root/go"
  wait "$run" || fail "the run whose root was to stay failed: $(cat "$work/stuck.log")"
fi

# VELMORA_KEEP_ROOT keeps the root to look at, with nothing mounted in it.
status=0
out=$(VELMORA_KEEP_ROOT=1 "$script" "$release" -- touch /root/kept 2>&1) || status=$?
[ "$status" -eq 0 ] || fail "VELMORA_KEEP_ROOT: the run ended with $status: $out"
[ -e "$root/root/kept" ] || fail "VELMORA_KEEP_ROOT: the root is gone"
[ -z "$(mounts_under "$work")" ] || fail "VELMORA_KEEP_ROOT: left mounted: $(mounts_under "$work")"

# A second run of a release while one runs: refused, the first's root as it was.
exec {lock}<"$archives"
flock -n "$lock"
status=0
out=$("$script" "$release" -- true 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "a second run at once: status $status: $out"
case "$out" in
  *"another run is using "*"/roots/$release-root"*) ;;
  *) fail "a second run at once: it said: $out" ;;
esac
[ -e "$root/root/kept" ] || fail "a second run at once: the first's root was cleared"
exec {lock}<&-
ran_mmdebstrap || true

# A RELEASE that is not a code or suite name stops the run with the usage
# line, before anything runs or is made: each case is the arguments.
cases=("--deb-src -- true" "--deb822 -- true" "--deb-src --deb822 -- true" "../../etc -- true"
  "Trixie -- true" "trixie13 -- true" "trixie/updates -- true")
for case in "${cases[@]}"; do
  read -r -a args <<<"$case"
  status=0
  out=$(VELMORA_DEPS_DIR=$work/usage "$script" "${args[@]}" 2>&1) || status=$?
  [ "$status" -eq 2 ] || fail "'$case': status $status: $out"
  case "$out" in *"usage: $script RELEASE"*) ;; *) fail "'$case': it said: $out" ;; esac
  ! ran_mmdebstrap || fail "'$case': mmdebstrap ran"
  [ ! -e "$work/usage" ] || fail "'$case': a cache was made"
done

# A cache folder, or the package cache in it, that another user owns or
# others can write to is refused, before anything runs or is written there.
# Each case: the folder under the cache's parent, and what is done to it.
cases=("roots|chown 65534" "roots|chmod 0777" "roots|chmod 0775"
  "roots/$release-archives|chown 65534" "roots/$release-archives|chmod 0757")
for case in "${cases[@]}"; do
  dir=$work/foreign/${case%%|*}
  read -r -a change <<<"${case#*|}"
  what="${case%%|*} after ${change[*]}"
  rm -rf "$work/foreign"
  mkdir -p "$work/foreign/roots/$release-archives"
  "${change[@]}" "$dir"
  status=0
  out=$(VELMORA_DEPS_DIR=$work/foreign "$script" "$release" -- touch /var/cache/apt/archives/written 2>&1) ||
    status=$?
  [ "$status" -eq 1 ] || fail "$what: status $status: $out"
  case "$out" in *"$dir is not this user's alone"*) ;; *) fail "$what: it said: $out" ;; esac
  ! ran_mmdebstrap || fail "$what: mmdebstrap ran"
  [ ! -e "$work/foreign/roots/$release-archives/written" ] || fail "$what: the cache was written"
done

# A cache on a file system without device nodes, where mmdebstrap would bind
# this machine's into the root, is refused before anything runs.
mkdir "$work/nodev"
mount -t tmpfs -o nodev tmpfs "$work/nodev"
status=0
out=$(VELMORA_DEPS_DIR=$work/nodev "$script" "$release" -- true 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "a nodev cache: status $status: $out"
case "$out" in *"$work/nodev/roots is on a file system without device nodes"*) ;;
  *) fail "a nodev cache: it said: $out" ;; esac
! ran_mmdebstrap || fail "a nodev cache: mmdebstrap ran"
umount "$work/nodev"

# A cache given by a relative path is found from the folder the run starts in.
status=0
out=$(cd "$work" && VELMORA_DEPS_DIR=relative "$script" "$release" -- true 2>&1) || status=$?
[ "$status" -eq 0 ] || fail "a relative VELMORA_DEPS_DIR: status $status: $out"
[ -d "$work/relative/roots/$release-archives" ] || fail "a relative VELMORA_DEPS_DIR: no cache in $work/relative"

# A failing mmdebstrap fails the run, and a line says so.
status=0
out=$(PATH=$work/failing:$PATH "$script" "$release" -- true 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "a failing mmdebstrap: status $status: $out"
case "$out" in *"no network here"*"$script: mmdebstrap could not make or run the Debian $release root"*) ;;
  *) fail "a failing mmdebstrap: it said: $out" ;; esac
[ ! -e "$root" ] || fail "a failing mmdebstrap: the root was left in $root"
[ -z "$(mounts_under "$work")" ] || fail "a failing mmdebstrap: left mounted: $(mounts_under "$work")"

# Without the tools that make a root, a line names them; nothing is made.
export VELMORA_DEPS_DIR=$work/nobase
for missing in mmdebstrap apt-get cmake "mmdebstrap apt-get"; do
  rm -rf "${work:?}/bin" "$VELMORA_DEPS_DIR"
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
  expected="$script: making a Debian root needs $missing, which this system lacks"
  [ "$status" -eq 1 ] || fail "without $missing: status $status: $out"
  case "$out" in *"$expected"*) ;; *) fail "without $missing, it said: $out" ;; esac
  [ ! -e "$VELMORA_DEPS_DIR" ] || fail "without $missing, a cache was begun"
done

exit "$failed"
