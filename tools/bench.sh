#!/usr/bin/env bash
# Builds the benchmarks in Release, runs them once with repetitions, and
# prints the medians' ratios, all taken from that one run:
#   - the native suite under a private Xvfb;
#   - the model step of the browser build (WebAssembly SIMD) under Node;
#   - the page's and a bare page's frame rates in headless Chromium.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
repetitions=${REPETITIONS:-9}
"$root/tools/deps.sh" check web
cmake -S "$root" -B "$root/build/bench" -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=ON \
  -DVELMORA_BENCH=ON >/dev/null
cmake --build "$root/build/bench" --target velmora_bench -j"$(nproc)" >/dev/null
cmake -S "$root" -B "$root/build/web-bench" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/wasm32-emscripten.cmake" -DVELMORA_TESTS=ON \
  -DVELMORA_BENCH=ON -DVELMORA_TOOLS=OFF >/dev/null
cmake --build "$root/build/web-bench" --target velmora velmora_bench velmora_bare_page \
  -j"$(nproc)" >/dev/null

options=(--benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true
  --benchmark_format=csv)
native=$(xvfb-run -a -s "-screen 0 640x480x24" "$root/build/bench/bench/velmora_bench" \
  "${options[@]}" 2>/dev/null)
# The page's build of the step; the plain and floor runs would only repeat
# what the native suite says.
web=$(cd "$root/build/web-bench/bench" && NODE_PATH=/usr/share/nodejs node --no-experimental-fetch \
  velmora_bench.js --benchmark_filter='BM_StepReactionActive' "${options[@]}" 2>/dev/null |
  sed 's/^"BM_/"web_BM_/')
pages=$(NODE_PATH="$root/build/node/node_modules" node "$root/bench/web/fps.cjs" \
  "$root/build/web-bench/site" "$root/build/web-bench/bare-site" 5)

printf '%s\n%s\n%s\n' "$native" "$web" "$pages" | awk -F, '
  /_median"/ {
    name = $1; gsub(/"/, "", name); sub(/_median$/, "", name); sub(/\/real_time$/, "", name)
    t[name] = $3
    printf "%-28s %12.1f us\n", name, $3 / 1000
  }
  /_fps,/ { fps[$1] = $2; printf "%-28s %12.1f fps\n", $1, $2 }
  END {
    print ""
    printf "baseline step / StepReaction      %5.2f  (goal >= 2.0)\n", t["BM_PlainStep"] / t["BM_StepReactionActive"]
    printf "StepReaction / memory floor       %5.2f  (goal <= 1.10)\n", t["BM_StepReactionActive"] / t["BM_MemoryFloor"]
    printf "display pass / StepReaction       %5.2f  (goal <= 0.5)\n", t["BM_DisplayPass"] / t["BM_StepReactionActive"]
    printf "whole-frame fps / bare-present fps %5.2f  (goal >= 0.75)\n", t["BM_BarePresent"] / t["BM_WholeFrame"]
    printf "WebAssembly step / SSE2 step      %5.2f  (goal <= 1.5)\n", t["web_BM_StepReactionActive"] / t["BM_StepReaction/isa:0"]
    printf "page fps / bare page fps          %5.2f  (goal >= 0.75)\n", fps["page_fps"] / fps["bare_page_fps"]
  }'
