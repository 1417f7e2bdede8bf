#!/usr/bin/env bash
# deps_test.sh DEPS_SH: runs tools/deps.sh over stand-ins for apt-get, apt-mark
# and dpkg that keep dpkg's architectures in a file and fail the install of
# one architecture when a case asks. It checks that an architecture added for
# an install that fails is taken away again (one that was there stays), that
# apt's reason and the held packages are shown, that nothing is fetched when
# nothing is missing, which profiles each purpose asks for, and which source
# packages the Windows and browser libraries are fetched from and built with.
set -euo pipefail
deps=$(realpath -e "$1")
# shellcheck source=../support/checks.sh
source "$(dirname "$0")/../support/checks.sh"

# A copy of the script in a folder of its own: it installs nothing else there,
# and its libraries' folder is the test's.
source_root=${deps%/tools/*}
mkdir -p "$work/repo/tools" "$work/repo/cmake/toolchains" "$work/repo/web/test" "$work/bin"
cp "$deps" "$work/repo/tools/deps.sh"
cp "$source_root/cmake/toolchains/deps-dir.cmake" "$work/repo/cmake/toolchains/"
cp "$source_root/web/test/package.json" "$source_root/web/test/package-lock.json" "$work/repo/web/test/"
export VELMORA_DEPS_DIR=$work/deps HOME=$work/home
real_cmake=$(command -v cmake)
# The cross targets, as the project's presets name them.
cp "$source_root/CMakePresets.json" "$work/repo/"
# Every call is logged; `apt-get build-dep` plans an install while $work/missing
# exists, and fails for the architecture named in $work/broken; `apt-get
# source` fails while $work/nosource exists, apt lists no package index while
# $work/noindex does, and cmake's configure of the libraries fails while
# $work/noconfigure does.
cat >"$work/bin/apt-get" <<'EOF'
#!/bin/bash
echo "apt-get $*" >>"$STANDIN/calls"
case " $* " in
  *" build-dep "*)
    arch=amd64
    [[ " $* " =~ \ -a\ ([a-z0-9]+)\  ]] && arch=${BASH_REMATCH[1]}
    if [ "$arch" != amd64 ] && ! grep -qx "$arch" "$STANDIN/archs"; then
      echo "E: no packages of $arch known"; exit 100
    fi
    if [ "$arch" = "$(cat "$STANDIN/broken" 2>/dev/null)" ]; then
      echo " libsdl2-dev:$arch : Depends: libsdl2-2.0-0:$arch but it is not going to be installed"
      echo "E: Unable to correct problems, you have held broken packages."
      exit 100
    fi
    [[ " $* " == *" -s "* ]] && [ -e "$STANDIN/missing" ] && echo "Inst libsdl2-dev:$arch"
    ;;
  *" indextargets "*) [ -e "$STANDIN/noindex" ] || echo Sources ;;
  *" source "*) [ ! -e "$STANDIN/nosource" ] || exit 100 ;;
esac
exit 0
EOF
cat >"$work/bin/cmake" <<EOF
#!/bin/bash
case "\$1" in -P | --list-presets) exec "$real_cmake" "\$@" ;; esac
echo "cmake \$*" >>"\$STANDIN/calls"
[ "\$1" != -S ] || [ ! -e "\$STANDIN/noconfigure" ]
EOF
printf '#!/bin/sh\necho 1.0-1\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/npm"
cat >"$work/bin/apt-mark" <<'EOF'
#!/bin/bash
[ "$1" = showhold ] && cat "$STANDIN/held" 2>/dev/null
exit 0
EOF
cat >"$work/bin/dpkg" <<'EOF'
#!/bin/bash
echo "dpkg $*" >>"$STANDIN/calls"
case "$1" in
  --print-architecture) echo amd64 ;;
  --print-foreign-architectures) cat "$STANDIN/archs" ;;
  --add-architecture) echo "$2" >>"$STANDIN/archs" ;;
  --remove-architecture) sed -i "/^$2\$/d" "$STANDIN/archs" ;;
esac
EOF
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin"/*
export STANDIN=$work PATH=$work/bin:$PATH

# run PURPOSE...: deps.sh's status in $status, its output in $out.
run() {
  : >"$work/calls"
  status=0
  out=$("$work/repo/tools/deps.sh" "$@" 2>&1) || status=$?
}

# A cross install that fails: the architecture it added goes again, those it
# found or installed stay, and the reason is shown.
# archs before | failing arch | archs after | words the output must hold
cases=(
  "|armhf|arm64|libsdl2-dev:armhf;held broken packages;held: libsdl2-2.0-0;-a armhf"
  "armhf|armhf|arm64 armhf|libsdl2-dev:armhf;-a armhf"
  "|i386|arm64 armhf|-a i386"
)
echo libsdl2-2.0-0 >"$work/held"
touch "$work/missing"
for case in "${cases[@]}"; do
  IFS='|' read -r before broken after words <<<"$case"
  printf '%s\n' $before >"$work/archs"
  sed -i '/^$/d' "$work/archs"
  echo "$broken" >"$work/broken"
  run cross
  [ "$status" -ne 0 ] || fail "[$case] a failed install ended with 0"
  got=$(sort "$work/archs" | xargs)
  [ "$got" = "$after" ] || fail "[$case] dpkg's architectures afterwards: '$got', not '$after'"
  IFS=';' read -ra needles <<<"$words"
  for needle in "${needles[@]}"; do
    grep -qF -- "$needle" <<<"$out" || fail "[$case] the output does not say '$needle': $out"
  done
done

# Nothing missing: no update, no install.
rm -f "$work/missing" "$work/broken"
printf 'arm64\narmhf\ni386\n' >"$work/archs"
run check cross
[ "$status" -eq 0 ] || fail "nothing missing: ended with $status: $out"
! grep -qE 'apt-get (update|.*build-dep)' <(grep -v ' -s' "$work/calls") ||
  fail "nothing missing, and apt was asked to fetch or install: $(cat "$work/calls")"

# Each purpose's profiles: the test suite's packages only with a purpose that
# runs tests, and the cross targets' only for the cross passes and a release.
# purposes | the native install's -P | each cross install's -P ("none": no
# cross install)
profiles=(
  "run|-P nocheck|none"
  "package|-P nocheck,pkg.velmora.package|none"
  "check||none"
  "web check|-P pkg.velmora.web|none"
  "cross||-P cross"
  "release|-P nocheck,pkg.velmora.release|-P cross,nocheck"
  "check cross release|-P pkg.velmora.release|-P cross"
)
touch "$work/missing"
printf 'arm64\narmhf\ni386\n' >"$work/archs"
for case in "${profiles[@]}"; do
  IFS='|' read -r purposes native cross <<<"$case"
  # shellcheck disable=SC2086 # the purposes' words
  run $purposes
  installs=$(grep -E '^apt-get .*build-dep' "$work/calls" | grep -vE -- ' -s( |$)' || true)
  line=$(grep -v -- ' -a ' <<<"$installs" | head -n 1)
  if [ -z "$native" ]; then
    [[ "$line" != *" -P "* ]] || fail "[$purposes] asked for profiles: $line"
  else
    [[ "$line" == *" $native "* ]] || fail "[$purposes] the install is not '$native': $line"
  fi
  for arch in arm64 armhf i386; do
    line=$(grep -- " -a $arch " <<<"$installs" || true)
    if [ "$cross" = none ]; then
      [ -z "$line" ] || fail "[$purposes] installed for $arch: $line"
    else
      [[ "$line" == *" -a $arch $cross "* ]] || fail "[$purposes] $arch's install is not '$cross': $line"
    fi
  done
done
run nonsense
[ "$status" -eq 2 ] || fail "an unknown purpose ended with $status, not 2"

# The cross targets come from the presets: none, one that dpkg cannot name,
# or presets cmake cannot read stop the cross install, saying why, before any
# architecture is added.
# the presets' names ("broken": a file that is not JSON) | what the output must say
presets=(
  "gcc windows|names no cross target"
  "aarch64-linux-gnu nonsense-linux-gnu|dpkg knows no architecture for the preset nonsense-linux-gnu"
  "broken|cmake could not list the presets of CMakePresets.json"
)
cp "$work/repo/CMakePresets.json" "$work/presets.json"
for case in "${presets[@]}"; do
  IFS='|' read -r names words <<<"$case"
  entries=$(for name in $names; do printf '{"name": "%s"},' "$name"; done)
  printf '{"version": 6, "configurePresets": [%s]}\n' "${entries%,}" >"$work/repo/CMakePresets.json"
  [ "$names" != broken ] || echo "not JSON" >"$work/repo/CMakePresets.json"
  : >"$work/archs"
  run cross
  [ "$status" -ne 0 ] || fail "[$names] the cross install ended with 0"
  grep -qF -- "$words" <<<"$out" || fail "[$names] the output does not say '$words': $out"
  [ ! -s "$work/archs" ] || fail "[$names] dpkg was given architectures: $(xargs <"$work/archs")"
done
cp "$work/presets.json" "$work/repo/CMakePresets.json"

# The Windows and browser libraries: which source packages each purpose
# fetches (Google Benchmark only for the page's tests), and which libraries
# cmake/deps builds for each target (a release SDL2 alone), fetched once.
# purposes | targets configured, VELMORA_ONLY_SDL2 of each | fetches benchmark
libraries=(
  "windows release|windows=OFF web=ON|no"
  "web|web=OFF|yes"
  "release|windows=ON web=ON|no"
)
rm -f "$work/missing"
for case in "${libraries[@]}"; do
  IFS='|' read -r purposes configured benchmark <<<"$case"
  rm -rf "$work/deps"
  # shellcheck disable=SC2086 # the purposes' words
  run $purposes
  [ "$status" -eq 0 ] || fail "[$purposes] ended with $status: $out"
  got=$(sed -n 's/^cmake -S .*-DVELMORA_TARGET=\([a-z]*\) -DVELMORA_ONLY_SDL2=\([A-Z]*\)$/\1=\2/p' \
    "$work/calls" | xargs)
  [ "$got" = "$configured" ] || fail "[$purposes] configured '$got', not '$configured'"
  [ "$(grep -c -- '^cmake --build ' "$work/calls")" -eq "$(wc -w <<<"$configured")" ] ||
    fail "[$purposes] not one build per configured target: $(cat "$work/calls")"
  grep -q -- '^apt-get source -qq libsdl2=1.0-1$' "$work/calls" || fail "[$purposes] fetched no SDL2"
  fetched=no
  ! grep -q -- '^apt-get source -qq benchmark=' "$work/calls" || fetched=yes
  [ "$fetched" = "$benchmark" ] || fail "[$purposes] fetched Google Benchmark: $fetched"
  # shellcheck disable=SC2086
  run $purposes
  ! grep -q -- '^apt-get source' "$work/calls" || fail "[$purposes] fetched again, its stamp at hand"
done
# A fetch or a configure that fails stops it, naming the step, and so does an
# apt with neither deb-src entries nor a Debian mirror to add them for; a
# failed fetch leaves no stamp that would skip the next.
failing=(
  "nosource|apt-get source libsdl2=1.0-1 failed"
  "noindex|apt lists no Debian mirror to fetch source packages from"
  "noconfigure|configuring $work/deps/build/windows failed"
)
for case in "${failing[@]}"; do
  IFS='|' read -r flag words <<<"$case"
  rm -rf "$work/deps"
  touch "$work/$flag"
  run windows
  rm "$work/$flag"
  [ "$status" -ne 0 ] || fail "[$flag] ended with 0"
  grep -qF -- "$words" <<<"$out" || fail "[$flag] the output does not say '$words': $out"
done
rm -rf "$work/deps"
touch "$work/nosource"
run windows
rm "$work/nosource"
run windows
grep -q -- '^apt-get source -qq libsdl2=' "$work/calls" || fail "a failed fetch left a stamp: no fetch after it"

# Only the project's targets, whatever the caller's environment and presets:
# a DEB_HOST_ARCH, or a user's CMakeUserPresets.json naming a triplet of its
# own, changes nothing.
echo '{"version": 6, "configurePresets": [{"name": "riscv64-linux-gnu"}]}' \
  >"$work/repo/CMakeUserPresets.json"
: >"$work/archs"
DEB_HOST_ARCH=amd64 run cross
[ "$status" -eq 0 ] || fail "a cross install with DEB_HOST_ARCH and user presets ended with $status: $out"
[ "$(sort "$work/archs" | xargs)" = "arm64 armhf i386" ] ||
  fail "with DEB_HOST_ARCH=amd64 and a user's riscv64 preset, dpkg was given: $(xargs <"$work/archs")"
rm "$work/repo/CMakeUserPresets.json"

if [ "$failures" -gt 0 ]; then
  echo "deps_test: $failures checks failed" >&2
  exit 1
fi
echo "deps_test: every check passed"
