#!/usr/bin/env bash
# asyncify_test.sh ADVICE NAME...: the functions that Asyncify's ADVICE says
# can reach the page's yield (YieldToBrowser) must be exactly the NAMEs that
# the page's build gives it to rewrite.
set -euo pipefail
advice=$1
shift
[ -s "$advice" ] || { echo "no advice in $advice"; exit 1; }
# "[asyncify] F can change the state due to G": F calls G, which can yield.
edges=$(sed -n 's/^\[asyncify\] \(.*\) can change the state due to \(.*\)$/\1\t\2/p' "$advice")
reach=$'\n'YieldToBrowser$'\n'
grown=true
while $grown; do
  grown=false
  while IFS=$'\t' read -r caller callee; do
    if [[ $reach == *$'\n'"$callee"$'\n'* && $reach != *$'\n'"$caller"$'\n'* ]]; then
      reach+="$caller"$'\n'
      grown=true
    fi
  done <<<"$edges"
done
found=$(grep -vx -e '' -e YieldToBrowser <<<"$reach" | sort)
listed=$(printf '%s\n' "$@" | sort)
if [ "$found" != "$listed" ]; then
  echo "Asyncify must rewrite: $(echo $found)"
  echo "the page's list (VELMORA_ASYNCIFY_ONLY): $(echo $listed)"
  exit 1
fi
echo "the path to the yield: $(echo $found)"
