# Sourced by the shell tests that run many checks: a scratch folder $work,
# gone at exit, and fail, which counts a failed check and lets the others
# still run, so that one run names every fault.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
