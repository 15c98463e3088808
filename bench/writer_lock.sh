#!/usr/bin/env bash
# Benchmark of the folder's writer lock: what one change costs with it against the same change
# by the build from just before the lock came (the parent of the commit that added
# src/bank/writer_lock.h, or BASE=REV), built in a worktree of its own.
#   bench/writer_lock.sh [PAIRS]      (default 21)
# On the NHL 2003 folder of bench/run.sh (20,000 entries, 64 MiB bank): a delete with
# --no-history (the change alone, no history to weigh it), in pairs run back to back on fresh
# copies of the folder, the order alternating from pair to pair; the median and the geometric
# mean of the pairs' ratios, and the system calls of each side. The folder holds its lock file
# already (the first change in a folder makes it once).
set -euo pipefail
cd "$(dirname "$0")/.."
pairs=${1:-21}
base=${BASE:-$(git log --format=%H -1 --diff-filter=A -- src/bank/writer_lock.h)^}
cmake --preset release -DDREVMARK_TESTS=OFF >/dev/null
cmake --build --preset release --target drevbank drevmark-bench-folder >/dev/null
bank="$PWD/build/release/drevbank"
make_folder="$PWD/build/release/drevmark-bench-folder"
scratch=$(mktemp -d "${BENCH_DIR:-/tmp}/drevbank-lock-bench.XXXXXX")
trap 'git worktree remove --force "$scratch/base-src" 2>/dev/null || true; rm -rf "$scratch"' EXIT

echo "Building drevbank as of $(git rev-parse --short "$base")..." >&2
git worktree add --detach "$scratch/base-src" "$base" >/dev/null 2>&1
cmake -S "$scratch/base-src" -B "$scratch/base-build" -DCMAKE_BUILD_TYPE=Release \
  -DDREVMARK_TESTS=OFF >/dev/null
cmake --build "$scratch/base-build" --target drevbank -j2 >/dev/null
old="$scratch/base-build/drevbank"

# shellcheck source=bench/lib.sh
source bench/lib.sh
fresh() {
  rm -rf "$scratch/run"
  sync
  cp -r "$scratch/template" "$scratch/run"
  sync
  sleep 1
}

echo "Generating the folder..." >&2
"$make_folder" "$scratch/template" 2003 20000 1 64 1 >/dev/null
read -r category number < <(cd "$scratch/template" && "$bank" list pbp | sed -n '3p' |
  awk '{print $1, $2}')
words=(delete pbp "$number" --category "$category" --no-history)
# The lock file is made by the first run that may change a folder and kept: an undo's dry run
# makes it (the history is empty, so it does nothing else), so that each pair measures the
# steady cost of taking it.
(cd "$scratch/template" && "$bank" undo --dry-run >/dev/null || true)
test -f "$scratch/template/drevbank.lock"

locked=() unlocked=() ratios=()
for ((i = 0; i < pairs; i++)); do
  if ((i % 2 == 0)); then
    fresh; a=$(seconds_in "$scratch/run" "$old" "${words[@]}")
    fresh; b=$(seconds_in "$scratch/run" "$bank" "${words[@]}")
  else
    fresh; b=$(seconds_in "$scratch/run" "$bank" "${words[@]}")
    fresh; a=$(seconds_in "$scratch/run" "$old" "${words[@]}")
  fi
  unlocked+=("$a") locked+=("$b")
  ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN {printf "%.3f\n", b / a}')")
done

calls() {
  fresh
  syscalls_in "$scratch/run" "$scratch/sc" "$@"
}

l=$(printf '%s\n' "${locked[@]}" | median)
u=$(printf '%s\n' "${unlocked[@]}" | median)
r=$(printf '%s\n' "${ratios[@]}" | median)
g=$(printf '%s\n' "${ratios[@]}" | geomean)
echo
echo "Measured $(date -u +%Y-%m-%d) on $(nproc) cores, $(uname -sr), $(df -T "$scratch" | awk 'NR==2 {print $2}'); median of $pairs pairs, fresh copy of the folder before each run."
echo
echo "| run | with the writer lock s | before it s | ratio |"
echo "|---|---|---|---|"
printf '| NHL 2003 delete --no-history (20,000 entries) | %s | %s | %s median, %s geometric mean of the pairs |\n' "$l" "$u" "$r" "$g"
echo
echo "Pair ratios: ${ratios[*]}"
if command -v strace >/dev/null; then
  echo
  echo "| run | system calls |"
  echo "|---|---|"
  echo "| with the writer lock | $(calls "$bank" "${words[@]}") |"
  echo "| before it | $(calls "$old" "${words[@]}") |"
fi
