#!/usr/bin/env bash
# check_docs_test.sh CHECK_DOCS ROOT: breaks a copy of ROOT's docs in one way
# at a time and checks that CHECK_DOCS (tools/check-docs.pl) then fails and
# names the file and line of the fault; and that what is not a fault (a
# link in code, a URL, a placeholder preset) passes.
set -euo pipefail
check=$1
source=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# A copy of the docs and the presets, everything else linked.
fresh() {
  rm -rf "$work/repo"
  mkdir "$work/repo"
  local entry
  for entry in "$source"/* "$source"/.[!.]*; do
    case "${entry##*/}" in
      README.md | CONTRIBUTING.md | docs | CMakePresets.json | build | .git) ;;
      *) ln -s "$entry" "$work/repo/" ;;
    esac
  done
  cp -r "$source/README.md" "$source/CONTRIBUTING.md" "$source/docs" "$source/CMakePresets.json" \
    "$work/repo/"
}

# append FILE TEXT: adds a paragraph to FILE; prints the line TEXT starts on.
append() {
  local lines
  lines=$(wc -l <"$work/repo/$1")
  printf '\n%s\n' "$2" >>"$work/repo/$1"
  echo $((lines + 2))
}

fresh
out=$("$check" "$work/repo" 2>&1) || fail "the docs as they are fail: $out"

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
  "a missing script|README.md|Run \`./tools/no-such-script.sh\` first.|README.md:@: tools/no-such-script.sh: no such file"
  "a missing tool without ./|docs/README-web.md|\`tools/gone.sh web\` does it.|docs/README-web.md:@: tools/gone.sh: no such file"
  "a second page weight|CONTRIBUTING.md|The page weighs 151 KB with gzip.|CONTRIBUTING.md:@: the page's weight with gzip is 151 here"
  "a second test time, across a line break|README.md|The whole command took 99
minutes.|README.md:@: the test command's minutes from nothing is 99 here"
  "another palette ratio|docs/README-linux.md|A palette cut it to a tenth of its weight.|docs/README-linux.md:@: the page icon's weight with a palette is tenth here"
  "a version by hand that is not the project's|README.md|Get \`velmora_0.9.1_amd64.deb\`.|README.md:@: the version in a file name is 0.9.1"
)
for row in "${faults[@]}"; do
  # A row may hold a line break: read to its end.
  IFS='|' read -r -d '' name file text want <<<"$row" || true
  want=${want%$'\n'}
  [ -n "$want" ] || fail "$name: the table row says nothing to look for"
  fresh
  line=$(append "$file" "$text")
  status=0
  out=$("$check" "$work/repo" 2>&1) || status=$?
  [ "$status" -eq 1 ] || fail "$name: status $status, expected 1: $out"
  grep -qF "${want//@/$line}" <<<"$out" || fail "$name: the report lacks '${want//@/$line}': $out"
done

# A tracked figure that the docs no longer give at all means its pattern has
# gone stale: the check says so rather than tracking nothing.
fresh
sed -i 's/KB with gzip/KB gzipped/g' "$work/repo"/*.md "$work/repo"/docs/*.md
out=$("$check" "$work/repo" 2>&1) && fail "a figure found nowhere passes: $out"
grep -qF "the page's weight with gzip is nowhere in the docs" <<<"$out" ||
  fail "a figure found nowhere: the report lacks it: $out"

# Not faults: a link inside code, URLs, placeholders, a preset of the right kind.
fresh
append README.md '    [not a link](nowhere.md) cmake --preset NAME' >/dev/null
append README.md 'See [the site](https://example.org/missing.md), `[x](gone.md)`,
[mail](mailto:someone@example.org) and `cmake --build --preset release`.' >/dev/null
out=$("$check" "$work/repo" 2>&1) || fail "what is not a fault fails: $out"

[ "$failures" -eq 0 ] || exit 1
echo "check-docs.pl: ${#faults[@]} faults found, none where there is none"
