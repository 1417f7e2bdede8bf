#!/usr/bin/env bash
# release_test.sh: runs tools/release.sh in a scratch repository, in a mount
# namespace of its own where Debian's cmake and strip-nondeterminism are
# stand-ins that do nothing slow and can fail any one step of any one target.
# It checks what the script does with a failure (stops non-zero, names the
# target and the step, writes no SHA256SUMS, leaves an earlier release as it
# was), with the caller's environment (none of it reaches a build, and tools
# first on the caller's PATH never run), and with VELMORA_DIST (relative to
# the caller's folder; a folder that is not an earlier release, or that cannot
# be listed, refused untouched), and that faketime's date reaches the builds,
# a copy into the folder cut short, a second run at once, a TERM in the middle
# of a build, a killed run's leftovers and the builder's own git settings each
# leave an earlier release whole or the bytes the same, and that what cannot
# make a release is refused before anything is installed. The real builds are
# the reproducible pass's. Needs root, or user namespaces, for its mounts.
# Takes under a minute.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
release_sh=$(cd "$here/../.." && pwd)/tools/release.sh
tmp=$(mktemp -d "${TMPDIR:-/tmp}/velmora-release-test.XXXXXX")
# VELMORA_KEEP=1 keeps the scratch folder, to read the releases' logs.
trap '[ -n "${VELMORA_KEEP:-}" ] && echo "kept: $tmp" || rm -rf "$tmp"' EXIT
repo=$tmp/repo
bin=$tmp/bin
stand=$tmp/stand-ins
version=1.2.3
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# --- The scratch repository: release.sh under test, and just enough around it.
mkdir -p "$repo/tools" "$repo/debian" "$bin" "$stand" "$tmp/usr" "$tmp/home"
cp "$release_sh" "$repo/tools/release.sh"
# The targets, as the project's presets name them.
cp "${release_sh%/tools/*}/CMakePresets.json" "$repo/"
targets=(release release-arm64 release-armhf release-i386 release-windows release-web)
# What the release installs is not under test.
cat >"$repo/tools/deps.sh" <<EOF
#!/usr/bin/env bash
[ "\$*" = release ] || { echo "stand-in deps.sh: unexpected \$*" >&2; exit 2; }
touch '$bin/deps-ran'
EOF
echo "project(velmora VERSION $version LANGUAGES NONE)" >"$repo/CMakeLists.txt"
# The .buildinfo's packages are the Build-Depends active under a release's
# build profiles: strip-nondeterminism is one, faketime (which this test
# needs, so it is installed) is not.
cat >"$repo/debian/control" <<'EOF'
Source: velmora
Section: games
Priority: optional
Build-Depends:
 cmake:native,
 crossbuild-essential-arm64:native [arm64] <cross>,
 faketime:native <!nocheck>,
 strip-nondeterminism:native <pkg.velmora.release>,

Package: velmora
Architecture: any
Description: a release to test the release script with
 Its packages are stand-ins.
EOF
cat >"$repo/debian/changelog" <<EOF
velmora ($version) unstable; urgency=medium

  * A release to test the release script with.

 -- Velmora <maintainers@velmora.org>  Wed, 16 Dec 2026 12:00:00 +0000
EOF
printf '/build*/\n/dist/\n' >"$repo/.gitignore"
chmod +x "$repo/tools/"*.sh
git -C "$repo" init -q
git -C "$repo" add -A
git -C "$repo" -c user.name=test -c user.email=test@velmora.org commit -qm scratch

# --- The stand-ins, in $stand, which the namespace lays over /usr/bin: each
# finds the real program in $tmp/usr/bin and its settings in $bin. cmake runs
# a workflow preset of CMakePresets.json as its three steps would, in the
# build folder of its configure preset, which is the TARGET below; each step
# fails when $bin/fail holds "TARGET STEP", for STEP configure, build or cpack,
# and "zips normalise" fails strip-nondeterminism. "presets list" fails
# cmake's list of the presets, and "presets none" lists none. The package
# step makes the files CPack would name for the target's generators; "TARGET
# no-output" makes none, and "TARGET as-amd64" a Debian package named for the
# build machine's architecture. "TARGET slow" makes a build that writes
# $bin/late-TARGET 2 s after it starts, "TARGET held" one that waits for
# $bin/go; either says it started in $bin/building-TARGET. The configure
# records its environment, umask and clock in $bin/env-TARGET; the page's
# build runs python3, as emcc does.
stand_in() {
  printf '#!/usr/bin/env bash\nbin=%q real=%q\n' "$bin" "$tmp/usr/bin" >"$stand/$1"
  cat >>"$stand/$1"
}
stand_in cmake <<'EOF'
set -euo pipefail
fails() { grep -qx "$1" "$bin/fail" 2>/dev/null; }
[ "$1 $2" = "--workflow --preset" ] || [ "$1 $2" = "--workflow --list-presets" ] ||
  { echo "stand-in cmake: unexpected $*" >&2; exit 3; }
if [ "$2" = --list-presets ]; then
  if fails "presets list"; then echo "CMake Error: could not read CMakePresets.json" >&2; exit 1; fi
  if fails "presets none"; then echo "Available workflow presets:" && exit 0; fi
  exec "$real/cmake" "$@"
fi
target=$("$real/python3" -c 'import json, sys
print(next(p for p in json.load(open("CMakePresets.json"))["workflowPresets"]
  if p["name"] == sys.argv[1])["steps"][0]["name"])' "$3")
dir=$PWD/build/$target
{ env; echo "umask=$(umask)"; echo "date=$(date +%s)"; echo "preset=$target"; } >"$bin/env-$target"
if fails "$target configure"; then echo "CMake Error: $target will not configure"; exit 1; fi
mkdir -p "$dir"
[ "$target" != release-web ] || python3 -c ''
if fails "$target build"; then echo "error: $target does not compile"; exit 2; fi
if fails "$target slow" || fails "$target held"; then touch "$bin/building-$target"; fi
if fails "$target slow"; then sleep 2 && echo late >"$bin/late-$target"; fi
if fails "$target held"; then
  for _ in $(seq 600); do [ -e "$bin/go" ] && break || sleep 0.1; done
fi
if fails "$target cpack"; then echo "CPack Error: $target failed"; exit 1; fi
fails "$target no-output" && exit 0
cd "$dir"
# Beside them, as CPack leaves its own.
mkdir -p _CPack_Packages && echo temporary >_CPack_Packages/velmora-staged
arch=${target#release-}
[ "$target" != release ] && ! fails "$target as-amd64" || arch=amd64
case "$target" in
  release-windows) echo "zip of $target" >velmora-1.2.3-win64.zip && echo "installer" >velmora-1.2.3-win64.exe ;;
  release-web) echo "zip of $target" >velmora-1.2.3-web.zip ;;
  *) echo "deb of $target" >"velmora_1.2.3_$arch.deb" ;;
esac
EOF
stand_in strip-nondeterminism <<'EOF'
if grep -qx "zips normalise" "$bin/fail" 2>/dev/null; then echo "cannot normalise"; exit 1; fi
EOF
# "copy DIST" in $bin/fail: a disk that fills up as the release is copied
# into DIST, the first file whole and the next cut short.
stand_in cp <<'EOF'
files=()
for arg; do [[ $arg == -* ]] || files+=("$arg"); done
into=${files[-1]%/}
if grep -qxF -e "copy $into" -e "copy ${into%/*}" "$bin/fail" 2>/dev/null; then
  "$real/cp" "${files[0]}" "$into/"
  head -c 10 "${files[1]}" >"$into/${files[1]##*/}"
  echo "cp: error writing '$into/${files[1]##*/}': No space left on device" >&2
  exit 1
fi
exec "$real/cp" "$@"
EOF
# "tail fails": tail fails, as on a log it cannot read.
stand_in tail <<'EOF'
if grep -qx "tail fails" "$bin/fail" 2>/dev/null; then echo "tail: cannot read" >&2; exit 1; fi
exec "$real/tail" "$@"
EOF
# "slow mv": each rename into the folder takes a second, once it has said so
# in $bin/moving.
stand_in mv <<'EOF'
if grep -qx "slow mv" "$bin/fail" 2>/dev/null && [[ $* == *.velmora-new.* ]]; then touch "$bin/moving" && sleep 1; fi
exec "$real/mv" "$@"
EOF
# "unreadable DIR": find fails on DIR as it does where DIR has no read
# permission (the tests run as root, whom no permission stops).
stand_in find <<'EOF'
if grep -qxF "unreadable $1" "$bin/fail" 2>/dev/null; then
  echo "find: '$1': Permission denied" >&2
  exit 1
fi
exec "$real/find" "$@"
EOF
# sandbox COMMAND...: COMMAND with the stand-ins over /usr/bin (and /bin, its
# link), the real /usr in $tmp/usr, and each folder that $bin/read-only names
# mounted read-only, as a read-only disk stops root too.
cat >"$tmp/sandbox" <<EOF
#!/bin/bash
set -e
mount --bind /usr '$tmp/usr'
mount -t overlay velmora-stand-ins -o 'lowerdir=$stand:/usr/bin' /usr/bin
while read -r dir; do mount --bind "\$dir" "\$dir" && mount -o remount,bind,ro "\$dir"; done \
  <'$bin/read-only'
exec "\$@"
EOF
: >"$bin/read-only"
chmod +x "$stand"/* "$tmp/sandbox"
namespace=(unshare -m)
[ "$(id -u)" = 0 ] || namespace=(unshare -rm)
# A caller's PATH with tools of its own first, as pyenv's shims are: each
# says in $tmp/shims-ran that it ran.
mkdir "$tmp/shims"
for tool in python3 cmake; do
  printf '#!/bin/sh\necho %s >>%q\nexec /usr/bin/%s "$@"\n' "$tool" "$tmp/shims-ran" "$tool" \
    >"$tmp/shims/$tool"
  chmod +x "$tmp/shims/$tool"
done
export PATH=$tmp/shims:$PATH

# start NAME DIST [ENV=VALUE...] [COMMAND...]: starts the release of
# $checkout ($repo unless set) in the background in the namespace, with
# VELMORA_DIST=DIST and an empty HOME (and the given variables, run by
# COMMAND such as faketime) from $tmp; its pid in $pid, its output in
# $tmp/NAME.log.
start() {
  local name=$1 dist=$2
  shift 2
  log=$tmp/$name.log
  (cd "$tmp" && umask 0077 && exec "${namespace[@]}" "$tmp/sandbox" env HOME="$tmp/home" \
    VELMORA_DIST="$dist" "$@" "${checkout:-$repo}/tools/release.sh") >"$log" 2>&1 &
  pid=$!
}
# release NAME DIST [ENV=VALUE...] [COMMAND...]: the same, waited for; its
# status in $status.
release() {
  start "$@"
  status=0
  wait "$pid" || status=$?
}
# started FILE: waits until a stand-in has made $bin/FILE.
started() {
  for _ in $(seq 300); do [ -e "$bin/$1" ] && return 0 || sleep 0.1; done
  fail "the release never made $1: $(tail -n 1 "$log")"
  return 1
}
# listing DIR: every file of DIR with its checksum, and every other entry, to
# compare before and after.
listing() { (cd "$1" && find . -type f -exec sha256sum {} + | sort -k2 && find . ! -type f | sort); }
the_files=(SHA256SUMS "velmora-$version.buildinfo" "velmora-$version.tar.gz"
  "velmora-$version-web.zip" "velmora-$version-win64.exe" "velmora-$version-win64.zip"
  "velmora_${version}_amd64.deb" "velmora_${version}_arm64.deb" "velmora_${version}_armhf.deb"
  "velmora_${version}_i386.deb")
expected=$(printf '%s\n' "${the_files[@]}" | sort)
# old_release DIR: an earlier release in DIR, one of its files named as the
# new release's source is.
old_release() {
  mkdir "$1"
  echo "an older source" >"$1/velmora-1.2.2.tar.gz"
  echo "an older build of $version" >"$1/velmora-$version.tar.gz"
  (cd "$1" && sha256sum velmora-* >SHA256SUMS)
}

# --- A whole release, from a dirty environment, into a relative folder.
: >"$bin/fail"
hostile=$(grep -v '^#' "$here/hostile-environment")
mapfile -t harmful <<<"$hostile"
harmful+=(LD_PRELOAD=libm.so.6 LC_ALL=fr_FR.UTF-8 TZ=Asia/Tokyo)
release whole out "${harmful[@]}"
if [ "$status" -ne 0 ]; then
  cat "$log" >&2
  fail "a release with no failing step ended with $status"
else
  dist=$tmp/out
  [ "$(ls "$dist")" = "$expected" ] ||
    fail "the release in VELMORA_DIST=out (relative) holds: $(ls "$tmp/out" | tr '\n' ' ')"
  (cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the files"
  buildinfo=$dist/velmora-$version.buildinfo
  for field in "Format: 1.0" "Source: velmora" "Version: $version" "Checksums-Sha256:" \
    "Installed-Build-Depends:" " LC_ALL=\"C.UTF-8\""; do
    grep -qxF "$field" "$buildinfo" || fail "the .buildinfo has no line '$field'"
  done
  [ ! -e "$tmp/shims-ran" ] ||
    fail "the release ran the caller's $(sort -u "$tmp/shims-ran" | tr '\n' ' ')from PATH, not Debian's, which the .buildinfo names"
  grep -qF "velmora_${version}_arm64.deb" "$buildinfo" || fail "the .buildinfo lists no arm64 package"
  grep -q '^ strip-nondeterminism (= ' "$buildinfo" ||
    fail "the .buildinfo does not name strip-nondeterminism, which a release's build profiles ask for"
  ! grep -q '^ faketime (= ' "$buildinfo" ||
    fail "the .buildinfo names faketime, which debian/control asks for only without nocheck"
fi
for target in "${targets[@]}"; do
  [ -f "$bin/env-$target" ] || {
    fail "$target was never configured"
    continue
  }
  for variable in "${harmful[@]}"; do
    name=${variable%%=*}
    case "$name" in
      LC_ALL | TZ) ;;
      *) ! grep -q "^$name=" "$bin/env-$target" || fail "$name reached $target's configure" ;;
    esac
  done
  for variable in LC_ALL=C.UTF-8 TZ=UTC umask=0022 PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    "preset=$target"; do
    grep -qxF "$variable" "$bin/env-$target" || fail "$target was configured without $variable"
  done
done

# --- Each failing step: non-zero, the target and the step named with the
# tool's own error shown, no release.
# target and step that fail | what the last line must say | what the tool said
cases=(
  "presets list|cmake could not list the presets of CMakePresets.json|could not read CMakePresets.json"
  "presets none|CMakePresets.json names no workflow preset package|"
  "release configure|package: cmake's workflow failed|CMake Error: release will not configure"
  "release-arm64 build|package-arm64: cmake's workflow failed|error: release-arm64 does not compile"
  "release-armhf cpack|package-armhf: cmake's workflow failed|CPack Error: release-armhf failed"
  "release-i386 no-output|package-i386: its workflow made no package|"
  "unreadable $repo/build/dist/src/build|package: the build folders in $repo/build/dist/src/build cannot be listed|Permission denied"
  "release-arm64 as-amd64|package-arm64: its velmora_1.2.3_amd64.deb is another target's too|"
  "release-windows build|package-windows: cmake's workflow failed|error: release-windows does not compile"
  "release-windows cpack|package-windows: cmake's workflow failed|CPack Error: release-windows failed"
  "release-web configure|package-web: cmake's workflow failed|CMake Error: release-web will not configure"
  "release-web build|package-web: cmake's workflow failed|error: release-web does not compile"
  "release-web cpack|package-web: cmake's workflow failed|CPack Error: release-web failed"
  "zips normalise|zips: strip-nondeterminism's normalisation failed|cannot normalise"
  $'release-i386 build\ntail fails|package-i386: cmake\'s workflow failed|'
)
i=0
for case in "${cases[@]}"; do
  i=$((i + 1))
  failing=${case%%|*} said=${case##*|}
  message=${case#*|} && message=${message%|*}
  echo "$failing" >"$bin/fail"
  # Into a folder whose parent is missing too: the run made both, and removes both.
  release "failing-$i" "$tmp/failing-$i/dist"
  if [ "$status" -eq 0 ]; then
    fail "'$failing' failed, and the release ended with 0"
  elif [ "$(tail -n 1 "$log" | grep -cF "$message")" -ne 1 ]; then
    fail "'$failing' failed; the last line does not say '$message': $(tail -n 1 "$log")"
  fi
  [ -z "$said" ] || grep -qF "$said" "$log" || fail "'$failing' failed, and the release did not show '$said'"
  [ ! -e "$tmp/failing-$i" ] ||
    fail "'$failing' failed, and the folders it made for VELMORA_DIST remain: $(find "$tmp/failing-$i" | tr '\n' ' ')"
done

# --- An earlier release: a failing release leaves it be, a whole one replaces
# it, file for file.
earlier=$tmp/earlier
mkdir "$earlier"
echo "an older source" >"$earlier/velmora-1.2.2.tar.gz"
(cd "$earlier" && sha256sum velmora-1.2.2.tar.gz >SHA256SUMS)
before=$(listing "$earlier")
echo "release-web build" >"$bin/fail"
release earlier-kept "$earlier"
[ "$status" -ne 0 ] || fail "a failing release over an earlier one ended with 0"
[ "$(listing "$earlier")" = "$before" ] || fail "a failing release changed the earlier release"
: >"$bin/fail"
release earlier-replaced "$earlier"
if [ "$status" -ne 0 ]; then
  fail "a release over an earlier one ended with $status: $(tail -n 1 "$log")"
else
  [ "$(ls "$earlier")" = "$(printf '%s\n' "${the_files[@]}" | sort)" ] ||
    fail "the earlier release was not replaced file for file: $(ls "$earlier" | tr '\n' ' ')"
fi

# --- Folders that are not an earlier release: refused, and left as they were.
: >"$bin/fail"
declare -A refused
refused[notes]="notes.txt"
refused[extra]="velmora-1.2.2.tar.gz listed, notes.txt not"
refused[foreign]="report.pdf listed"
refused[no-list]="velmora-1.2.2.tar.gz, no SHA256SUMS"
refused[subfolder]="velmora-1.2.2.tar.gz listed, a folder"
for name in "${!refused[@]}"; do
  dir=$tmp/refused-$name
  mkdir "$dir"
  case "$name" in
    notes) echo "my notes" >"$dir/notes.txt" ;;
    extra | subfolder | no-list)
      echo "an older source" >"$dir/velmora-1.2.2.tar.gz"
      [ "$name" = no-list ] || (cd "$dir" && sha256sum velmora-1.2.2.tar.gz >SHA256SUMS)
      [ "$name" != extra ] || echo "my notes" >"$dir/notes.txt"
      [ "$name" != subfolder ] || { mkdir "$dir/velmora-photos" && echo x >"$dir/velmora-photos/a"; }
      ;;
    foreign) echo "a report" >"$dir/report.pdf" && (cd "$dir" && sha256sum report.pdf >SHA256SUMS) ;;
  esac
  before=$(listing "$dir")
  release "refused-$name" "$dir"
  [ "$status" -ne 0 ] || fail "a folder holding ${refused[$name]} was taken for a release"
  tail -n 1 "$log" | grep -qF "not an earlier release" ||
    fail "a folder holding ${refused[$name]}: the last line does not say why: $(tail -n 1 "$log")"
  [ "$(listing "$dir")" = "$before" ] || fail "a folder holding ${refused[$name]} was changed"
done
echo "a file" >"$tmp/a-file"
release refused-file "$tmp/a-file"
[ "$status" -ne 0 ] && tail -n 1 "$log" | grep -qF "is not a folder" ||
  fail "VELMORA_DIST naming a file: $status, $(tail -n 1 "$log")"
[ "$(cat "$tmp/a-file")" = "a file" ] || fail "VELMORA_DIST naming a file: the file was changed"

# --- The builder's own git settings. Those that would change the source
# tarball, in the checkout's config and attributes and in ~/.gitconfig, change
# none of its bytes; those that decide what `git status` shows (files it
# ignores, a checkout another user owns, as in CI's containers) are taken as
# `git status` takes them.
home=$tmp/git-home
mkdir -p "$home/template/info"
echo "* text eol=crlf" >"$home/attributes"
cp "$home/attributes" "$home/template/info/attributes"
printf '*.swp\n.idea/\n' >"$home/ignore"
cat >"$home/.gitconfig" <<EOF
[core]
	autocrlf = true
	eol = crlf
	attributesFile = $home/attributes
	excludesFile = $home/ignore
[init]
	templateDir = $home/template
[tar]
	umask = 0077
[safe]
	directory = *
EOF
owned=$tmp/owned-by-another
git clone -q "$repo" "$owned"
git -C "$owned" config core.autocrlf true
echo "* text eol=crlf" >"$owned/.git/info/attributes"
mkdir "$owned/.idea"
echo "my settings" >"$owned/.idea/workspace.xml"
echo "my swap file" >"$owned/.notes.swp"
if [ "$(id -u)" = 0 ]; then chown -R 4242:4242 "$owned"; fi
[ -z "$(HOME=$home git -C "$owned" status --porcelain)" ] ||
  fail "the checkout with ignored files is not clean to git status: the test is wrong"
checkout=$owned release git-settings "$tmp/git-settings" HOME="$home"
tarball=velmora-$version.tar.gz
if [ "$status" -ne 0 ]; then
  fail "a release with the builder's own git settings ended with $status: $(tail -n 1 "$log")"
else
  ! tar -xzOf "$tmp/git-settings/$tarball" "velmora-$version/CMakeLists.txt" | grep -q $'\r' ||
    fail "the builder's git settings gave the source tarball CRLF line ends"
  cmp -s "$tmp/git-settings/$tarball" "$tmp/out/$tarball" ||
    fail "the builder's git settings changed the source tarball's bytes"
fi

# --- What cannot make a release is refused at once, before anything is
# installed or configured, with a sentence and no git error; a killed run's
# hidden folder is removed.
# case | what the last line must say (empty: the release is made)
early=(
  "read-only|VELMORA_DIST=$tmp/early-read-only cannot be written"
  "date|SOURCE_DATE_EPOCH=2024-01-01 is not a count of seconds since 1970"
  "tarball|$tmp/velmora-$version is not a git checkout"
  "live-leftover|another release is being put into $tmp/early-live-leftover"
  "dead-leftover|"
  "racing-leftover|another release is being put into $tmp/early-racing-leftover"
)
git -C "$repo" archive --prefix="velmora-$version/" HEAD | tar -C "$tmp" -x
for case in "${early[@]}"; do
  name=${case%%|*} message=${case#*|} dir=$tmp/early-${case%%|*}
  rm -f "$bin"/env-* "$bin/deps-ran"
  variables=() checkout='' holder=''
  old_release "$dir"
  case "$name" in
    read-only) echo "$dir" >"$bin/read-only" ;;
    date) variables=(SOURCE_DATE_EPOCH=2024-01-01) ;;
    tarball) checkout=$tmp/velmora-$version ;;
    dead-leftover | live-leftover)
      mkdir "$dir/.velmora-new.Xy12Ab"
      echo "cut short" >"$dir/.velmora-new.Xy12Ab/velmora-$version.tar.gz"
      if [ "$name" = live-leftover ]; then
        (exec {held}<"$dir/.velmora-new.Xy12Ab" && flock "$held" && exec sleep 60) &
        holder=$!
        sleep 0.5
      fi
      ;;
    # Another run, between its mktemp and its flock, which it does under a lock on the folder.
    racing-leftover)
      (exec {d}<"$dir" && flock "$d" && mkdir "$dir/.velmora-new.Rc34Cd" &&
        exec {h}<"$dir/.velmora-new.Rc34Cd" && sleep 3 && flock "$h" && exec {d}<&- && exec sleep 60) &
      holder=$!
      sleep 0.5
      ;;
  esac
  before=$(listing "$dir")
  checkout=$checkout release "early-$name" "$dir" "${variables[@]}"
  [ -z "$holder" ] || kill "$holder"
  : >"$bin/read-only"
  if [ -z "$message" ]; then
    [ "$status" -eq 0 ] && [ "$(ls -A "$dir")" = "$expected" ] ||
      fail "$name: $status, $(tail -n 1 "$log"), the folder holds $(ls -A "$dir" | tr '\n' ' ')"
    continue
  fi
  [ "$status" -ne 0 ] && [ "$(tail -n 1 "$log" | grep -cF "$message")" -eq 1 ] ||
    fail "$name: $status, the last line does not say '$message': $(tail -n 1 "$log")"
  ! grep -q '^fatal:' "$log" || fail "$name: git's own error reached the user: $(grep '^fatal:' "$log")"
  [ ! -e "$bin/deps-ran" ] && [ -z "$(ls "$bin"/env-* 2>/dev/null)" ] ||
    fail "$name was refused only after installing or configuring"
  [ "$(listing "$dir")" = "$before" ] || fail "$name: the earlier release was changed"
done

# --- faketime's date and settings reach every build, and no other preloaded
# library.
rm -f "$bin"/env-*
now=$(date +%s)
faked=$(faketime '+400 days' printenv LD_PRELOAD)
release faketime "$tmp/faketime" LD_PRELOAD=libm.so.6 FAKETIME_DONT_FAKE_MONOTONIC=1 \
  faketime '+400 days'
[ "$status" -eq 0 ] || fail "a release under faketime ended with $status: $(tail -n 1 "$log")"
for target in "${targets[@]}"; do
  clock=$(sed -n 's/^date=//p' "$bin/env-$target" 2>/dev/null)
  days=$(((${clock:-0} - now) / 86400))
  [ "$days" -ge 399 ] && [ "$days" -le 400 ] ||
    fail "$target was configured $days days from now under faketime '+400 days'"
  grep -qxF "LD_PRELOAD=$faked" "$bin/env-$target" ||
    fail "$target was configured with $(grep '^LD_PRELOAD=' "$bin/env-$target"), not LD_PRELOAD=$faked"
  grep -qxF "FAKETIME_DONT_FAKE_MONOTONIC=1" "$bin/env-$target" ||
    fail "faketime's FAKETIME_DONT_FAKE_MONOTONIC did not reach $target's configure"
done

# --- A copy into the folder cut short (a full disk): the earlier release is
# left as it was, and the last line says what failed.
old_release "$tmp/full"
before=$(listing "$tmp/full")
echo "copy $tmp/full" >"$bin/fail"
release full "$tmp/full"
grep -qF "No space left on device" "$log" || fail "the release never met the full disk"
[ "$status" -ne 0 ] && tail -n 1 "$log" | grep -qF "copying the release into $tmp/full failed" ||
  fail "a copy into the folder cut short: $status, $(tail -n 1 "$log")"
[ "$(listing "$tmp/full")" = "$before" ] ||
  fail "a copy cut short changed the earlier release: $(ls -A "$tmp/full" | tr '\n' ' ')"

# --- A folder that cannot be listed: refused, saying so, before its
# SHA256SUMS (which names a file outside it) is even read.
dir=$tmp/unreadable
mkdir "$dir"
echo "an older source" >"$dir/velmora-1.2.2.tar.gz"
echo "someone else's" >"$tmp/victim"
(cd "$dir" && sha256sum velmora-1.2.2.tar.gz ../victim >SHA256SUMS)
before=$(listing "$dir")
echo "unreadable $dir" >"$bin/fail"
release unreadable "$dir"
[ "$status" -ne 0 ] && tail -n 1 "$log" | grep -qF "$dir cannot be listed" ||
  fail "a folder that cannot be listed: $status, $(tail -n 1 "$log")"
[ "$(listing "$dir")" = "$before" ] || fail "a folder that cannot be listed was changed"
[ -f "$tmp/victim" ] || fail "a folder that cannot be listed: ../victim, which its SHA256SUMS names, was deleted"

# --- Two runs at once: the second is refused while the first builds, and
# the first makes its release whole.
rm -f "$bin/go" "$bin"/building-*
echo "release held" >"$bin/fail"
start first "$tmp/first"
first=$pid first_log=$log
if started building-release; then
  release second "$tmp/second" timeout 30
  kill -0 "$first" 2>/dev/null || fail "the first run ended before the second was refused"
  [ "$status" -ne 0 ] && tail -n 1 "$log" | grep -qF "holds the lock (flock) on $repo/build/dist" ||
    fail "a second run at once: $status, $(tail -n 1 "$log")"
  [ ! -e "$tmp/second" ] || fail "a second run at once made its folder"
fi
touch "$bin/go"
status=0
wait "$first" || status=$?
[ "$status" -eq 0 ] && [ "$(ls "$tmp/first")" = "$expected" ] &&
  (cd "$tmp/first" && sha256sum --quiet -c SHA256SUMS) ||
  fail "the first of two runs at once: $status, $(tail -n 1 "$first_log")"
rm -f "$bin/go"

# --- A signal in the middle of a build ends the build too (its late file
# never appears), and the release, which names the signal; the earlier
# release stays. Each run is given the signal's default action, as a
# terminal's shell would, since a background job ignores INT.
for signal in TERM INT HUP; do
  old_release "$tmp/stopped-$signal"
  before=$(listing "$tmp/stopped-$signal")
  rm -f "$bin"/building-* "$bin"/late-*
  echo "release-arm64 slow" >"$bin/fail"
  start "stopped-$signal" "$tmp/stopped-$signal" env --default-signal="$signal"
  started building-release-arm64 || continue
  kill -s "$signal" "$pid"
  status=0
  wait "$pid" || status=$?
  sleep 3
  [ ! -e "$bin/late-release-arm64" ] || fail "the build went on after $signal ended the release"
  [ "$status" -ne 0 ] && tail -n 1 "$log" | grep -qF "stopped by SIG$signal" ||
    fail "$signal in the middle of a build: $status, $(tail -n 1 "$log")"
  [ "$(listing "$tmp/stopped-$signal")" = "$before" ] || fail "$signal changed the earlier release"
done

# --- TERM while the files are renamed into place waits until the new
# release is whole.
old_release "$tmp/renamed"
rm -f "$bin/moving"
echo "slow mv" >"$bin/fail"
start renamed "$tmp/renamed"
if started moving; then
  kill -TERM "$pid"
  status=0
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] && [ "$(ls "$tmp/renamed")" = "$expected" ] &&
    (cd "$tmp/renamed" && sha256sum --quiet -c SHA256SUMS) ||
    fail "TERM while the release was renamed into place: $status, $(ls -A "$tmp/renamed" | tr '\n' ' ')"
fi

# --- A work folder the user cannot open is said to be so, not taken for
# another release holding it. Run as nobody, whom its mode stops; root only.
if [ "$(id -u)" = 0 ]; then
  dir=$tmp/unopenable
  mkdir -p "$dir/tools" "$dir/.git" "$dir/build/dist"
  cp "$release_sh" "$dir/tools/"
  chmod 0300 "$dir/build/dist" && chown -R 65534:65534 "$dir" && chmod 0711 "$tmp"
  status=0
  setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$dir" "$dir/tools/release.sh" \
    >"$tmp/unopenable.log" 2>&1 || status=$?
  [ "$status" -ne 0 ] && tail -n 1 "$tmp/unopenable.log" | grep -qF "$dir/build/dist cannot be opened" ||
    fail "a work folder that cannot be opened: $status, $(tail -n 1 "$tmp/unopenable.log")"
fi

if [ "$failures" -gt 0 ]; then
  echo "release_test: $failures checks failed" >&2
  exit 1
fi
echo "release_test: every check passed (${#cases[@]} failing steps, ${#refused[@]} refused folders)"
