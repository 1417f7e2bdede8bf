#!/usr/bin/env bash
# installer_test.sh BUILD_DIR EMULATOR...: makes the 64-bit NSIS installer of
# the Windows build in BUILD_DIR, runs it silently under Wine (the emulator
# command), checks the installed files, Start menu entry and uninstall entry,
# runs the installed program to its dummy-driver line, uninstalls it silently
# and checks that nothing is left.
set -euo pipefail
build=$1
shift
wine=("$@")
prefix=$(printf '%s\n' "${wine[@]}" | sed -n 's/^WINEPREFIX=//p')
wineserver=$(dirname "${wine[-1]}")/wineserver
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# NSIS programs hand work to child processes and return early; Wine's server
# knows when the last one has ended. Each start waits for it too, so that none
# meets a server on its way out, which Wine would turn the program away for.
settle() { WINEPREFIX=$prefix "$wineserver" -w; }

# A server kept by a run that was cut short would never end by itself.
WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null || :
settle
(cd "$build" && cpack -G NSIS -B "$work" >/dev/null)
installer=$(ls "$work"/velmora-*-win64.exe)
file "$installer" | grep -q 'PE32+ executable' || fail "the installer is not 64-bit: $(file "$installer")"

dir="$prefix/drive_c/Program Files/Velmora"
menu="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Velmora"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora'
rm -rf "$dir" "$menu"

"${wine[@]}" "$installer" /S
settle
for name in velmora.exe SDL2.dll LICENSE.txt README.txt SDL2-LICENSE.txt Uninstall.exe; do
  [ -f "$dir/$name" ] || fail "not installed: $name"
done
[ -f "$menu/Velmora.lnk" ] || fail "no Start menu entry: $(ls -R "$menu" 2>&1)"
entry=$("${wine[@]}" reg query "$key" 2>&1) || fail "no entry in the installed programs: $entry"
for value in 'DisplayName.*Velmora' 'UninstallString.*Uninstall.exe' 'DisplayIcon.*velmora.exe'; do
  grep -q "$value" <<<"$entry" || fail "the installed programs entry lacks $value: $entry"
done

settle
status=0
# Without an X display: Direct3D under Wine would otherwise offer the dummy
# driver's window a renderer.
out=$(env -u DISPLAY SDL_VIDEODRIVER=dummy "${wine[@]}" "$dir/velmora.exe") || status=$?
[ "$status" -eq 1 ] || fail "the installed program ended with $status, not 1"
case "$out" in
  "Error in CSDL::CreateRenderer : "*) ;;
  *) fail "the installed program printed: $out" ;;
esac

settle
"${wine[@]}" "$dir/Uninstall.exe" /S
settle
[ ! -e "$dir" ] || fail "left behind: $(ls -R "$dir")"
[ ! -e "$menu" ] || fail "left in the Start menu: $(ls -R "$menu")"
if "${wine[@]}" reg query "$key" >/dev/null 2>&1; then fail "the uninstall entry is still there"; fi
echo "installed, ran and uninstalled $(basename "$installer")"
