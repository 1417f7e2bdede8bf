#!/usr/bin/env bash
# debian-root.sh RELEASE [--deb822] [--deb-src] -- COMMAND...
# Runs COMMAND in this repository's copy inside a fresh minimal Debian root of
# RELEASE (bookworm, trixie, ...), as root, the way a new user would meet the
# project on a newly installed machine. The root's base is made once with
# debootstrap, from the Debian mirror that this machine's apt already uses,
# and kept under ~/.cache/velmora/roots; every run starts from a fresh copy of
# it, so nothing a run installs is seen by the next one. The base keeps
# debootstrap's one-line sources.list with no deb-src entry; --deb822 turns it
# into the deb822 debian.sources file of a newer installer, --deb-src adds the
# matching deb-src entries.
#
# Nothing is ever mounted in this machine's own mount namespace: debootstrap
# and the root's run each get mount and PID namespaces of their own (unshare),
# so their mounts and processes end with them, even when SIGKILL ends this
# script. systemd-nspawn --ephemeral would do the same, but it wants systemd's
# cgroups.
set -euo pipefail
shopt -s inherit_errexit
root_dir=$(cd "$(dirname "$0")/.." && pwd -P)
usage() { echo "usage: $0 RELEASE [--deb822] [--deb-src] -- COMMAND..." >&2; exit 2; }
[ $# -ge 1 ] || usage
release=$1
shift
# A release's name becomes part of paths: a suite or code name, never a path.
case "$release" in '' | .* | *[!a-z0-9.-]*) usage ;; esac
deb822=false
deb_src=false
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  case "$1" in
    --deb822) deb822=true ;;
    --deb-src) deb_src=true ;;
    *) usage ;;
  esac
  shift
done
[ "${1:-}" = -- ] || usage
shift
[ $# -gt 0 ] || usage
[ "$(id -u)" -eq 0 ] || { echo "$0: making and entering a root needs root" >&2; exit 1; }

# needs WHAT TOOL...: stops with a line naming the tools that are missing.
needs() {
  local what=$1 tool missing=()
  shift
  for tool in "$@"; do command -v "$tool" >/dev/null || missing+=("$tool"); done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "$0: $what needs ${missing[*]}, which this system lacks (on Debian: ./tools/deps.sh roots)" >&2
  exit 1
}
needs "entering a root" unshare setpriv findmnt mount mknod chroot flock tar

home=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
cache=${VELMORA_DEPS_DIR:-${XDG_CACHE_HOME:-$home/.cache}/velmora}/roots
mkdir -p "$cache"
# findmnt prints resolved paths: a symlink anywhere in HOME or the cache's
# variables must not hide a mount from the comparison below.
cache=$(realpath -e "$cache")
base=$cache/$release-base
root=$cache/$release-root
archives=$cache/$release-archives

# One run per root at a time: a second would clear the first's root under it.
# The cache may belong to the user whose HOME this is: the lock file is made
# only where nothing is (set -C), never followed through a symlink, and opened
# for reading only, so that nothing it leads to is written.
lockfile=$cache/$release.lock
[ -e "$lockfile" ] || [ -L "$lockfile" ] || (set -C && : >"$lockfile") 2>/dev/null || true
if [ -L "$lockfile" ] || [ ! -f "$lockfile" ]; then
  echo "$0: $lockfile is not a plain file; refusing to open it" >&2
  exit 1
fi
exec {lock}<"$lockfile"
flock -n "$lock" || { echo "$0: another run is using $root" >&2; exit 1; }

# mounted_below DIR: whether anything is mounted at or below DIR (resolved),
# as this mount namespace sees it. findmnt -r writes unsafe characters as \xHH.
# A findmnt that fails counts as "mounted": the caller runs this in an
# if, where set -e does not stop it, and an empty list would let rm through.
mounted_below() {
  local targets target
  if ! targets=$(findmnt -rn -o TARGET) || [ -z "$targets" ]; then
    echo "$0: findmnt cannot list the mounts, so $1 counts as mounted" >&2
    return 0
  fi
  while IFS= read -r target; do
    target=$(printf '%b' "$target")
    case "$target" in "$1" | "$1"/*) return 0 ;; esac
  done <<<"$targets"
  return 1
}
# remove DIR: removes what a run left at DIR. No mount of this script's
# outlives its namespace, so one found here is someone else's: it stays, and
# so does DIR. rm keeps to DIR's file system besides (it cannot tell a bind
# mount of the same file system, which is why the check comes first).
remove() {
  [ -e "$1" ] || [ -L "$1" ] || return 0
  if mounted_below "$1"; then
    echo "$0: something is mounted under $1; leaving it" >&2
    return 1
  fi
  rm -rf --one-file-system "$1"
}
# contained COMMAND...: runs COMMAND in mount and PID namespaces of its own:
# each mount it makes and each process it starts ends with it, and it ends
# with this script, however this script ends (the parent-death signal).
# The signal is set in the child after the fork: a script that died before
# that would leave it an orphan, so the child checks that its parent is still
# this shell before it goes on.
contained() {
  # shellcheck disable=SC2016
  setpriv --pdeathsig KILL -- /bin/sh -c '[ "$PPID" = "$1" ] || exit 1; shift
    exec unshare --mount --propagation private --pid --fork --kill-child --mount-proc -- "$@"' \
    sh "$BASHPID" "$@"
}

if [ ! -f "$base/.velmora-base" ]; then
  needs "making the Debian $release base" apt-get debootstrap
  # Debian's own mirror as apt here knows it, whatever the layout of its sources.
  # shellcheck disable=SC2016
  sites=$(apt-get indextargets --format '$(SITE)' 'Created-By: Packages' 'Origin: Debian' \
    'Label: Debian') || { echo "$0: apt-get cannot list this machine's package indexes" >&2; exit 1; }
  mirror=${sites%%$'\n'*}
  mirror=${mirror:-http://deb.debian.org/debian}
  echo "Making a minimal Debian $release root from $mirror (once, in $base)"
  remove "$base"
  # Made anew where nothing is (set -C): never written through a symlink.
  log=$cache/$release-debootstrap.log
  rm -f "$log"
  set -C
  contained debootstrap --variant=minbase "$release" "$base" "$mirror" >"$log" 2>&1 || {
    tail -n 20 "$log" >&2
    echo "$0: debootstrap could not make the Debian $release base (log: $log)" >&2
    exit 1
  }
  set +C
  touch "$base/.velmora-base"
fi

# A run's start always clears the last run's root; at its end,
# VELMORA_KEEP_ROOT=1 leaves the root in place to look at.
leave_root() {
  if [ -n "${VELMORA_KEEP_ROOT:-}" ]; then
    echo "The root stays in $root (VELMORA_KEEP_ROOT); the next run clears it." >&2
  else
    remove "$root" || { echo "$0: cannot clear $root" >&2; return 1; }
  fi
}
remove "$root" || { echo "$0: cannot clear $root" >&2; exit 1; }
trap leave_root EXIT
cp -a "$base" "$root"

if $deb822; then
  # shellcheck disable=SC2016
  awk '$1 == "deb" { printf "Types: deb\nURIs: %s\nSuites: %s\nComponents:", $2, $3;
         for (i = 4; i <= NF; i++) printf " %s", $i; printf "\n\n" }' \
    "$root/etc/apt/sources.list" >"$root/etc/apt/sources.list.d/debian.sources"
  rm "$root/etc/apt/sources.list"
fi
if $deb_src; then
  for list in "$root"/etc/apt/sources.list "$root"/etc/apt/sources.list.d/*.sources; do
    [ -f "$list" ] || continue
    case "$list" in
      *.sources) sed -i 's/^Types: deb$/Types: deb deb-src/' "$list" ;;
      *) sed -i 's/^deb \(.*\)$/deb \1\ndeb-src \1/' "$list" ;;
    esac
  done
fi

# A network whose HTTPS goes through its own authority: carry that trust in,
# for when the root installs ca-certificates.
if compgen -G '/usr/local/share/ca-certificates/*' >/dev/null; then
  mkdir -p "$root/usr/local/share/ca-certificates"
  cp -a /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/"
fi
if [ -n "${NODE_EXTRA_CA_CERTS:-}" ] && [ -f "$NODE_EXTRA_CA_CERTS" ]; then
  NODE_EXTRA_CA_CERTS=$(realpath -e "$NODE_EXTRA_CA_CERTS")
  # Written from inside the root, where an absolute symlink on its way (the
  # base has /var/run -> /run) leads into the root, not to this machine's.
  if [ "$NODE_EXTRA_CA_CERTS" != /etc/ssl/certs/ca-certificates.crt ]; then
    # shellcheck disable=SC2016,SC2094
    chroot "$root" /bin/sh -c 'mkdir -p "${1%/*}" && cat >"$1"' sh "$NODE_EXTRA_CA_CERTS" \
      <"$NODE_EXTRA_CA_CERTS"
  fi
fi
if [ -e /etc/resolv.conf ]; then cp -L --remove-destination /etc/resolv.conf "$root/etc/resolv.conf"; fi

# Downloaded packages are kept between runs, as apt keeps them on a machine:
# each run still installs everything, but fetches only what is new. apt
# checks every file against the release's signed index before it uses it.
mkdir -p "$archives" "$root/var/cache/apt/archives"

# The repository as a clone has it: everything but the build folders and a
# release's dist/.
mkdir -p "$root/root/velmora"
tar -C "$root_dir" --exclude='./build*' --exclude=./dist -cf - . | tar -C "$root/root/velmora" -xf -

# A new user's environment, not this one's; the network's settings pass.
env=(HOME=/root USER=root LOGNAME=root LANG=C.UTF-8 TERM="${TERM:-dumb}"
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
# DISPLAY, for run.sh: X's abstract socket is reachable from inside the root.
for name in CI DISPLAY http_proxy https_proxy no_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY \
  NODE_EXTRA_CA_CERTS; do
  [ -z "${!name:-}" ] || env+=("$name=${!name}")
done
echo "=== Debian $release root ($(cat "$root/etc/debian_version")): $*"
# The root's mounts, in the run's own namespace. A /dev of its own, as
# mmdebstrap and systemd-nspawn make one: a tmpfs with new nodes of the few
# devices a new machine's programs use, a pts and a /dev/shm of its own, so
# that nothing the root does to its /dev reaches this machine's. (No /dev/dri:
# the suite's compositor renders with pixman, its browsers without a GPU.) A
# new sysfs read-only, without the machine's mounts below /sys; a /proc of the
# run's processes only; a /tmp of its own. The shell stays the namespace's
# first process, so that every process the command leaves behind ends with it.
# shellcheck disable=SC2016
inside='set -euo pipefail
root=$1 archives=$2
shift 2
# The root a mount point: bubblewrap (WebKit'"'"'s sandbox) makes / a slave mount.
mount --bind "$root" "$root"
mount -t proc proc "$root/proc"
mount -t sysfs -o ro,nosuid,nodev,noexec sysfs "$root/sys"
mount -t tmpfs -o mode=755,nosuid tmpfs "$root/dev"
# Numbers from the kernel'"'"'s devices.txt, the same on every Linux machine.
for node in null:1:3 zero:1:5 full:1:7 random:1:8 urandom:1:9 tty:5:0; do
  IFS=: read -r name major minor <<<"$node"
  mknod -m 666 "$root/dev/$name" c "$major" "$minor"
done
mkdir "$root/dev/pts" "$root/dev/shm"
mount -t devpts -o newinstance,ptmxmode=0666,mode=620,gid=5,nosuid,noexec devpts "$root/dev/pts"
ln -s pts/ptmx "$root/dev/ptmx"
mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/dev/shm"
ln -s /proc/self/fd "$root/dev/fd"
ln -s /proc/self/fd/0 "$root/dev/stdin"
ln -s /proc/self/fd/1 "$root/dev/stdout"
ln -s /proc/self/fd/2 "$root/dev/stderr"
mount -t tmpfs tmpfs "$root/tmp"
mount --bind "$archives" "$root/var/cache/apt/archives"
status=0
chroot "$root" "$@" || status=$?
exit "$status"'
status=0
contained bash -c "$inside" bash "$root" "$archives" /usr/bin/env -i "${env[@]}" \
  /bin/bash -c 'cd /root/velmora && "$@"' bash "$@" || status=$?
trap - EXIT
leave_root
exit "$status"
