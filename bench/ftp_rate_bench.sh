#!/usr/bin/env bash
# The package stage's download rate beside curl's, from vsftpd, in the same run
# (bench/ftp_rate_bench.cpp): on loopback and on links shaped to 100 Mbit/s and to
# 1 Gbit/s with 20 ms delay each way (the slow-link test's vde wire, between network
# namespaces of the run's own, so the machine's network is not touched; the wire is a
# user-space process and may not reach 1 Gbit/s, which the rates show). Each link runs twice: on
# the cores given, and pinned to two of them. The two downloaders alternate in a
# random order over the repetitions; the table gives each one's median rate and the
# ratio of the medians (package stage / curl).
#
# usage: bench/ftp_rate_bench.sh BUILD_DIR
#   ORVIX_FTP_CORES: the cores of the runs (default: all; e.g. 8-14 beside others' work)
#   ORVIX_FTP_PAIR: the two cores of the pinned runs (default 0,1)
#   ORVIX_FTP_REPS: repetitions of each downloader (default 5)
#   ORVIX_FTP_LINKS: which links (default "loopback 1gbit 100mbit")
# Needs root (the namespace, vsftpd's local user).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
bench=$build/bench/ftp_rate_bench
cores=${ORVIX_FTP_CORES:-}
pair=${ORVIX_FTP_PAIR:-0,1}
reps=${ORVIX_FTP_REPS:-5}
links=${ORVIX_FTP_LINKS:-loopback 1gbit 100mbit}
out=$(mktemp -d /tmp/orvix-ftp-rate-XXXXXX)
trap 'rm -rf "$out"' EXIT

# One run in a network namespace of its own: LINK CPUS JSON_OUT. A shaped link is the
# slow-link test's (tests/peers/slow_link.sh: a vde hub and a wirefilter between this
# namespace, where vsftpd listens, and the player's, where the fetches run), with a
# bandwidth cap and 20 ms of delay each way.
run() {
  local link=$1 cpus=$2 json=$3 band="" mib=64
  case $link in
    loopback) ;;
    1gbit) band=125000000 ;;
    100mbit) band=12500000; mib=16 ;;
    *) echo "ftp_rate_bench: unknown link $link" >&2; exit 2 ;;
  esac
  local pin=()
  [ -n "$cpus" ] && pin=(taskset -c "$cpus")
  mkdir -p "$out/link-$link-$cpus"
  ORVIX_FTP_BENCH_MIB=$mib unshare --net bash -c '
    set -euo pipefail
    ip link set lo up
    root=$1 dir=$2 band=$3
    shift 3
    if [ -z "$band" ]; then exec "$@"; fi
    coproc LINK { exec unshare --pid --fork --kill-child=TERM /bin/sh \
        "$root/tests/peers/slow_link.sh" "$dir" 10.77.0.1 10.77.0.2 20 0 0 "$band" 2>"$dir/link.err"; }
    read -r ready pid <&"${LINK[0]}" || true
    if [ "${ready:-}" != READY ]; then cat "$dir/link.err" >&2; exit 1; fi
    status=0
    ORVIX_FTP_HOST=10.77.0.1 ORVIX_FTP_CLIENT_NS=/proc/$pid/ns/net "$@" || status=$?
    link=$LINK_PID
    kill -KILL "$link" 2>/dev/null || true
    wait "$link" 2>/dev/null || true
    exit $status
  ' ftp-rate "$root" "$out/link-$link-$cpus" "$band" "${pin[@]}" "$bench" \
      --benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true \
      --benchmark_out="$json" --benchmark_out_format=json > /dev/null 2> "$json.err" ||
    { echo "ftp_rate_bench: the $link run failed:" >&2; tail -20 "$json.err" >&2; exit 1; }
}

printf '%-9s %-10s %14s %14s %8s\n' link cores "package MB/s" "curl MB/s" ratio
for link in $links; do
  for where in all pair; do
    cpus=$cores
    [ $where = pair ] && cpus=$pair
    json=$out/$link-$where.json
    run "$link" "$cpus" "$json"
    python3 - "$json" "$link" "${cpus:-all}" <<'PY'
import json, statistics, sys
data = json.load(open(sys.argv[1]))
rates = {}
for b in data["benchmarks"]:
    if b.get("run_type") == "iteration" and "error_occurred" not in b:
        rates.setdefault(b["run_name"].split("/")[0], []).append(b["bytes_per_second"] / 1e6)
job = statistics.median(rates["BM_PackageStage"])
curl = statistics.median(rates["BM_Curl"])
print("%-9s %-10s %14.1f %14.1f %8.3f   (%d and %d runs)" %
      (sys.argv[2], sys.argv[3], job, curl, job / curl,
       len(rates["BM_PackageStage"]), len(rates["BM_Curl"])))
PY
  done
done
