#!/usr/bin/env bash
# Installs what is missing and makes a release of the checked-out commit in
# dist/ (or in the folder VELMORA_DIST names):
#   velmora-VERSION.tar.gz            the source, as git archive gives it
#   velmora_VERSION_ARCH.deb          the Debian package for amd64, arm64,
#                                     armhf and i386
#   velmora-VERSION-win64.zip, .exe   Windows: the folder, and the installer
#   velmora-VERSION-web.zip           the page, for any static web host
#   velmora-VERSION.buildinfo         the Debian release and the versions of
#                                     the packages that made them
#   SHA256SUMS                        the checksums of all of them
# It builds the commit, not the work tree, and refuses to start while the work
# tree has changes a release would leave out.
#
# The same commit gives the same bytes: every time stored in an artifact is
# SOURCE_DATE_EPOCH, the commit's time unless the caller sets it, and the
# builds run under a fixed umask, time zone and locale, so that neither the
# checkout, the clock nor the builder's settings reach the files. The
# reproducible pass of tools/test.sh checks it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${VELMORA_DIST:-$root/dist}
jobs=$(nproc)

refuse_changes() {
  local changes
  changes=$(git -C "$root" status --porcelain --untracked-files=all)
  if [ -n "$changes" ]; then
    echo "$0: the work tree has changes that a release of the commit would leave out;" \
      "commit or remove them first:" >&2
    echo "$changes" >&2
    exit 1
  fi
}
# Refused before anything is installed, where git is there to tell.
if command -v git >/dev/null; then refuse_changes; fi
"$root/tools/deps.sh" release
refuse_changes

commit=$(git -C "$root" rev-parse HEAD)
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct "$commit")}
# Files the builds make get their modes from the umask (the ar members of a
# Debian package keep them), and a list is sorted by the locale's rules.
umask 022
export LC_ALL=C.UTF-8
version=$(sed -n 's/^project(velmora VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || { echo "$0: no version in CMakeLists.txt" >&2; exit 1; }

work=$root/build/dist
rm -rf "$work" "$out"
mkdir -p "$work/src" "$out"
echo "Velmora $version from $commit, SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH"
git -C "$root" -c tar.umask=022 archive --format=tar --prefix="velmora-$version/" "$commit" |
  gzip -9n >"$out/velmora-$version.tar.gz"
tar -C "$work/src" --strip-components=1 -xzf "$out/velmora-$version.tar.gz"
src=$work/src

# build NAME [cmake options...]: the program alone in Release (the preset
# "release"), in build/dist/NAME; prints the folder.
build() {
  local dir=$work/$1
  shift
  echo "=== $(basename "$dir")" >&2
  (cd "$src" && cmake --preset release -B "$dir" "$@" >/dev/null)
  cmake --build "$dir" -j"$jobs" >/dev/null
  echo "$dir"
}
toolchain() { echo "-DCMAKE_TOOLCHAIN_FILE=$src/cmake/toolchains/$1.cmake"; }

dir=$(build amd64)
(cd "$dir" && cpack -G DEB >/dev/null && cp velmora_*.deb "$out/")
for triplet in aarch64-linux-gnu arm-linux-gnueabihf i686-linux-gnu; do
  dir=$(build "$triplet" "$(toolchain "$triplet")")
  (cd "$dir" && cpack -G DEB >/dev/null && cp velmora_*.deb "$out/")
done

dir=$(build windows "$(toolchain x86_64-w64-mingw32)")
(cd "$dir" && cpack -G ZIP >/dev/null && cpack -G NSIS >/dev/null &&
  cp velmora-*-win64.zip velmora-*-win64.exe "$out/")

# The page's files in a folder of their own.
dir=$(build web "$(toolchain wasm32-emscripten)")
page=velmora-$version-web
mkdir "$work/$page"
cp -r "$dir/site/." "$work/$page/"
(cd "$work" && find "$page" -type f | sort >"$work/page-files" &&
  cmake -E tar cf "$out/$page.zip" --format=zip --files-from="$work/page-files")

# A zip entry keeps its file's access and change times beside the epoch, and
# its time of day in the builder's time zone: Debian's own normaliser sets
# them all, in UTC, and the modes as well.
strip-nondeterminism --timestamp "$SOURCE_DATE_EPOCH" "$out"/*.zip >/dev/null

# Another Debian release has other compilers and gives other bytes: the
# release says which one, and which packages, a rebuild needs.
{
  echo "Source: velmora $version, commit $commit"
  echo "Source-Date-Epoch: $SOURCE_DATE_EPOCH"
  echo "Debian: $(cat /etc/debian_version)"
  echo "Packages:"
  # The compilers by their versioned names too, which carry the real version.
  major=$(gcc -dumpversion | cut -d. -f1)
  { dpkg-query -W -f='  ${Package}:${Architecture} ${Version}\n' gcc g++ "g++-$major" binutils cmake \
    dpkg-dev g++-aarch64-linux-gnu g++-arm-linux-gnueabihf g++-i686-linux-gnu \
    "g++-$major-aarch64-linux-gnu" "g++-$major-arm-linux-gnueabihf" "g++-$major-i686-linux-gnu" \
    g++-mingw-w64-x86-64-posix \
    binutils-mingw-w64-x86-64 nsis emscripten libsdl2-dev strip-nondeterminism git gzip \
    2>/dev/null || true; } | sort
} >"$out/velmora-$version.buildinfo"

(cd "$out" && sha256sum -- * >"$work/SHA256SUMS" && mv "$work/SHA256SUMS" SHA256SUMS)
echo "=== $out"
cat "$out/SHA256SUMS"
