#!/usr/bin/env bash
# Re-checking an unchanged installation: the check that reads every file, the check
# with the digest cache, and a bare stat walk of the same catalogue paths, each with a
# cold page cache (dropped before the run) and warm (the same run once more), on the
# cores given, with each run's peak memory (bench/recheck_bench.cpp).
#
# The tree is the scale benchmark's release (100,000 files, 1 GiB; bench/scale/
# make_trees.py) and its catalogue and digest list (orvix-pack build), installed as a
# copy under the tree. Needs root to drop the page cache; where that is refused, each
# file's pages are dropped with posix_fadvise(DONTNEED) instead (said in the output).
#
# usage: bench/recheck_bench.sh BUILD_DIR
#   ORVIX_RECHECK_TREE: where the tree is, or is made (default /var/tmp/orvix-recheck;
#     about 2.2 GiB); kept afterwards
#   ORVIX_RECHECK_CPUS: the core sets to run on, separated by spaces ("8-14 0,1")
#   ORVIX_SCALE_FILES, ORVIX_SCALE_BYTES: the release's size (100000, 1073741824)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
tree=${ORVIX_RECHECK_TREE:-/var/tmp/orvix-recheck}
cpus=${ORVIX_RECHECK_CPUS:-"8-14 0,1"}
bench=$build/bench/recheck_bench
mkdir -p "$tree"
if [ ! -f "$tree/out/Compress.fix" ]; then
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

# run LABEL CPUS MODE: one process; prints its line and its peak memory.
run() {
  local label=$1 set=$2 mode=$3 line kb
  line=$(/usr/bin/time -f %M -o "$tree/rss" taskset -c "$set" "$bench" "$game" \
      "$tree/out/Compress.fix" "$tree/out/VersionCheck.vck" "$mode")
  kb=$(cat "$tree/rss")
  printf '%-28s %s peak_kib=%s\n' "$label" "$line" "$kb"
  eval "rss_${mode}_$4=$kb"
  eval "sec_${mode}_$4=$(sed 's/.*seconds=\([0-9.]*\).*/\1/' <<< "$line")"
}

echo "recheck of an unchanged installation: $(wc -l < "$tree/out/VersionCheck.vck" | awk '{print $1/2}') listed files"
for set in $cpus; do
  echo
  echo "== cores $set"
  rm -f "$game/fix/Digest.cache"
  cold; run "check, cold" "$set" check cold
  run "check, warm" "$set" check warm
  run "cache made (reads all)" "$set" cache first
  cold; run "cache, cold" "$set" cache cold
  run "cache, warm" "$set" cache warm
  cold; run "stat walk, cold" "$set" stat cold
  run "stat walk, warm" "$set" stat warm
  files=$(grep -c '' "$tree/out/VersionCheck.vck" | awk '{print int($1/2)}')
  python3 - "$sec_check_cold" "$sec_cache_cold" "$sec_stat_cold" "$sec_cache_warm" \
      "$rss_check_warm" "$rss_cache_warm" "$files" "$how" <<'PY'
import sys
check, cache, stat, warm = map(float, sys.argv[1:5])
rss_check, rss_cache, files = map(int, sys.argv[5:8])
print("cold page cache by %s" % sys.argv[8])
print("cold: check %.3f s, with the cache %.3f s (%.1fx faster), stat walk %.3f s (cache/stat %.2f)"
      % (check, cache, check / cache, stat, cache / stat))
print("warm, with the cache: %.1f ms" % (warm * 1000))
print("peak memory with the cache beyond the check without it: %+d bytes per file"
      % ((rss_cache - rss_check) * 1024 // files))
PY
done
