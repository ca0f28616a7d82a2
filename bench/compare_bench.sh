#!/usr/bin/env bash
# The check of a warm 1 GiB, 10,000-file installation beside md5sum over the same
# files: once on every processor this shell may use, once on two of them (the first
# two of its set), each in one run so that the ratios come from the same minutes.
# Usage: bench/compare_bench.sh BUILD_DIR   (ORVIX_COMPARE_BENCH_MB sets the size)
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR}
filter='BM_CheckInstallation|BM_Md5sumInstallation'
cpus=$(taskset -pc $$ | sed 's/.*: //')
two=$(python3 -c "import os; print(','.join(str(c) for c in sorted(os.sched_getaffinity(0))[:2]))")

echo "== all usable processors ($cpus: $(nproc) of them)"
"$build/bench/compare_bench" --benchmark_filter="$filter"
echo "== two processors ($two)"
taskset -c "$two" "$build/bench/compare_bench" --benchmark_filter="$filter"
