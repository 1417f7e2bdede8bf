#!/usr/bin/env bash
# rebuild_test.sh DEPS: the project DEPS (cmake/deps) builds SDL2 again from
# nothing when its toolchain file or its compiler's version changes, and
# builds nothing when neither does, even in a copy of the libraries' folder
# (tools/reproducible.sh's second build). It builds a stand-in SDL2 (one C
# file) with a stand-in toolchain file, whose compiler is the host's cc behind
# a wrapper that reports the version this test gives it and logs each
# compile, and whose package (a stand-in dpkg-query's) depends on an
# assembler's; "built" means sdl.c was compiled again. The libraries' folder
# holds a space, as a home such as /home/Jane Doe does.
set -euo pipefail
project=$1
top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
work="$top/Jane Doe"
mkdir "$work" "$top/bin"
# dpkg-query over a table, PACKAGE VERSION DEPENDS: the compiler's package
# depends on the assembler's, whose own dependencies are a library's (left
# out of the key) and a tool's.
cat >"$work/packages" <<'EOF2'
cc-stand-in 1.0 as-stand-in (>= 1), libc-stand-in
as-stand-in 2.40 libz-stand-in | libz2-stand-in, as-common-stand-in:any
as-common-stand-in 2.40 -
libc-stand-in 1 -
EOF2
cat >"$top/bin/dpkg-query" <<EOF2
#!/bin/bash
table="$work/packages"
EOF2
cat >>"$top/bin/dpkg-query" <<'EOF2'
case "$1" in
  -S) echo "cc-stand-in: $2" ;;
  -W)
    format=${2#-f=}
    shift 2
    for name in "$@"; do
      read -r package version depends < <(grep "^$name " "$table") || continue
      [ "$depends" != - ] || depends=
      f=${format//'${Package}'/$package}
      f=${f//'${Version}'/$version}
      printf "${f//'${Depends}'/$depends}"
    done
    ;;
esac
EOF2
chmod +x "$top/bin/dpkg-query"
export PATH="$top/bin:$PATH"
deps=$work/deps
src=$deps/src/sdl2/libsdl2-1.0
mkdir -p "$src/debian"
echo 1.0-1 >"$deps/src/sdl2/.stamp"
cat >"$src/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(sdl2_stand_in C)
add_library(SDL2 STATIC sdl.c)
install(TARGETS SDL2)
EOF
echo 'int sdl_stand_in(void) { return 2; }' >"$src/sdl.c"
cat >"$src/debian/changelog" <<'EOF'
libsdl2 (1.0-1) unstable; urgency=medium

  * A stand-in.

 -- Velmora <velmora@example.org>  Wed, 12 Apr 2023 08:41:21 +0000
EOF
cat >"$work/cc" <<EOF
#!/bin/sh
[ "\$1" != --version ] || exec cat "$work/version"
echo "\$*" >>"$work/compiles"
exec cc "\$@"
EOF
chmod +x "$work/cc"
echo "stand-in cc 1.0" >"$work/version"
echo "set(CMAKE_C_COMPILER \"$work/cc\")" >"$work/toolchain.cmake"
touch "$work/compiles"

build=$work/build
# built: yes when the deps project compiled the stand-in's sdl.c again.
built() {
  local before
  before=$(grep -c 'sdl\.c' "$work/compiles" || true)
  if ! { VELMORA_DEPS_DIR=$deps cmake -S "$project" -B "$build" -G "Unix Makefiles" \
    -DVELMORA_TARGET=windows -DVELMORA_ONLY_SDL2=ON -DVELMORA_TOOLCHAIN="$work/toolchain.cmake" &&
    cmake --build "$build"; } >"$work/log" 2>&1; then
    cat "$work/log" >&2
    echo "the deps project failed" >&2
    return 1
  fi
  [ -f "$deps/x86_64-w64-mingw32/lib/libSDL2.a" ] || { echo "no libSDL2.a installed" >&2; return 1; }
  [ "$(grep -c 'sdl\.c' "$work/compiles" || true)" -gt "$before" ] && echo yes || echo no
}
[ "$(built)" = yes ] || { echo "FAIL: the first build compiled nothing" >&2; exit 1; }

# What changes | the command that changes it | built again
cases=(
  "nothing|:|no"
  "a comment added to the toolchain file|echo '# another' >>'$work/toolchain.cmake'|yes"
  "the compiler's version|echo 'stand-in cc 1.1' >'$work/version'|yes"
  "the assembler's package, which the compiler's depends on|sed -i 's/^as-stand-in 2.40/as-stand-in 2.41/' '$work/packages'|yes"
  "a tool that the assembler's package depends on|sed -i 's/^as-common-stand-in 2.40/as-common-stand-in 2.41/' '$work/packages'|yes"
  "a library that the compiler's package depends on|sed -i 's/^libc-stand-in 1/libc-stand-in 2/' '$work/packages'|no"
  "another Debian version of the source|echo 1.0-2 >'$deps/src/sdl2/.stamp'|yes"
  "the libraries' folder, copied elsewhere, and a new build folder|cp -a '$deps' '$work/copy' && deps='$work/copy' build='$work/build2'|no"
  "the toolchain file once more, in the copy|echo '# more' >>'$work/toolchain.cmake'|yes"
)
failed=0
for case in "${cases[@]}"; do
  IFS='|' read -r what change want <<<"$case"
  eval "$change"
  got=$(built)
  if [ "$got" = "$want" ]; then
    echo "ok: $what: built again: $got"
  else
    echo "FAIL: $what: built again: $got, expected $want" >&2
    failed=1
  fi
done
exit "$failed"
