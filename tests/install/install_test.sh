#!/usr/bin/env bash
# install_test.sh BUILD_DIR [EMULATOR...]: installs the build into a temporary
# DESTDIR and checks what a user's system would get, each file with the
# validator its readers use; then builds the Debian package and has lintian
# check it. Any error or warning from any of them fails the test.
set -euo pipefail
build=$1
shift
emulator=("$@")  # runs the installed program of a cross build
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
id=org.velmora.velmora

DESTDIR="$stage/root" cmake --install "$build" --prefix /usr >/dev/null
root="$stage/root/usr"
[ -x "$root/bin/velmora" ] || fail "no bin/velmora"

desktop="$root/share/applications/$id.desktop"
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate says: $out"
grep -qx "Icon=$id" "$desktop" || fail "the desktop entry names another icon"

metainfo="$root/share/metainfo/$id.metainfo.xml"
# The project has no home page yet, which AppStream 1.0 warns of; that one
# warning is let through, and any other issue, pedantic ones too, fails.
# only_no_home_page OUTPUT: whether appstreamcli's failing OUTPUT says nothing
# else.
only_no_home_page() {
  ! grep -vxE "[[:space:]]*W: $id:~: url-homepage-missing|.*Validation failed: warnings: 1|$id\.metainfo\.xml|" \
    <<<"$1" >/dev/null
}
out=$(appstreamcli validate --no-net --strict --pedantic "$metainfo" 2>&1) || only_no_home_page "$out" ||
  fail "appstreamcli: $out"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "the metainfo does not launch the desktop entry"

for size in 48 128 256; do
  icon=$(file "$root/share/icons/hicolor/${size}x${size}/apps/$id.png")
  [[ $icon == *"PNG image data, $size x $size"* ]] || fail "no $size x $size icon: $icon"
done

page="$root/share/man/man1/velmora.1.gz"
[ -f "$page" ] || fail "no manual page"
out=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man: $out"
[ -z "$out" ] || fail "man --warnings says: $out"
MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "EXIT STATUS" || fail "the manual page lacks EXIT STATUS"

doc="$root/share/doc/velmora"
head -1 "$doc/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
  fail "the copyright file is not machine-readable"
gzip -dc "$doc/changelog.gz" | head -1 | grep -q '^velmora (' || fail "no changelog"

# The installed program starts: with a video driver that does not exist it
# gets as far as SDL's start-up and says so.
set +e
out=$(SDL_VIDEODRIVER=bogus "${emulator[@]}" "$root/bin/velmora")
status=$?
set -e
[ "$status" -eq 1 ] || fail "installed program exited with $status"
[ "$out" = "Error in CSDL::Init : bogus not available" ] || fail "installed program said: $out"

(cd "$stage" && cpack -G DEB --config "$build/CPackConfig.cmake" >/dev/null)
deb=$(ls "$stage"/velmora_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
[[ $depends == *libsdl2-2.0-0* ]] || fail "the package does not declare SDL2"
# The fields debian/control holds are the package's, as dpkg's own parser reads both.
differ=$(dpkg-deb -f "$deb" | perl -MDpkg::Control -MDpkg::Control::Info -e '
  my $deb = Dpkg::Control->new(type => CTRL_PKG_DEB);
  $deb->parse(\*STDIN, "the package");
  my $info = Dpkg::Control::Info->new($ARGV[0]);
  for my $field (qw(Package Maintainer Section Priority Description)) {
    my $want = $info->get_pkg_by_idx(1)->{$field} // $info->get_source->{$field};
    print "$field " if $deb->{$field} ne $want;
  }' "$(dirname "$0")/../../debian/control")
[ -z "$differ" ] || fail "the package's ${differ% } differ from debian/control's"
contents=$(dpkg-deb -c "$deb")
[[ $contents == *" ./usr/bin/velmora"* ]] || fail "the package lacks the program"
# lintian's default level: errors and warnings, each a tag on its own line.
status=0
tags=$(lintian --fail-on error,warning "$deb" 2>/dev/null) || status=$?
# lintian 2.122 (Debian 13) runs appstreamcli over the package's tree and
# reports any issue as one tag of its own: that tag passes only when the
# missing home page is all the validator finds there.
if [ "$tags" = 'W: velmora: appstream-metadata-validation-failed Problems reported by "appstreamcli validate-tree".' ]; then
  out=$(appstreamcli validate-tree --no-net "$stage/root" 2>&1) || only_no_home_page "$out" ||
    fail "lintian's appstreamcli validate-tree: $out"
  status=0
  tags=""
fi
[ "$status" -eq 0 ] && [ -z "$tags" ] || fail "lintian (status $status) says: $tags"
