#!/usr/bin/env bash
# as-owner.sh COMMAND...: as the checkout's owner when root runs it in someone
# else's checkout (sudo, su -c), so that what it makes stays theirs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
owner=$(stat -c %u "$root")
if [ "$(id -u)" -ne 0 ] || [ "$owner" -eq 0 ]; then exec "$@"; fi
exec setpriv --reuid="$owner" --regid="$(stat -c %g "$root")" --init-groups \
  env HOME="$(getent passwd "$owner" | cut -d: -f6)" "$@"
