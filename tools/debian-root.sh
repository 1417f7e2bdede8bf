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
set -euo pipefail
root_dir=$(cd "$(dirname "$0")/.." && pwd)
usage() { echo "usage: $0 RELEASE [--deb822] [--deb-src] -- COMMAND..." >&2; exit 2; }
[ $# -ge 1 ] || usage
release=$1
shift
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

home=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
cache=${VELMORA_DEPS_DIR:-${XDG_CACHE_HOME:-$home/.cache}/velmora}/roots
base=$cache/$release-base
root=$cache/$release-root
mkdir -p "$cache"

# Debian's own mirror as apt here knows it, whatever the layout of its sources.
mirror=$(apt-get indextargets --format '$(SITE)' 'Created-By: Packages' 'Origin: Debian' \
  'Label: Debian' 2>/dev/null | head -n 1)
mirror=${mirror:-http://deb.debian.org/debian}

if [ ! -f "$base/.velmora-base" ]; then
  command -v debootstrap >/dev/null || {
    echo "$0: needs Debian's debootstrap: apt-get install debootstrap" >&2
    exit 1
  }
  echo "Making a minimal Debian $release root from $mirror (once, in $base)"
  rm -rf "$base"
  debootstrap --variant=minbase "$release" "$base" "$mirror" >"$cache/$release-debootstrap.log" 2>&1 || {
    tail -n 20 "$cache/$release-debootstrap.log" >&2
    exit 1
  }
  touch "$base/.velmora-base"
fi

# Anything still mounted below the root keeps it from being removed: a bind
# mount of /dev would take the machine's devices with it.
mounted_below() { findmnt -rn -o TARGET | grep -q "^$root\(/\|$\)"; }
# leave_root [keep]: with keep, as at the end of a run, VELMORA_KEEP_ROOT=1
# leaves the root in place to look at; a run's start always clears it.
leave_root() {
  local pid
  for pid in /proc/[0-9]*; do
    [ "$(readlink "$pid/root" 2>/dev/null)" = "$root" ] && kill -9 "${pid#/proc/}" 2>/dev/null
  done
  sleep 1
  { findmnt -rn -o TARGET | grep "^$root/" || true; } | sort -r | while read -r target; do
    umount -l "$target" 2>/dev/null || true
  done
  if mounted_below; then
    echo "$0: something is still mounted under $root; leaving it" >&2
  elif [ "${1:-}" != keep ] || [ -z "${VELMORA_KEEP_ROOT:-}" ]; then
    rm -rf "$root"
  fi
}
if [ -d "$root" ]; then
  leave_root
  [ ! -d "$root" ] || { echo "$0: cannot clear $root" >&2; exit 1; }
fi
trap 'leave_root keep' EXIT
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
extra_ca=${NODE_EXTRA_CA_CERTS:-}
if [ -n "$extra_ca" ] && [ -f "$extra_ca" ] && [ "$extra_ca" != /etc/ssl/certs/ca-certificates.crt ]; then
  mkdir -p "$root$(dirname "$extra_ca")"
  cp "$extra_ca" "$root$extra_ca"
fi
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true

mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"
mount --make-rslave "$root/sys"
mount --rbind /dev "$root/dev"
mount --make-rslave "$root/dev"
mount -t tmpfs tmpfs "$root/tmp"
# Downloaded packages are kept between runs, as apt keeps them on a machine:
# each run still installs everything, but fetches only what is new. apt
# checks every file against the release's signed index before it uses it.
mkdir -p "$cache/$release-archives" "$root/var/cache/apt/archives"
mount --bind "$cache/$release-archives" "$root/var/cache/apt/archives"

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
status=0
chroot "$root" /usr/bin/env -i "${env[@]}" /bin/bash -c 'cd /root/velmora && "$@"' bash "$@" ||
  status=$?
exit "$status"
