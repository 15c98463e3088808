#!/usr/bin/env bash
# Benchmark of the copy and flush of a change to the NHL 2002 archive (256 MiB, 20,000
# entries): drevmark's rename and import against cp of the archive (and the .dat) followed by
# sync of the copies, in pairs run back to back on fresh copies of the folder, the order
# alternating from pair to pair so that drift of the disk and of the other programs on the
# machine favours neither side. Prints Markdown rows: the median seconds of each side and the
# median and geometric mean of the pairs' ratios.
#   bench/commit_copy.sh [PAIRS]      (default 9; needs about 2 GiB of free disk)
set -euo pipefail
cd "$(dirname "$0")/.."
pairs=${1:-9}
cmake --preset release -DDREVMARK_TESTS=OFF >/dev/null
cmake --build --preset release --target drevmark drevmark-bench-folder >/dev/null
tool="$PWD/build/release/drevmark"
scratch=$(mktemp -d "${BENCH_DIR:-/tmp}/drevmark-copy-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# shellcheck source=bench/lib.sh
source bench/lib.sh
fresh() {
  rm -rf "$scratch/run" "$scratch/copy1" "$scratch/copy2"
  sync
  cp -r "$scratch/template" "$scratch/run"
  sync
  sleep 1
}

echo "Generating the folder..." >&2
build/release/drevmark-bench-folder "$scratch/template" 2002 20000 256 16 64 >/dev/null

# measure NAME COPY ARGS...: drevmark with ARGS against the shell command COPY.
measure() {
  local name=$1 copy=$2 a=() b=() ratios=() i x y
  shift 2
  for ((i = 0; i < pairs; i++)); do
    fresh
    if ((i % 2 == 0)); then
      x=$(seconds_in "$scratch/run" "$tool" "$@")
      fresh
      y=$(seconds_in "$scratch/run" sh -c "$copy")
    else
      y=$(seconds_in "$scratch/run" sh -c "$copy")
      fresh
      x=$(seconds_in "$scratch/run" "$tool" "$@")
    fi
    a+=("$x") b+=("$y")
    ratios+=("$(awk -v x="$x" -v y="$y" 'BEGIN {printf "%.3f\n", x / y}')")
  done
  printf '| %s | %s | %s | %s median, %s geometric mean |\n' "$name" \
    "$(printf '%s\n' "${a[@]}" | median)" "$(printf '%s\n' "${b[@]}" | median)" \
    "$(printf '%s\n' "${ratios[@]}" | median)" "$(printf '%s\n' "${ratios[@]}" | geomean)"
}

echo
echo "Measured $(date -u +%Y-%m-%d) on $(nproc) cores, $(uname -sr), $(df -T "$scratch" | awk 'NR==2 {print $2}'); median of $pairs pairs, order alternating."
echo
echo "| run | drevmark s | cp + sync s | ratio |"
echo "|---|---|---|---|"
measure "NHL 2002 rename (256 MiB archive)" \
  "cp required/audgame.viv ../copy1 && sync ../copy1" -pbp -ren 501 850
measure "NHL 2002 import (256 MiB archive, 64 MiB .dat)" \
  "cp required/audgame.viv ../copy1 && cp sounds/goal.dat ../copy2 && sync ../copy1 ../copy2" \
  -pbp -add sounds/goal.wav 500
