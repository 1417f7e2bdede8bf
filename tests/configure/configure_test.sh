#!/usr/bin/env bash
# configure_test.sh SOURCE PROGRAM WHAT CMAKE_ARGS...: configures SOURCE afresh
# with CMAKE_ARGS, in a folder whose name holds a space, on a machine without
# PROGRAM (a private mount namespace hides it), once for each VELMORA_TESTS:
# ON must stop and name it, AUTO leave out WHAT in a line that names it, OFF
# configure without a word of it.
# configure_test.sh SOURCE --off CMAKE_ARGS...: a build configured with the
# tests, then again with VELMORA_TESTS=OFF, lists no test.
set -euo pipefail
source_dir=$1 program=$2
shift 2
if [ -z "${VELMORA_HIDING:-}" ]; then
  unshare -rm true 2>/dev/null || { echo "SKIP: no private mount namespace here"; exit 77; }
  exec unshare -rm env VELMORA_HIDING=1 "$0" "$source_dir" "$program" "$@"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build="$work/build folder"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# configure VELMORA_TESTS: cmake's output in $out, its status in $status.
configure() {
  status=0
  out=$(cmake -S "$source_dir" -B "$build" -DVELMORA_TESTS="$1" "${args[@]}" 2>&1) || status=$?
}
# names PHRASE: succeeds when cmake's output, its lines joined as cmake wraps
# them, says PHRASE followed by what is missing, $program among it.
names() {
  local flat rest
  flat=$(tr -s '[:space:]' ' ' <<<"$out")
  rest=${flat#*"$1 "}
  [ "$rest" != "$flat" ] && [[ " ${rest%%:*} " == *" $program "* ]]
}

if [ "$program" = --off ]; then
  args=("$@")
  configure ON
  [ "$status" -eq 0 ] || fail "configuring with the tests failed: $out"
  (cd "$build" && ctest -N) | grep -Eq '^Total Tests: [1-9]' || fail "the tests' build lists no test"
  configure OFF
  [ "$status" -eq 0 ] || fail "configuring without the tests failed: $out"
  listed=$(cd "$build" && ctest -N)
  grep -qx 'Total Tests: 0' <<<"$listed" || fail "the build without tests still lists: $listed"
  echo "PASS: reconfigured with VELMORA_TESTS=OFF, ctest lists no test"
  exit 0
fi

what=$1
shift
args=("$@")
# PATH's entries may hold spaces; CMake's find_program also searches the sbin folders.
IFS=: read -ra dirs <<<"$PATH"
for dir in "${dirs[@]}" /usr/local/sbin /usr/local/bin /usr/sbin /usr/bin /sbin /bin /usr/lib/wine; do
  if [ -e "$dir/$program" ]; then mount --bind /dev/null "$dir/$program"; fi
done
configure ON
[ "$status" -ne 0 ] || fail "VELMORA_TESTS=ON configured without $program"
names "VELMORA_TESTS=ON, but building the $what needs" ||
  fail "VELMORA_TESTS=ON failed without naming $program for the $what: $out"
! grep -Ei 'build program|compiler not set' <<<"$out" || fail "a misleading error follows: $out"
rm -rf "$build"
configure AUTO
[ "$status" -eq 0 ] || fail "VELMORA_TESTS=AUTO failed without $program: $out"
names "Velmora: left out the $what (needs" ||
  fail "VELMORA_TESTS=AUTO left out no $what for want of $program: $out"
rm -rf "$build"
configure OFF
[ "$status" -eq 0 ] || fail "VELMORA_TESTS=OFF failed without $program: $out"
! grep -Fw -- "$program" <<<"$out" || fail "VELMORA_TESTS=OFF still speaks of $program: $out"
echo "PASS: without $program, ON stops, AUTO leaves out the $what, OFF configures"
