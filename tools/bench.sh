#!/usr/bin/env bash
# Builds the benchmarks in Release, runs them once with repetitions (native
# under a private Xvfb, Clang's display pass, the page's build under Node, the
# pages in Chromium, Firefox and WebKit) and has bench/report.awk print the
# medians' ratios, all from that one run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
repetitions=${REPETITIONS:-9}
"$root/tools/deps.sh" check clang web
# The native, Clang and browser builds of the benchmarks (CMakePresets.json);
# the snapshot tool says which model state the timed page shows.
cd "$root"
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
for preset in gcc:bench-gcc clang:bench-clang web-bench:bench-web; do
  cmake --preset "${preset%%:*}" >/dev/null
  cmake --build --preset "${preset#*:}" >/dev/null
done

options=(--benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true
  --benchmark_format=csv)
native=$(xvfb-run -a -s "-screen 0 640x480x24" "$root/build/gcc/bench/velmora_bench" \
  "${options[@]}" 2>/dev/null)
clang=$("$root/build/clang/bench/velmora_bench" --benchmark_filter='BM_DisplayPass$' \
  "${options[@]}" 2>/dev/null | sed 's/^"BM_/"clang_BM_/')
# The page's build of the step and of the display pass; the plain and floor
# runs would only repeat what the native suite says.
web=$(cd "$root/build/web-bench/bench" && NODE_PATH=/usr/share/nodejs node --no-experimental-fetch \
  velmora_bench.js --benchmark_filter='BM_StepReactionActive|BM_DisplayPass$' "${options[@]}" \
  2>/dev/null | sed 's/^"BM_/"web_BM_/')
# Firefox draws with WebGL only in a window.
pages=$(NODE_PATH="$root/build/node/node_modules" \
  VELMORA_SNAPSHOT="$root/build/gcc/tools/snapshot/velmora-snapshot" \
  xvfb-run -a -s "-screen 0 1280x1024x24" node "$root/bench/web/fps.cjs" \
  "$root/build/web-bench/site" "$root/build/web-bench/timed-site" \
  "$root/build/web-bench/bare-site" "$root/build/web-bench/alone-site" 7)
# What a visitor downloads, compressed as servers send it.
weight=0
for file in "$root/build/web-bench/site"/*; do
  weight=$((weight + $(gzip -9c "$file" | wc -c)))
done

printf '%s\n%s\n%s\n%s\npage_weight,%s\n' "$native" "$clang" "$web" "$pages" "$weight" |
  awk -F, -f "$root/bench/report.awk"
