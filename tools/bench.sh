#!/usr/bin/env bash
# Builds the benchmarks in Release, runs them once under a private Xvfb with
# repetitions, and prints the medians' ratios, all taken from that one run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
repetitions=${REPETITIONS:-9}
"$root/tools/deps.sh" test
cmake -S "$root" -B "$root/build/bench" -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=ON \
  -DVELMORA_BENCH=ON >/dev/null
cmake --build "$root/build/bench" --target velmora_bench -j"$(nproc)" >/dev/null

csv=$(xvfb-run -a -s "-screen 0 640x480x24" "$root/build/bench/bench/velmora_bench" \
  --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
  --benchmark_format=csv 2>/dev/null)

echo "$csv" | awk -F, '
  /_median"/ {
    name = $1; gsub(/"/, "", name); sub(/_median$/, "", name); sub(/\/real_time$/, "", name)
    t[name] = $3
    printf "%-28s %12.1f us\n", name, $3 / 1000
  }
  END {
    print ""
    printf "baseline step / StepReaction      %5.2f  (goal >= 2.0)\n", t["BM_PlainStep"] / t["BM_StepReactionActive"]
    printf "StepReaction / memory floor       %5.2f  (goal <= 1.10)\n", t["BM_StepReactionActive"] / t["BM_MemoryFloor"]
    printf "display pass / StepReaction       %5.2f  (goal <= 0.5)\n", t["BM_DisplayPass"] / t["BM_StepReactionActive"]
    printf "whole-frame fps / bare-present fps %5.2f  (goal >= 0.75)\n", t["BM_BarePresent"] / t["BM_WholeFrame"]
  }'
