#!/usr/bin/env bash
# debian-root.sh RELEASE [--deb822] [--deb-src] -- COMMAND...
# Runs COMMAND, as root, in a copy of this repository inside a minimal Debian
# root of RELEASE (a code or suite name) that mmdebstrap makes anew each run
# (docs/testing.md); VELMORA_KEEP_ROOT=1 keeps it until the next. Its sources
# are a one-line sources.list, a deb822 file with --deb822, with deb-src
# entries with --deb-src. Every mount and process of a run ends with it, even
# under SIGKILL: mmdebstrap and COMMAND each run in mount and PID namespaces.
set -euo pipefail
shopt -s inherit_errexit
# The cache's folders are refused when others can write to them: ours are not.
umask 022
root_dir=$(cd "$(dirname "$0")/.." && pwd -P)
usage() { echo "usage: $0 RELEASE [--deb822] [--deb-src] -- COMMAND..." >&2; exit 2; }
[ $# -ge 1 ] || usage
release=$1
shift
# A code or suite name (trixie, stable): an option or a path here is a mistake.
[[ $release =~ ^[a-z]+$ ]] || usage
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
missing=()
for tool in mmdebstrap apt-get unshare setpriv cmake; do command -v "$tool" >/dev/null || missing+=("$tool"); done
if [ ${#missing[@]} -gt 0 ]; then
  echo "$0: making a Debian root needs ${missing[*]}, which this system lacks" \
    "(on Debian: ./tools/deps.sh roots)" >&2
  exit 1
fi

deps=$(cmake -P "$root_dir/cmake/toolchains/deps-dir.cmake")
# Absolute: mmdebstrap runs in it, and its hooks reach the cache from there.
cache=$(realpath -m "$deps/roots")
archives=$cache/$release-archives
root=$cache/$release-root
# The package cache goes into a root that runs as root, and back: a folder
# another user owns or can write to could slip anything in.
for dir in "$cache" "$archives"; do
  mkdir -p "$dir"
  if [ -z "$(find "$dir" -maxdepth 0 -type d -user "$(id -u)" ! -perm /022)" ]; then
    echo "$0: $dir is not this user's alone (another user owns it or others can write to it); refusing it" >&2
    exit 1
  fi
done
# On a nodev file system mmdebstrap binds in this machine's device nodes, for
# the root to change.
if findmnt -n -o OPTIONS -T "$cache" | tr , '\n' | grep -qx nodev; then
  echo "$0: $cache is on a file system without device nodes (nodev); refusing it" >&2
  exit 1
fi
# One run per release at a time: a second would clear the first's root.
exec {lock}<"$archives"
flock -n "$lock" || { echo "$0: another run is using $root" >&2; exit 1; }

# Debian's own mirror as apt here knows it, whatever the layout of its sources.
# shellcheck disable=SC2016
sites=$(apt-get indextargets --format '$(SITE)' 'Created-By: Packages' 'Origin: Debian' \
  'Label: Debian') || { echo "$0: apt-get cannot list this machine's package indexes" >&2; exit 1; }
mirror=${sites%%$'\n'*}
mirror=${mirror:-http://deb.debian.org/debian}

# A root a SIGKILL left is cleared; this one's goes at its end (a root that
# cannot be removed fails the run).
rm -rf --one-file-system "$root"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"; [ -n "${VELMORA_KEEP_ROOT:-}" ] || rm -rf --one-file-system "$root"' EXIT
if $deb822; then
  types=deb
  ! $deb_src || types="deb deb-src"
  printf 'Types: %s\nURIs: %s\nSuites: %s\nComponents: main\n' "$types" "$mirror" "$release" \
    >"$scratch/debian.sources"
  sources=("$scratch/debian.sources")
else
  sources=("deb $mirror $release main")
  ! $deb_src || sources+=("deb-src $mirror $release main")
fi

# The customize hook, the first process of its own mount and PID namespaces, so
# that its mounts and COMMAND's leftovers end with it. mmdebstrap gives the
# root a read-only /proc, ptys owned by user 5 and this machine's /dev/shm; the
# browsers' sandboxes want a writable /proc, ptys, a /dev/shm and /tmp of the
# root's own, and / a mount point (bubblewrap). The hook keeps COMMAND's status
# and succeeds, so that mmdebstrap keeps the downloads whatever the result.
inside=$(cat <<'EOF'
set -euo pipefail
root=$1
mount --rbind "$root" "$root"
mount -t proc proc "$root/proc"
mount -t devpts -o newinstance,ptmxmode=0666,mode=620,gid=5,nosuid,noexec devpts "$root/dev/pts"
mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/dev/shm"
mount -t tmpfs tmpfs "$root/tmp"
# The repository as a clone has it: everything but the build folders and a
# release's dist/.
mkdir "$root/root/velmora"
tar -C "$VELMORA_REPO" --exclude='./build*' --exclude=./dist -cf - . | tar -C "$root/root/velmora" -xf -
# A network whose HTTPS goes through its own authority: that trust carried in.
if compgen -G '/usr/local/share/ca-certificates/*' >/dev/null; then
  mkdir -p "$root/usr/local/share/ca-certificates"
  cp -a /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/"
fi
if [ -f "${NODE_EXTRA_CA_CERTS:-}" ]; then
  NODE_EXTRA_CA_CERTS=$(realpath -e "$NODE_EXTRA_CA_CERTS")
  # Written from inside, where an absolute symlink on the way (/var/run)
  # leads into the root, not to this machine's.
  if [ "$NODE_EXTRA_CA_CERTS" != /etc/ssl/certs/ca-certificates.crt ]; then
    chroot "$root" /bin/sh -c 'mkdir -p "${1%/*}" && cat >"$1"' sh "$NODE_EXTRA_CA_CERTS" \
      <"$NODE_EXTRA_CA_CERTS"
  fi
fi
# A new user's environment; the network's settings pass, and DISPLAY (X's
# abstract socket reaches into the root).
env=(HOME=/root USER=root LOGNAME=root LANG=C.UTF-8 TERM="${TERM:-dumb}"
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
for name in CI DISPLAY http_proxy https_proxy no_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY \
  NODE_EXTRA_CA_CERTS; do
  [ -z "${!name:-}" ] || env+=("$name=${!name}")
done
echo "=== Debian $(cat "$root/etc/debian_version") root: $VELMORA_COMMAND"
status=0
chroot "$root" /usr/bin/env -i "${env[@]}" /bin/bash -c "cd /root/velmora && $VELMORA_COMMAND" ||
  status=$?
echo "$status" >"$VELMORA_STATUS"
EOF
)
# The hook reads these; COMMAND, in its new environment, does not see them.
export VELMORA_INSIDE=$inside VELMORA_REPO=$root_dir VELMORA_STATUS=$scratch/status
VELMORA_COMMAND=$(printf '%q ' "$@")
export VELMORA_COMMAND
# The sync hooks' paths outside the root are relative to mmdebstrap's folder.
cd "$cache"
# The parent-death signal ends mmdebstrap's namespaces with this script; set
# after the fork, so the child checks that its parent is still this shell.
# shellcheck disable=SC2016
setpriv --pdeathsig KILL -- /bin/sh -c '[ "$PPID" = "$1" ] || exit 1; shift; exec "$@"' sh "$BASHPID" \
  unshare --mount --propagation private --pid --fork --kill-child --mount-proc -- \
  mmdebstrap --mode=root --variant=minbase --format=directory --skip=essential/unlink \
  --setup-hook='mkdir -p "$1/var/cache/apt/archives"' \
  --setup-hook="sync-in $release-archives /var/cache/apt/archives" \
  --customize-hook='exec unshare --mount --propagation private --pid --fork --kill-child \
    -- bash -c "$VELMORA_INSIDE" bash "$1"' \
  --customize-hook="sync-out /var/cache/apt/archives $release-archives" \
  "$release" "$root" "${sources[@]}" ||
  { echo "$0: mmdebstrap could not make or run the Debian $release root" >&2; exit 1; }
status=$(cat "$scratch/status")
[ -z "${VELMORA_KEEP_ROOT:-}" ] || echo "The root stays in $root (VELMORA_KEEP_ROOT); the next run clears it." >&2
exit "$status"
