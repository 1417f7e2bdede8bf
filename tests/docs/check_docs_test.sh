#!/usr/bin/env bash
# check_docs_test.sh CHECK_DOCS ROOT: breaks a copy of ROOT's docs in one way
# at a time and checks that CHECK_DOCS (check-docs.pl beside it) then fails and
# names the file and line of the fault; and that what is not a fault (a
# link in code, a URL, a placeholder preset) passes. Where git is there, some
# copies are git checkouts, whose untracked files a doc may not lean on.
set -euo pipefail
check=$1
source=$(cd "$2" && pwd)
# shellcheck source=../support/checks.sh
source "$(dirname "$0")/../support/checks.sh"

has_git=false
if command -v git >/dev/null; then has_git=true; fi

# fresh [git]: a copy of ROOT without its build folders, its git or the
# user's own presets, as a source tarball has none; with git, a checkout that
# tracks all of it. (A copy, not links to ROOT: git would track a link, not
# the files in the folder it names.)
fresh() {
  rm -rf "$work/repo"
  mkdir "$work/repo"
  tar -C "$source" --exclude='./build*' --exclude=./dist --exclude=./.git \
    --exclude=./CMakeUserPresets.json -cf - . | tar -C "$work/repo" -xf -
  if [ "${1:-}" = git ]; then
    git -C "$work/repo" init -q
    git -C "$work/repo" add -A
  fi
}

# append FILE TEXT: adds a paragraph to FILE; prints the line TEXT starts on.
append() {
  local lines
  lines=$(wc -l <"$work/repo/$1")
  printf '\n%s\n' "$2" >>"$work/repo/$1"
  echo $((lines + 2))
}

# fault NAME FILE TEXT WANT: appends TEXT to FILE of the copy; the check must
# then fail and report WANT, @ standing for the line TEXT starts on.
tried=0
fault() {
  local line status=0 out
  line=$(append "$2" "$3")
  out=$("$check" "$work/repo" 2>&1) || status=$?
  [ "$status" -eq 1 ] || fail "$1: status $status, expected 1: $out"
  grep -qF "${4//@/$line}" <<<"$out" || fail "$1: the report lacks '${4//@/$line}': $out"
  tried=$((tried + 1))
}

fresh
out=$("$check" "$work/repo" 2>&1) || fail "the docs as they are fail: $out"
if $has_git; then
  fresh git
  out=$("$check" "$work/repo" 2>&1) || fail "the docs as they are fail in a git checkout: $out"
fi

# name | file | text appended | what the report must say, @ for the line
faults=(
  "a link to a missing file|README.md|See [the guide](docs/no-such-guide.md).|README.md:@: the link to docs/no-such-guide.md"
  "a link from docs/ to a missing file|docs/testing.md|See [the readme](../READMEE.md).|docs/testing.md:@: the link to ../READMEE.md: no file READMEE.md"
  "a missing image|docs/README-linux.md|![a picture](images/no-such.png)|docs/README-linux.md:@: the link to images/no-such.png"
  "a missing anchor in another file|CONTRIBUTING.md|See [it](docs/testing.md#no-such-section).|CONTRIBUTING.md:@: the link to docs/testing.md#no-such-section: docs/testing.md has no heading #no-such-section"
  "a missing anchor in the same file|docs/testing.md|See [above](#nowhere-above).|docs/testing.md:@: the link to #nowhere-above"
  "a reference link to a missing file|README.md|[guide]: docs/gone.md|README.md:@: the link to docs/gone.md"
  "an unknown preset|docs/README-windows.md|    cmake --preset windows-msvc|docs/README-windows.md:@: --preset windows-msvc"
  "a configure preset as a test preset|CONTRIBUTING.md|    ctest --preset release|CONTRIBUTING.md:@: --preset release: CMakePresets.json has no test preset"
  "a hidden preset|README.md|Run \`cmake --build --preset suite\`.|README.md:@: --preset suite: CMakePresets.json has no build preset"
  "a hidden configure preset|docs/testing.md|    cmake --preset optimised|docs/testing.md:@: --preset optimised: CMakePresets.json has no configure preset"
  "a build preset as a workflow preset|README.md|    cmake --workflow --preset bench-gcc|README.md:@: --preset bench-gcc: CMakePresets.json has no workflow preset"
  "a configure preset as a package preset|CONTRIBUTING.md|Then \`cpack --preset release\`.|CONTRIBUTING.md:@: --preset release: CMakePresets.json has no package preset"
  "a missing script|README.md|Run \`./tools/no-such-script.sh\` first.|README.md:@: tools/no-such-script.sh: no such file"
  "a missing tool without ./|docs/README-web.md|\`tools/gone.sh web\` does it.|docs/README-web.md:@: tools/gone.sh: no such file"
  "a version by hand that is not the project's|README.md|Get \`velmora_0.9.1_amd64.deb\`.|README.md:@: the version in a file name is 0.9.1"
)
for row in "${faults[@]}"; do
  IFS='|' read -r name file text want <<<"$row"
  [ -n "$want" ] || fail "$name: the table row says nothing to look for"
  fresh
  fault "$name" "$file" "$text" "$want"
done

# Files the work tree holds and the repository does not: a build's output,
# a draft, a script not yet added, the user's own presets. In a git checkout
# no doc may lean on them; the user's presets count nowhere.
# name | git or not | file made | its text | doc | text appended | report
local_files=(
  "a link to an ignored file under build/|git|build/gcc/notes.md|# Notes|README.md|See [the notes](build/gcc/notes.md).|README.md:@: the link to build/gcc/notes.md: no file build/gcc/notes.md tracked by git"
  "a link to an untracked draft|git|docs/draft.md|# Draft|docs/testing.md|See [the draft](draft.md#draft).|docs/testing.md:@: the link to draft.md#draft: no file docs/draft.md tracked by git"
  "an untracked script|git|tools/mine.sh|#!/bin/sh|CONTRIBUTING.md|Run \`./tools/mine.sh\` first.|CONTRIBUTING.md:@: tools/mine.sh: no such file tracked by git"
  "a preset in CMakeUserPresets.json|-|CMakeUserPresets.json|{\"version\": 6, \"configurePresets\": [{\"name\": \"mine\", \"inherits\": \"gcc\"}]}|docs/README-linux.md|    cmake --preset mine|docs/README-linux.md:@: --preset mine: CMakePresets.json has no configure preset mine"
)
skipped=0
for row in "${local_files[@]}"; do
  IFS='|' read -r name mode made content file text want <<<"$row"
  if [ "$mode" = git ] && ! $has_git; then
    skipped=$((skipped + 1))
    continue
  fi
  fresh "$mode"
  mkdir -p "$work/repo/$(dirname "$made")"
  printf '%s\n' "$content" >"$work/repo/$made"
  fault "$name" "$file" "$text" "$want"
done

# A checkout that git cannot read is an error, not a folder to take as it is.
if $has_git; then
  fresh
  echo 'gitdir: /nonexistent' >"$work/repo/.git"
  status=0
  out=$("$check" "$work/repo" 2>&1) || status=$?
  { [ "$status" -ne 0 ] && grep -qF 'git ls-files failed' <<<"$out"; } ||
    fail "a checkout git cannot read: status $status: $out"
fi

# Not faults: a link inside code, URLs, placeholders, a preset of the right
# kind, a preset from a file that CMakePresets.json includes.
fresh
append README.md '    [not a link](nowhere.md) cmake --preset NAME' >/dev/null
append README.md 'See [the site](https://example.org/missing.md), `[x](gone.md)`,
[mail](mailto:someone@example.org), `cmake --build --preset release`,
`cmake --workflow --preset package` and `cpack --preset deb`.' >/dev/null
echo '{"version": 6, "configurePresets": [{"name": "included"}]}' >"$work/repo/cmake/more.json"
sed -i '1s|{|{"include": ["cmake/more.json"],|' "$work/repo/CMakePresets.json"
append README.md '    cmake --preset included' >/dev/null
out=$("$check" "$work/repo" 2>&1) || fail "what is not a fault fails: $out"
if $has_git; then
  fresh git
  append docs/testing.md 'The [scripts](../tools/) and [this test](../tests/docs) are tracked.' >/dev/null
  out=$("$check" "$work/repo" 2>&1) || fail "tracked folders fail in a git checkout: $out"
fi

[ "$failures" -eq 0 ] || exit 1
left=""
[ "$skipped" -eq 0 ] || left=" ($skipped cases of a git checkout left out: no git)"
echo "check-docs.pl: $tried faults found, none where there is none$left"
