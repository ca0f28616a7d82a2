#!/usr/bin/env bash
# The cost of a whole update at scale: a release of 100,000 files (1 GiB, a mix of
# small compressible files, textures and incompressible media), an older installation
# of it (5 % of its areas changed, 1 % of the other files missing), and orvix-job
# running the whole update against the local publisher (lighttpd and the FTP server in
# a network namespace of their own). Reports each phase's time, bytes and rate, and the
# job's peak memory beside that of the same job on a release of 10 files (the fixed
# base), once without the progress pauses and once with the product's pauses. Ends
# with the single-phase benchmarks of the same build for the cost per byte, and the
# same phases done by the engine alone on the same trees, beside bare loops of the
# same work (bench/scale_phase_bench.cpp), and the re-check of the unchanged release
# with and without the digest cache (bench/recheck_bench.sh).
#
# With ORVIX_SCALE_SIGNED=1 it also measures the cost of a signed release: the scale
# release and its server lists are signed with the test key "old", and the job runner
# built with the test keys (BUILD_DIR/tests/patch/orvix-job-signed, which takes only
# signed releases and checks every file against the manifest) runs beside orvix-job on
# the same trees, without pauses, alternating, ORVIX_SCALE_PAIRS times each (default 3);
# it prints each run's phase times and the ratio of the median whole-job times. This
# adds about 2 x ORVIX_SCALE_PAIRS whole updates to the run, so it is not in the default.
#
# usage: bench/scale_bench.sh BUILD_DIR
#   ORVIX_SCALE_FILES, ORVIX_SCALE_BYTES: the release's size (100000, 1073741824)
#   ORVIX_SCALE_WORK: where the trees go (default /var/tmp; needs about 4 GiB)
#   ORVIX_SCALE_KEEP=1: keep them afterwards
#   ORVIX_SCALE_TREES=DIR: use the trees a kept run left in DIR instead of making them
#   ORVIX_SCALE_QUICK=1: only the update without pauses and the re-check, and no
#     single-phase benchmarks
#   ORVIX_SCALE_SIGNED=1: the signed runs beside the unsigned ones (above)
#   ORVIX_SCALE_PAIRS: how many of each the signed comparison runs (3)
# Needs root (the network namespace, port 21).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
files=${ORVIX_SCALE_FILES:-100000}
bytes=${ORVIX_SCALE_BYTES:-1073741824}
if [ -n "${ORVIX_SCALE_TREES:-}" ]; then
  work=$(cd "$ORVIX_SCALE_TREES" && pwd)
else
  work=$(mktemp -d "${ORVIX_SCALE_WORK:-/var/tmp}/orvix-scale-XXXXXX")
  [ "${ORVIX_SCALE_KEEP:-0}" = 1 ] || trap 'rm -rf "$work"' EXIT
  chmod 755 "$work"
fi
pack=$build/tools/orvix-pack
job=$build/tools/orvix-job
signed_job=$build/tests/patch/orvix-job-signed
signed=${ORVIX_SCALE_SIGNED:-0}
pairs=${ORVIX_SCALE_PAIRS:-3}
if [ "$signed" = 1 ] && [ ! -x "$signed_job" ]; then
  echo "scale_bench: $signed_job is missing (build the target orvix-job-signed)" >&2
  exit 1
fi
. "$root/scripts/lib/publisher.sh"

# A release of `count` files and `size` bytes, published under $work/$name.
publish() {
  local name=$1 count=$2 size=$3 dir=$work/$1
  mkdir -p "$dir"
  python3 "$root/bench/scale/make_trees.py" "$dir/release" "$dir/old" --files "$count" --bytes "$size"
  publisher_release "$dir" "$pack" "$dir/release" "$build/launcher" 8000000 Scale scale-pw > /dev/null
}

# Signs the release published under $work/$1 and its two server lists with the test
# key "old", as release 1 for the server lists' version; the packages are signed where
# they lie (hard links), and only the manifest and the signatures are added to what
# the publisher serves, so the unsigned job sees the same files as before.
sign_release() {
  local dir=$work/$1
  local stage=$dir/signing key=$work/old.pem
  install -m 600 "$root/tests/fixtures/signing/old.pem" "$key"
  rm -rf "$stage" && mkdir "$stage"
  cp "$dir/web/sv/Compress.fix" "$dir/web/sv/VersionCheck.vck" "$dir/web/sv/OrvexVersionCheck.vck" \
      "$stage/"
  cp -al "$dir/ftp/patch/pkg" "$stage/pkg"
  "$pack" sign "$stage" --key "$key" --number 1 --launcher-dir "$dir/ftp/patch" \
      --server-list "$dir/web/skyvault_full/Config.ini" --server-list "$dir/web/sv/Config.ini"
  cp "$stage/Release.manifest" "$stage/Release.manifest.sig" "$dir/web/sv/"
  rm -rf "$stage" "$key"
  chmod -R a+rX "$dir/web"
}

# One update of a fresh copy of the older installation by the job runner JOB (default
# orvix-job): its events, time-stamped, and the job's peak resident memory in KiB.
run() {
  local name=$1 label=$2 dir=$work/$1 runner=${JOB:-$job} i
  shift 2
  rm -rf "$dir/game" && cp -a "$dir/old" "$dir/game"
  cp "$build/launcher/Orvix.exe" "$build/launcher/Interface.dll" "$dir/game/"
  printf '#!/bin/sh\necho started > client.txt\n' > "$dir/game/Skyvault.exe"
  chmod 755 "$dir/game/Skyvault.exe"
  rm -f "$dir/ftp-sent.log"
  sync
  publisher_serve "$dir" "$root" bash -c \
      '/usr/bin/time -f %M -o "$1/rss-$2" "$3" "$1/game" "${@:5}" 2> "$1/stderr-$2" | python3 "$4/bench/scale/stamp.py" > "$1/events-$2"' \
      run "$dir" "$label" "$runner" "$root" "$@"
  for i in $(seq 50); do [ -f "$dir/game/client.txt" ] && break; sleep 0.1; done
  [ -f "$dir/game/client.txt" ] || { echo "scale_bench: the $label job did not launch the client" >&2; exit 1; }
  rm "$dir/game/client.txt"
  mv "$dir/ftp-sent.log" "$dir/ftp-sent-$label.log"
  # The update must end with exactly the release's files.
  diff -rq "$dir/release/data" "$dir/game/data" > /dev/null ||
    { echo "scale_bench: the $label job left files that differ from the release" >&2; exit 1; }
}

if [ -z "${ORVIX_SCALE_TREES:-}" ]; then
  echo "scale_bench: making the trees ($files files, $bytes bytes) in $work"
  publish base 10 100000
  publish scale "$files" "$bytes"
fi
entries=$("$pack" inspect "$work/scale/web/sv/Compress.fix" | python3 -c 'import json,sys; print(len(json.load(sys.stdin)["entries"]))' 2>/dev/null || echo "$files")

run base base --no-pauses
run scale nopause --no-pauses
labels=nopause
if [ "${ORVIX_SCALE_QUICK:-0}" != 1 ]; then
  run scale pauses
  labels="nopause pauses"
fi

base_kb=$(cat "$work/base/rss-base")
echo
echo "cores: $(nproc); catalogue entries: $entries"
for label in $labels; do
  echo
  echo "== the update, $([ $label = nopause ] && echo 'without the progress pauses' || echo "with the product's pauses")"
  python3 "$root/bench/scale/phases.py" "$work/scale/events-$label" "$work/scale/release" "$work/scale/old" \
      "$work/scale/ftp/patch/pkg" "$work/scale/ftp-sent-$label.log" "$work/scale/web/sv/Compress.fix"
  kb=$(cat "$work/scale/rss-$label")
  echo "peak memory: $kb KiB; the 10-file job's (the base): $base_kb KiB; beyond the base:" \
       "$(( (kb - base_kb) * 1024 / entries )) bytes per catalogue entry"
done

if [ "$signed" = 1 ]; then
  echo
  echo "== a signed release: orvix-job-signed beside orvix-job, alternating, without pauses"
  sign_release scale
  # Each pair in the other order from the one before, so that neither kind always
  # follows the other.
  for i in $(seq "$pairs"); do
    if [ $((i % 2)) = 1 ]; then
      run scale "unsigned-$i" --no-pauses
      JOB=$signed_job run scale "signed-$i" --no-pauses
    else
      JOB=$signed_job run scale "signed-$i" --no-pauses
      run scale "unsigned-$i" --no-pauses
    fi
  done
  for i in $(seq "$pairs"); do
    for kind in unsigned signed; do
      echo
      echo "-- $kind, run $i"
      python3 "$root/bench/scale/phases.py" "$work/scale/events-$kind-$i" "$work/scale/release" \
          "$work/scale/old" "$work/scale/ftp/patch/pkg" "$work/scale/ftp-sent-$kind-$i.log" \
          "$work/scale/web/sv/Compress.fix" | tee "$work/scale/phases-$kind-$i"
      echo "peak memory: $(cat "$work/scale/rss-$kind-$i") KiB"
    done
  done
  echo
  python3 - "$work/scale" "$pairs" <<'PY'
import statistics, sys
work, pairs = sys.argv[1], int(sys.argv[2])
def whole(kind, i):
    for line in open("%s/phases-%s-%d" % (work, kind, i)):
        if line.startswith("whole job"):
            return float(line.split()[-1])
rows = [(whole("unsigned", i), whole("signed", i)) for i in range(1, pairs + 1)]
print("%-6s %12s %12s %8s" % ("run", "unsigned s", "signed s", "ratio"))
for i, (u, s) in enumerate(rows, 1):
    print("%-6d %12.3f %12.3f %8.4f" % (i, u, s, s / u))
mu, ms = statistics.median(r[0] for r in rows), statistics.median(r[1] for r in rows)
print("%-6s %12.3f %12.3f %8.4f" % ("median", mu, ms, ms / mu))
PY
fi

echo
echo "== re-checking the unchanged release, with and without the digest cache (bench/recheck_bench.sh)"
ORVIX_RECHECK_TREE="$work/scale" "$root/bench/recheck_bench.sh" "$build"

[ "${ORVIX_SCALE_QUICK:-0}" = 1 ] && exit 0
echo
echo "== the single-phase benchmarks of this build"
"$build/bench/catalogue_bench" --benchmark_filter=BM_CatalogueLoad 2>/dev/null | grep BM_ || true
"$build/bench/compare_bench" 2>/dev/null | grep BM_ || true
"$build/bench/extract_bench" --benchmark_filter='BM_Extract/|BM_BareReadDecompressWrite/libdeflate' \
    2>/dev/null | grep BM_ || true
echo
echo "== the same phases by the engine alone, in-process, on these trees (the same files),"
echo "   and bare loops of the same reads, hashes, decodes and writes (BM_ScaleBare*)"
ORVIX_SCALE_TREE="$work/scale" "$build/bench/scale_phase_bench" 2>/dev/null | grep BM_ || true
