#!/usr/bin/env bash
# Installs what is missing, then makes two releases of the checked-out commit
# (tools/release.sh) the way two different builders would, and fails unless
# their SHA256SUMS are the same. The two builds differ in:
#   - the clone: each is a fresh clone, checked out at its own time, in
#     folders whose paths differ in length;
#   - the umask (0022, 0002), the time zone (UTC, Asia/Tokyo, 9 hours ahead)
#     and the locale (C.UTF-8, C);
#   - the clock: the second starts at least a minute after the first.
# Where they differ, it names the files that differ and shows the start of
# diffoscope's report on the first of them. Both builds use the SDL2 for
# Windows and for the browser that tools/target-libs.sh built once.
# Work folder: build/reproducible (VELMORA_KEEP=1 keeps it after a pass).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/deps.sh" reproducible

commit=$(git -C "$root" rev-parse HEAD)
work=$root/build/reproducible
rm -rf "$work"
first=$work/1
second=$work/the-second-builder/keeps/its/work/deeper/velmora

# release CLONE UMASK TZ LOCALE: a fresh clone of the commit, and its release.
release() {
  echo "=== reproducible: release of $commit in $1 (umask $2, TZ=$3, LC_ALL=$4)"
  git -c advice.detachedHead=false clone -q --no-local "$root" "$1"
  git -C "$1" checkout -q --detach "$commit"
  (umask "$2" && TZ=$3 LC_ALL=$4 LANG=$4 "$1/tools/release.sh" >"$1.log" 2>&1) || {
    tail -n 30 "$1.log" >&2
    echo "FAIL: the release in $1 did not finish (whole log: $1.log)" >&2
    exit 1
  }
}
start=$(date +%s)
release "$first" 0022 UTC C.UTF-8
wait_for=$((start + 60 - $(date +%s)))
[ "$wait_for" -le 0 ] || sleep "$wait_for"
release "$second" 0002 Asia/Tokyo C

a=$first/dist/SHA256SUMS
b=$second/dist/SHA256SUMS
if cmp -s "$a" "$b"; then
  echo "The two releases are the same, byte for byte:"
  cat "$a"
  [ -n "${VELMORA_KEEP:-}" ] || rm -rf "$work"
  exit 0
fi
echo "FAIL: two releases of $commit differ. The files that differ:" >&2
# Lines in one list and not in the other, by file name.
differing=$({ diff <(sort -k2 "$a") <(sort -k2 "$b") || true; } | sed -n 's/^[<>] [0-9a-f]*  //p' |
  sort -u)
echo "$differing" | sed 's/^/  /' >&2
name=$(echo "$differing" | head -n 1)
if [ -f "$first/dist/$name" ] && [ -f "$second/dist/$name" ]; then
  echo "diffoscope $name (first 60 lines):" >&2
  diffoscope --text - "$first/dist/$name" "$second/dist/$name" 2>&1 | head -n 60 >&2 || true
fi
echo "Both releases are kept in $work." >&2
exit 1
