#!/usr/bin/env bash
# install_test.sh BUILD_DIR [EMULATOR...]: installs the build into a temporary DESTDIR and
# checks what a user's system would get; then builds the Debian package and
# checks that it declares SDL2.
set -euo pipefail
build=$1
shift
emulator=("$@")  # runs the installed program of a cross build
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$stage/root" cmake --install "$build" --prefix /usr >/dev/null
root="$stage/root/usr"
[ -x "$root/bin/velmora" ] || fail "no bin/velmora"
desktop-file-validate "$root/share/applications/velmora.desktop" ||
  fail "the desktop entry does not validate"
grep -qx 'Categories=Education;Science;' "$root/share/applications/velmora.desktop" ||
  fail "the desktop entry's categories"
icon=$(file "$root/share/icons/hicolor/256x256/apps/velmora.png")
[[ $icon == *"PNG image data, 256 x 256"* ]] || fail "no 256 x 256 PNG icon"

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
contents=$(dpkg-deb -c "$deb")
[[ $contents == *" ./usr/bin/velmora"* ]] || fail "the package lacks the program"
