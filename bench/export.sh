#!/usr/bin/env bash
# Benchmark of export --all at scale, on NHL 2003 folders of real sounds (recognised headers,
# EA-XA streams) of 20,000 and 60,000 sounds:
# - the time of 60,000 against 20,000 sounds, raw pairs and WAV files (linear: about 3×);
# - each export of 20,000 sounds against cp -r of the same files (an earlier export of them)
#   followed by one flush of the copies' file system (sync -f), as the export makes;
# - the system calls per file written against cp -r's (strace -f -c), and the peak memory
#   (/usr/bin/time) of each export at both sizes.
# Pairs run back to back on fresh output, the order alternating from pair to pair. Prints
# Markdown rows: medians of each side and the median and geometric mean of the pairs' ratios.
#   bench/export.sh [PAIRS]      (default 5; needs about 2 GiB of free disk)
set -euo pipefail
cd "$(dirname "$0")/.."
pairs=${1:-5}
cmake --preset release -DDREVMARK_TESTS=OFF >/dev/null
cmake --build --preset release --target drevbank drevmark-serve-bench-folder >/dev/null
bank="$PWD/build/release/drevbank"
scratch=$(mktemp -d "${BENCH_DIR:-/tmp}/drevbank-export-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=bench/lib.sh
source bench/lib.sh

echo "Generating folders..." >&2
for n in 20000 60000; do
  build/release/drevmark-serve-bench-folder "$scratch/game-$n" "$n" >/dev/null
  (cd "$scratch/game-$n" && "$bank" export pbp --all --out "$scratch/raw-$n" >/dev/null &&
    "$bank" export pbp --all --wav --out "$scratch/wav-$n" >/dev/null)
done

echo
echo "Measured $(date -u +%Y-%m-%d) on $(nproc) cores, $(uname -sr), $(df -T "$scratch" | awk 'NR==2 {print $2}'); median of $pairs pairs, order alternating."
echo
echo "| run | drevbank s | against | s | ratio |"
echo "|---|---|---|---|---|"
for kind in raw wav; do
  option=$([ $kind = wav ] && echo --wav || true)
  export_of() { echo "cd game-$1 && '$bank' export pbp --all $option --out ../out"; }
  pairs_of "$(export_of 60000)" "$(export_of 20000)"
  row "export --all${option:+ $option}, 60,000 sounds ($(find "$scratch/$kind-60000" -type f | wc -l) files)" \
    "20,000 sounds ($(find "$scratch/$kind-20000" -type f | wc -l) files)"
  pairs_of "$(export_of 20000)" "cp -r $kind-20000 copy && sync -f copy"
  row "export --all${option:+ $option}, 20,000 sounds ($(($(du -sb "$scratch/$kind-20000" | cut -f1) / 1048576)) MiB)" \
    "cp -r + sync -f of the same files"
done
echo
echo "| run | system calls per file | cp -r's per file | peak memory, 20,000 | 60,000 |"
echo "|---|---|---|---|---|"
for kind in raw wav; do
  option=$([ $kind = wav ] && echo --wav || true)
  files=$(find "$scratch/$kind-20000" -type f | wc -l)
  rm -rf "$scratch/out" "$scratch/copy"
  calls=$(syscalls_in "$scratch/game-20000" "$scratch/trace" "$bank" export pbp --all $option --out ../out)
  copy=$(syscalls_in "$scratch" "$scratch/trace" cp -r "$kind-20000" copy)
  peaks=()
  for n in 20000 60000; do
    rm -rf "$scratch/out"
    peaks+=("$(cd "$scratch/game-$n" && { /usr/bin/time -f %M "$bank" export pbp --all $option --out ../out >/dev/null; } 2>&1 | tail -1)")
  done
  printf '| export --all%s | %s | %s | %s MiB | %s MiB |\n' "${option:+ $option}" \
    "$(awk -v c="$calls" -v f="$files" 'BEGIN {printf "%.1f", c / f}')" \
    "$(awk -v c="$copy" -v f="$files" 'BEGIN {printf "%.1f", c / f}')" \
    "$((peaks[0] / 1024))" "$((peaks[1] / 1024))"
done
rm -rf "$scratch/out" "$scratch/copy"
