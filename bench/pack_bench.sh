#!/usr/bin/env bash
# Runs the extraction benchmark and orvix-pack's benchmark one after the other, so that
# the tool's figures and the engine's stand side by side from one run of this machine.
# Usage: bench/pack_bench.sh BUILD_DIR   (ORVIX_PACK_BENCH_MB sets the data size)
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR}
"$build/bench/extract_bench" --benchmark_filter='BM_Extract/|BM_BareReadDecompressWrite'
"$build/bench/pack_bench"
