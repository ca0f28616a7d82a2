#!/usr/bin/env bash
# Runs the extraction benchmark and orvix-pack's benchmark one after the other, so that
# the tool's figures and the engine's stand side by side from one run of this machine.
# The tool's benchmark repeats each measurement REPS times (default 5) in random order
# and compares the medians: the machine's load drifts.
# Usage: bench/pack_bench.sh BUILD_DIR   (ORVIX_PACK_BENCH_MB sets the data size)
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR}
"$(dirname "$0")/extract_bench.sh" "$build"
"$build/bench/pack_bench" --benchmark_repetitions="${REPS:-5}" \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
