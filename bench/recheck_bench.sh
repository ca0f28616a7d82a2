#!/usr/bin/env bash
# Re-checking an unchanged installation: the check that reads every file, the check
# with the digest cache, and a bare stat walk of the same catalogue paths, each with a
# cold page cache (dropped before the run) and warm (the same run once more), on the
# cores given, with each run's peak memory (bench/recheck_bench.cpp).
#
# The tree is the scale benchmark's release (100,000 files, 1 GiB; bench/scale/
# make_trees.py) and its catalogue and digest list (orvix-pack build), installed as a
# copy under the tree; a tree that bench/scale_bench.sh published (its scale/ folder)
# serves as well, and scale_bench.sh runs this on its own trees at its end. Needs root
# to drop the page cache; where that is refused, each file's pages are dropped with
# posix_fadvise(DONTNEED) instead (said in the output).
#
# usage: bench/recheck_bench.sh BUILD_DIR
#   ORVIX_RECHECK_TREE: where the tree is, or is made (default /var/tmp/orvix-recheck;
#     about 2.2 GiB); kept afterwards
#   ORVIX_RECHECK_CPUS: the core sets to run on, separated by spaces ("8-14 0,1")
#   ORVIX_RECHECK_RUNS: runs of each measurement, of which the median is shown (5)
#   ORVIX_SCALE_FILES, ORVIX_SCALE_BYTES: the release's size (100000, 1073741824)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
tree=${ORVIX_RECHECK_TREE:-/var/tmp/orvix-recheck}
cpus=${ORVIX_RECHECK_CPUS:-"8-14 0,1"}
bench=$build/bench/recheck_bench
mkdir -p "$tree"
if [ -f "$tree/web/sv/Compress.fix" ]; then
  # A tree that bench/scale_bench.sh published.
  catalogue=$tree/web/sv/Compress.fix list=$tree/web/sv/VersionCheck.vck
else
  catalogue=$tree/out/Compress.fix list=$tree/out/VersionCheck.vck
fi
if [ ! -f "$catalogue" ]; then
  rm -rf "$tree/release" "$tree/old" "$tree/out"
  python3 "$root/bench/scale/make_trees.py" "$tree/release" "$tree/old" \
      --files "${ORVIX_SCALE_FILES:-100000}" --bytes "${ORVIX_SCALE_BYTES:-1073741824}"
  rm -rf "$tree/old"
  "$build/tools/orvix-pack" build "$tree/release" "$tree/out" --package-folder pkg \
      --package-size 8000000 > /dev/null
  rm -rf "$tree/out/pkg"
fi
game=$tree/game/
rm -rf "$game" && cp -a "$tree/release" "$game" && mkdir -p "$game/fix"

how=drop_caches
cold() {
  sync
  if [ "$how" = drop_caches ] && ! { echo 3 > /proc/sys/vm/drop_caches; } 2> /dev/null; then
    how=fadvise
  fi
  if [ "$how" = fadvise ]; then
    python3 - "$game" <<'PY'
import os, sys
for folder, _, names in os.walk(sys.argv[1]):
    for name in names:
        fd = os.open(os.path.join(folder, name), os.O_RDONLY)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        os.close(fd)
PY
  fi
}

# measure LABEL CPUS MODE cold|warm: RUNS runs (each after a drop of the page cache
# when cold); prints each run's seconds, their median and the largest peak memory.
measure() {
  local label=$1 set=$2 mode=$3 temp=$4 i line secs="" kb=0 k answered
  for i in $(seq "$runs"); do
    [ "$temp" = cold ] && cold
    line=$(/usr/bin/time -f %M -o "$tree/rss" taskset -c "$set" "$bench" "$game" \
        "$catalogue" "$list" "$mode")
    case $line in *FAILED*) echo "recheck_bench: $line" >&2; exit 1;; esac
    k=$(cat "$tree/rss"); [ "$k" -gt "$kb" ] && kb=$k
    secs="$secs $(sed 's/.*seconds=\([0-9.]*\).*/\1/' <<< "$line")"
    answered=$(sed 's/.*answered=\([0-9]*\).*/\1/' <<< "$line")
    bytes=$(sed 's/.*cache_bytes=\([0-9]*\).*/\1/' <<< "$line")
  done
  median=$(tr ' ' '\n' <<< "$secs" | grep . | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  printf '%-24s median %8.4f s  runs:%s  answered %s  peak %s KiB\n' "$label" "$median" "$secs" \
      "$answered" "$kb"
  eval "sec_${mode}_$temp=$median rss_${mode}_$temp=$kb bytes_${mode}_$temp=$bytes"
}

runs=${ORVIX_RECHECK_RUNS:-5}
files=$(grep -c '' "$list" | awk '{print int($1/2)}')
echo "re-check of an unchanged installation of $files listed files; $runs runs each"
for set in $cpus; do
  echo
  echo "== cores $set ($(taskset -c "$set" nproc) usable)"
  rm -f "$game/fix/Digest.cache"
  measure "check, cold" "$set" check cold
  measure "check, warm" "$set" check warm
  saved=$runs; runs=1
  measure "cache made (reads all)" "$set" cache first
  runs=$saved
  measure "with the cache, cold" "$set" cache cold
  measure "with the cache, warm" "$set" cache warm
  measure "stat walk, cold" "$set" stat cold
  measure "stat walk, warm" "$set" stat warm
  python3 - "$sec_check_cold" "$sec_cache_cold" "$sec_stat_cold" "$sec_cache_warm" \
      "$sec_stat_warm" "$rss_check_warm" "$rss_cache_warm" "$files" "$bytes_cache_warm" "$how" <<'PY'
import sys
check, cache, stat, warm, stat_warm = map(float, sys.argv[1:6])
rss_check, rss_cache, files, cache_bytes = map(int, sys.argv[6:10])
print("page cache dropped by %s" % sys.argv[10])
print("cold: check %.3f s; with the cache %.3f s, %.1fx faster; stat walk %.3f s, cache/stat %.2f"
      % (check, cache, check / cache, stat, cache / stat))
print("warm: with the cache %.1f ms; stat walk %.1f ms" % (warm * 1000, stat_warm * 1000))
print("memory: peak with the cache beyond the check without it %+d bytes per file;"
      " the cache's records in memory %d bytes per file"
      % ((rss_cache - rss_check) * 1024 // files, cache_bytes // files))
PY
done
