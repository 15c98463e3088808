#!/usr/bin/env bash
# Benchmark of drevbank compact: a 1 GiB NHL 2003 bank, half of it dead data between the
# sounds (20,000 sounds, then 2,000 larger ones), against cp of the surviving half followed by
# sync of the copy (what the compaction must write and flush at the least). Both sides read
# their source from the page cache (each is read once before it is timed), so the figures
# compare the work, not the disk's read speed; the compaction keeps its state in the history,
# as by default.
#   bench/compact.sh [REPEATS]      (default 3; needs about 3 GiB of free disk)
# Prints Markdown rows: the fastest of REPEATS runs of each side in seconds, the ratio, and
# the compaction's peak memory.
set -euo pipefail
cd "$(dirname "$0")/.."
repeats=${1:-3}
cmake --preset release -DDREVMARK_TESTS=OFF >/dev/null
cmake --build --preset release --target drevbank drevmark-bench-compact-folder >/dev/null
bank="$PWD/build/release/drevbank"
scratch=$(mktemp -d "${BENCH_DIR:-/tmp}/drevbank-compact-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
source bench/timing.sh

# measure SOUNDS: one row
measure() {
  local sounds=$1 tool_times=() sync_times=() memory=0
  rm -rf "$scratch/template"
  build/release/drevmark-bench-compact-folder "$scratch/template" "$sounds" 1024
  local size
  size=$(stat -c %s "$scratch/template/pbp/audpbpe.big")
  head -c $((size / 2)) "$scratch/template/pbp/audpbpe.big" >"$scratch/half"
  for ((i = 0; i < repeats; i++)); do
    rm -rf "$scratch/run"
    cp -r "$scratch/template" "$scratch/run"
    sync
    cat "$scratch/run/pbp/audpbpe.big" >/dev/null
    tool_times+=("$(cd "$scratch/run" && seconds "$bank" compact pbp)")
    rm -rf "$scratch/run"
    cp -r "$scratch/template" "$scratch/run"
    sync
    (cd "$scratch/run" && /usr/bin/time -f "%M" -o "$scratch/memory" "$bank" compact pbp >/dev/null </dev/null)
    memory=$(cat "$scratch/memory")
    rm -rf "$scratch/run"
    sync
    cat "$scratch/half" >/dev/null
    sync_times+=("$(seconds sh -c "cp '$scratch/half' '$scratch/copy' && sync '$scratch/copy'")")
    rm -f "$scratch/copy"
    sync
  done
  local t s
  t=$(printf '%s\n' "${tool_times[@]}" | fastest)
  s=$(printf '%s\n' "${sync_times[@]}" | fastest)
  printf '| NHL 2003 compact (1 GiB bank, half dead, %s sounds) | %s | %s | %.2f | %d |\n' \
    "$sounds" "$t" "$s" "$(awk -v a="$t" -v b="$s" 'BEGIN {print a / b}')" "$((memory / 1024))"
}

measure 20000
measure 2000
