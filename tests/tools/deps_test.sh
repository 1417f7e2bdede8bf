#!/usr/bin/env bash
# deps_test.sh DEPS_SH: runs tools/deps.sh (and test.sh and run.sh beside it)
# over stand-ins for apt-get, apt-mark, dpkg, cmake, install, id and sudo that
# keep dpkg's architectures in a file and fail an install when a case asks. It
# checks that an architecture added for an install that fails or is
# interrupted is taken away again (one that was there stays), that apt's
# reason and the held packages are shown, that nothing is fetched when nothing
# is missing, which profiles each pass asks for, which deb-src entries are
# added, which source packages the Windows and browser libraries are fetched
# from and built with, what a user without sudo is told, that root leaves a
# user's checkout theirs, that a second run waits for the first, that a pass
# whose install fails does not stop the others, and that run.sh without a
# display stops at once.
set -euo pipefail
deps=$(realpath -e "$1")
# shellcheck source=../support/checks.sh
source "$(dirname "$0")/../support/checks.sh"

# A copy of the script in a folder of its own: it installs nothing else there,
# and its libraries' folder is the test's.
source_root=${deps%/tools/*}
mkdir -p "$work/repo/tools" "$work/repo/cmake/toolchains" "$work/repo/web/test" "$work/bin"
cp "$deps" "$source_root/tools/test.sh" "$source_root/tools/run.sh" "$source_root/tools/as-owner.sh" \
  "$work/repo/tools/"
cp "$source_root/cmake/toolchains/deps-dir.cmake" "$work/repo/cmake/toolchains/"
cp "$source_root/web/test/package.json" "$source_root/web/test/package-lock.json" "$work/repo/web/test/"
export VELMORA_DEPS_DIR=$work/deps HOME=$work/home
real_cmake=$(command -v cmake)
# The cross targets, as the project's presets name them.
cp "$source_root/CMakePresets.json" "$work/repo/"
# Every call is logged; `apt-get build-dep` plans an install while $work/missing
# exists, and fails for the architecture or the pass named in $work/broken (by
# SIGINT, as Ctrl-C would, while $work/interrupt exists); `apt-get source`
# fails while $work/nosource exists; apt's index targets are the lines of
# $work/targets; cmake's configure of the libraries
# fails while $work/noconfigure does, the workflow named in $work/noworkflow
# fails, and a build or workflow waits while $work/hold exists.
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
    broken=$(cat "$STANDIN/broken" 2>/dev/null)
    if [ -n "$broken" ] && { [ "$arch" = "$broken" ] || [[ " $* " == *"pkg.velmora.$broken"* ]]; }; then
      if [ -e "$STANDIN/interrupt" ] && [[ " $* " != *" -s "* ]]; then kill -INT "$PPID" $$; fi
      echo " libsdl2-dev:$arch : Depends: libsdl2-2.0-0:$arch but it is not going to be installed"
      echo "E: Unable to correct problems, you have held broken packages."
      exit 100
    fi
    [[ " $* " == *" -s "* ]] && [ -e "$STANDIN/missing" ] && echo "Inst libsdl2-dev:$arch"
    ;;
  *" indextargets "*)
    # Filtered as asked; the field asked for, CREATED_BY or SOURCESENTRY.
    while read -r kind origin entry; do
      [[ "$*" =~ Origin:\ ([A-Za-z]+) ]] && [ "$origin" != "${BASH_REMATCH[1]}" ] && continue
      [[ "$*" =~ Created-By:\ ([A-Za-z]+) ]] && [ "$kind" != "${BASH_REMATCH[1]}" ] && continue
      if [[ "$*" == *'$(CREATED_BY)'* ]]; then echo "$kind"; else echo "$entry"; fi
    done <"$STANDIN/targets"
    ;;
  *" source "*)
    [ ! -e "$STANDIN/nosource" ] || { echo "E: Unable to find a source package for libsdl2"; exit 100; }
    ;;
esac
exit 0
EOF
cat >"$work/bin/cmake" <<EOF
#!/bin/bash
case " \$* " in *" -P "* | *" --list-presets "*) exec "$real_cmake" "\$@" ;; esac
echo "cmake \$*" >>"\$STANDIN/calls"
case "\$1" in
  -S) [ ! -e "\$STANDIN/noconfigure" ] ;;
  --build | --workflow)
    for _ in \$(seq 600); do [ -e "\$STANDIN/hold" ] && sleep 0.1; done
    [ "\$1 \$3" != "--workflow \$(cat "\$STANDIN/noworkflow" 2>/dev/null)" ]
    ;;
esac
EOF
# apt's entries: the Debian mirror's in a sources.list and in a deb822 file,
# each beside another vendor's; apt's indexes (kind, origin, entry) in
# $work/targets.
mkdir "$work/apt"
printf '# the mirror\ndeb http://deb.debian.org/debian bookworm main\n' >"$work/apt/debian.list"
printf '%s\n' "Types: deb deb-src" "URIs: http://vendor.example/apt" "" "Types: deb" \
  "URIs: http://deb.debian.org/debian" "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" \
  >"$work/apt/debian.sources"
echo "Sources Debian $work/apt/debian.list:2" >"$work/targets"
# install copies what it is given into the test's folder, not /etc/apt.
cat >"$work/bin/install" <<'EOF'
#!/bin/bash
echo "install $*" >>"$STANDIN/calls"
cp "$3" "$STANDIN/installed.${4##*.}"
EOF
# id -u says $work/uid where it exists.
cat >"$work/bin/id" <<'EOF'
#!/bin/bash
[ "$*" = -u ] && [ -e "$STANDIN/uid" ] && exec cat "$STANDIN/uid"
exec /usr/bin/id "$@"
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
# The system's programs less sudo; the stand-in sudo only where a case asks.
mkdir "$work/system" "$work/sudo"
for program in /usr/local/bin/* /usr/bin/* /usr/sbin/*; do
  [ "${program##*/}" = sudo ] || ln -sf "$program" "$work/system/"
done
printf '#!/bin/sh\necho "sudo $*" >>"$STANDIN/calls"\nexec "$@"\n' >"$work/sudo/sudo"
chmod +x "$work/bin"/* "$work/sudo/sudo"
export STANDIN=$work PATH=$work/bin:$work/sudo:$work/system

# run PURPOSE...: deps.sh's status in $status, its output in $out.
run() {
  : >"$work/calls"
  status=0
  out=$("$work/repo/tools/deps.sh" "$@" 2>&1) || status=$?
}

# A cross install that fails or is interrupted (Ctrl-C): the architecture it
# added goes again, those it found or installed stay, and the reason is shown.
# archs before | failing arch | how | archs after | words the output must hold
cases=(
  "|armhf|fails|arm64|libsdl2-dev:armhf;held broken packages;held: libsdl2-2.0-0;-a armhf"
  "armhf|armhf|fails|arm64 armhf|libsdl2-dev:armhf;-a armhf"
  "|i386|fails|arm64 armhf|-a i386"
  "|armhf|interrupt|arm64|Taking the architecture armhf away"
  "armhf|armhf|interrupt|arm64 armhf|"
)
echo libsdl2-2.0-0 >"$work/held"
touch "$work/missing"
for case in "${cases[@]}"; do
  IFS='|' read -r before broken how after words <<<"$case"
  printf '%s\n' $before >"$work/archs"
  sed -i '/^$/d' "$work/archs"
  echo "$broken" >"$work/broken"
  [ "$how" != interrupt ] || touch "$work/interrupt"
  run cross
  rm -f "$work/interrupt"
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

# Each purpose's or pass's profiles: the test suite's packages only with one
# that runs tests, and the cross targets' only for the cross passes and a
# release; a cross pass installs for its own architecture, and nothing natively.
# purposes | the native install's -P ("none": no native install) | each cross
# install's -P ("none": no cross install) | the architectures installed for
profiles=(
  "run|-P nocheck|none|"
  "package|-P nocheck,pkg.velmora.package|none|"
  "check||none|"
  "gcc-sanitize||none|"
  "clang-sanitize|-P pkg.velmora.clang|none|"
  "web check|-P pkg.velmora.web|none|"
  "cross|none|-P cross|arm64 armhf i386"
  "aarch64-linux-gnu|none|-P cross|arm64"
  "release|-P nocheck,pkg.velmora.release|-P cross,nocheck|arm64 armhf i386"
  "check cross release|-P pkg.velmora.release|-P cross|arm64 armhf i386"
)
touch "$work/missing"
printf 'arm64\narmhf\ni386\n' >"$work/archs"
for case in "${profiles[@]}"; do
  IFS='|' read -r purposes native cross archs <<<"$case"
  # shellcheck disable=SC2086 # the purposes' words
  run $purposes
  installs=$(grep -E '^apt-get .*build-dep' "$work/calls" | grep -vE -- ' -s( |$)' || true)
  line=$(grep -v -- ' -a ' <<<"$installs" | head -n 1 || true)
  if [ "$native" = none ]; then
    [ -z "$line" ] || fail "[$purposes] installed natively: $line"
  elif [ -z "$native" ]; then
    [[ "$line" != *" -P "* ]] || fail "[$purposes] asked for profiles: $line"
  else
    [[ "$line" == *" $native "* ]] || fail "[$purposes] the install is not '$native': $line"
  fi
  for arch in arm64 armhf i386; do
    line=$(grep -- " -a $arch " <<<"$installs" || true)
    if [ "$cross" = none ] || [[ " $archs " != *" $arch "* ]]; then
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
# flag file | words the output must hold (apt's own reason among them)
failing=(
  "nosource|apt-get source libsdl2=1.0-1 failed;Unable to find a source package for libsdl2"
  "noindex|apt lists no Debian mirror to fetch source packages from"
  "noconfigure|configuring the libraries for windows failed"
)
cp "$work/targets" "$work/targets.kept"
for case in "${failing[@]}"; do
  IFS='|' read -r flag words <<<"$case"
  rm -rf "$work/deps"
  touch "$work/$flag"
  [ "$flag" != noindex ] || : >"$work/targets"
  run windows
  rm "$work/$flag"
  cp "$work/targets.kept" "$work/targets"
  [ "$status" -ne 0 ] || fail "[$flag] ended with 0"
  IFS=';' read -ra needles <<<"$words"
  for needle in "${needles[@]}"; do
    grep -qF -- "$needle" <<<"$out" || fail "[$flag] the output does not say '$needle': $out"
  done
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

# deb-src entries: added only while apt lists no Sources index of Debian's
# own, whatever another vendor's say, as twins of the Debian mirror's entries
# with their options.
# apt's indexes (kind origin entry, ';' between) | the file added ("none") |
# lines it holds (';' between) | words it must not hold
sources=(
  "Packages Debian $work/apt/debian.list:2;Sources Vendor $work/apt/vendor.list:1|list|deb-src http://deb.debian.org/debian bookworm main|"
  "Packages Debian $work/apt/debian.sources:2;Sources Vendor $work/apt/debian.sources:1|sources|Types: deb-src;URIs: http://deb.debian.org/debian;Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg|vendor.example"
  "Packages Debian $work/apt/debian.list:2;Sources Debian $work/apt/debian.list:3|none||"
)
for case in "${sources[@]}"; do
  IFS='|' read -r targets added lines absent <<<"$case"
  tr ';' '\n' <<<"$targets" >"$work/targets"
  rm -f "$work"/installed.*
  run windows
  [ "$status" -eq 0 ] || fail "[$targets] ended with $status: $out"
  if [ "$added" = none ]; then
    ! ls "$work"/installed.* >/dev/null 2>&1 || fail "[$targets] added deb-src entries: $(cat "$work"/installed.*)"
    continue
  fi
  file=$work/installed.$added
  [ -f "$file" ] || { fail "[$targets] added no deb-src .$added file: $out"; continue; }
  IFS=';' read -ra needles <<<"$lines"
  for needle in "${needles[@]}"; do
    grep -qxF -- "$needle" "$file" || fail "[$targets] the .$added file lacks '$needle': $(cat "$file")"
  done
  [ -z "$absent" ] || ! grep -qF -- "$absent" "$file" || fail "[$targets] the .$added file holds '$absent'"
done
cp "$work/targets.kept" "$work/targets"

# A user's install: through sudo where there is one; without, a sentence that
# says what to run as root, never "sudo: command not found".
# sudo here | status | words the output must hold (';' between) | a call made
users=(
  "no|1|has no sudo;su -c \"$work/repo/tools/deps.sh run\"|"
  "yes|0||sudo apt-get -q -y --no-install-recommends build-dep -P nocheck"
)
touch "$work/missing"
echo 1000 >"$work/uid"
for case in "${users[@]}"; do
  IFS='|' read -r sudo want words call <<<"$case"
  path=$work/bin:$work/system
  [ "$sudo" = no ] || path=$work/bin:$work/sudo:$work/system
  PATH=$path run run
  [ "$status" -eq "$want" ] || fail "[sudo: $sudo] ended with $status, not $want: $out"
  ! grep -qF 'command not found' <<<"$out" || fail "[sudo: $sudo] a command was not found: $out"
  IFS=';' read -ra needles <<<"$words"
  for needle in "${needles[@]}"; do
    grep -qF -- "$needle" <<<"$out" || fail "[sudo: $sudo] the output does not say '$needle': $out"
  done
  [ -z "$call" ] || grep -qF -- "$call" "$work/calls" || fail "[sudo: $sudo] no '$call': $(cat "$work/calls")"
done
rm "$work/uid" "$work/missing"

# Root in a user's checkout (sudo, su -c) installs, and leaves what it makes
# there and in the libraries' folder to the checkout's owner.
if [ "$(/usr/bin/id -u)" -eq 0 ]; then
  cp -a "$work/repo" "$work/theirs"
  rm -rf "$work/theirs/build"
  mkdir "$work/their-deps"
  chown -R 65534:65534 "$work/theirs" "$work/their-deps"
  chmod 755 "$work"
  chmod 666 "$work/calls"
  status=0
  out=$(VELMORA_DEPS_DIR=$work/their-deps "$work/theirs/tools/deps.sh" web 2>&1) || status=$?
  [ "$status" -eq 0 ] || fail "root in a user's checkout ended with $status: $out"
  for made in "$work/theirs/build/node" "$work/their-deps/src/sdl2"; do
    [ "$(stat -c %u "$made" 2>&1)" = 65534 ] ||
      fail "root in a user's checkout: $made is not the owner's: $(stat -c %U "$made" 2>&1)"
  done
  chmod 700 "$work"
fi

# A second run waits for the first, saying so once, rather than both building
# in one folder at once; both then pass. The first holds in its build.
# command | what the second says while it waits
mkdir -p "$work/repo/build/release/src/app"
printf '#!/bin/sh\n' >"$work/repo/build/release/src/app/velmora"
chmod +x "$work/repo/build/release/src/app/velmora"
locks=(
  "tools/deps.sh windows|Waiting for another run to finish with $work/deps"
  "tools/test.sh gcc|Waiting for another run in $work/repo to finish"
  "env DISPLAY=:0 tools/run.sh|Waiting for another run in $work/repo to finish"
)
for case in "${locks[@]}"; do
  IFS='|' read -r command words <<<"$case"
  : >"$work/calls"
  touch "$work/hold"
  # shellcheck disable=SC2086 # the command's words
  (cd "$work/repo" && exec $command) >"$work/first" 2>&1 &
  first=$!
  for _ in $(seq 300); do grep -qE '^cmake --(build|workflow)' "$work/calls" && break; sleep 0.1; done
  # shellcheck disable=SC2086
  (cd "$work/repo" && exec $command) >"$work/second" 2>&1 &
  second=$!
  for _ in $(seq 300); do grep -qF -- "$words" "$work/second" && break; sleep 0.1; done
  rm "$work/hold"
  wait "$first" || fail "[$command] the first run failed: $(cat "$work/first")"
  wait "$second" || fail "[$command] the second run failed: $(cat "$work/second")"
  [ "$(grep -cF -- "$words" "$work/second")" -eq 1 ] ||
    fail "[$command] the second run did not say once '$words': $(cat "$work/second")"
done

# A pass whose install or build fails does not stop the others: each pass
# installs its own share right before it runs, and the run ends non-zero,
# naming the failed passes.
# what fails (install or build, of a pass; "-": none) | passes | workflows
# run | failed passes
passes=(
  "install web|gcc web|gcc|web"
  "build gcc|gcc web|gcc web|gcc"
  "-|gcc clang|gcc clang|"
)
for case in "${passes[@]}"; do
  IFS='|' read -r what names ran failed <<<"$case"
  rm -f "$work/broken" "$work/noworkflow"
  case "$what" in
    install\ *) echo "${what#* }" >"$work/broken" ;;
    build\ *) echo "${what#* }" >"$work/noworkflow" ;;
  esac
  : >"$work/calls"
  status=0
  # shellcheck disable=SC2086 # the passes' words
  out=$("$work/repo/tools/test.sh" $names 2>&1) || status=$?
  got=$(sed -n 's/^cmake --workflow --preset //p' "$work/calls" | xargs)
  [ "$got" = "$ran" ] || fail "[$what] ran the workflows '$got', not '$ran': $out"
  if [ -z "$failed" ]; then
    [ "$status" -eq 0 ] || fail "[$what] ended with $status: $out"
  else
    [ "$status" -ne 0 ] || fail "[$what] ended with 0"
    grep -qF -- "failed passes: $failed" <<<"$out" || fail "[$what] does not name the failed passes: $out"
  fi
done
rm -f "$work/broken" "$work/noworkflow"

# run.sh without a display stops before installing or building anything,
# saying why.
# the display variable set | "refused" or "built"
displays=(
  "|refused"
  "DISPLAY=:0|built"
  "WAYLAND_DISPLAY=wayland-0|built"
)
for case in "${displays[@]}"; do
  IFS='|' read -r setting want <<<"$case"
  : >"$work/calls"
  status=0
  # shellcheck disable=SC2086 # no word, or one
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY $setting "$work/repo/tools/run.sh" 2>&1) || status=$?
  if [ "$want" = refused ]; then
    [ "$status" -ne 0 ] || fail "[no display] ended with 0"
    grep -qF 'there is no display' <<<"$out" || fail "[no display] does not say so: $out"
    [ ! -s "$work/calls" ] || fail "[no display] it installed or built all the same: $(cat "$work/calls")"
  else
    [ "$status" -eq 0 ] || fail "[$setting] ended with $status: $out"
    grep -q '^cmake --workflow --preset release' "$work/calls" || fail "[$setting] built nothing"
  fi
done

if [ "$failures" -gt 0 ]; then
  echo "deps_test: $failures checks failed" >&2
  exit 1
fi
echo "deps_test: every check passed"
