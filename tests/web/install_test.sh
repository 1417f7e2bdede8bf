#!/usr/bin/env bash
# install_test.sh CMAKE BUILD SITE: the page that `cmake --install --component page` puts in
# place, which cpack zips for a release, is the site that the build made and
# the browser tests serve, file for file and byte for byte.
set -euo pipefail
cmake=$1 build=$2 site=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cmake" --install "$build" --component page --prefix "$work/page" >/dev/null
if ! diff -r "$site" "$work/page" >&2; then
  echo "FAIL: the installed page is not the site in $site" >&2
  exit 1
fi
echo "The installed page is the site: $(find "$work/page" -type f | wc -l) files."
