#!/usr/bin/env bash
# The extraction with libdeflate beside the same code built with zlib's decoder and
# beside a bare libdeflate read-decompress-write loop, from one run of this machine; the
# ratios are printed at the end. The two programs take turns, REPS times each (default
# 3), and the medians are compared.
# Usage: bench/extract_bench.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR}
reps=${REPS:-3}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
filter='BM_Extract/|BM_BareReadDecompressWrite|BM_BareUncompressInMemory'
for i in $(seq "$reps"); do
  for prog in extract_bench_zlib extract_bench; do
    "$build/bench/$prog" --benchmark_filter="$filter" --benchmark_min_time=2 \
      --benchmark_out="$out/$prog.$i.json" --benchmark_out_format=json
  done
done
python3 - "$out" "$reps" <<'PY'
import json, statistics, sys
out, reps = sys.argv[1], int(sys.argv[2])
def times(prog):
    runs = {}
    for i in range(1, reps + 1):
        for b in json.load(open(f"{out}/{prog}.{i}.json"))["benchmarks"]:
            runs.setdefault(b["name"], []).append(b["real_time"])
    return {name: statistics.median(t) for name, t in runs.items()}
z, d = times("extract_bench_zlib"), times("extract_bench")
extract = "BM_Extract/real_time"
bare = "BM_BareReadDecompressWrite/libdeflate/real_time"
print(f"\nmedians of {reps} runs (ms):")
print(f"  Extract, libdeflate build        {d[extract]:8.1f}")
print(f"  Extract, zlib build              {z[extract]:8.1f}")
print(f"  bare loop, libdeflate            {d[bare]:8.1f}")
print(f"  bare loop, zlib                  {d['BM_BareReadDecompressWrite/zlib/real_time']:8.1f}")
print(f"  in memory, libdeflate            {d['BM_BareUncompressInMemory/libdeflate/real_time']:8.1f}")
print(f"  in memory, zlib                  {d['BM_BareUncompressInMemory/zlib/real_time']:8.1f}")
print(f"Extract speed-up over the zlib build  {z[extract] / d[extract]:.2f}x (goal >= 2.0)")
print(f"Extract time / bare libdeflate loop   {d[extract] / d[bare]:.2f}x (goal <= 1.25)")
PY
