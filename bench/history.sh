#!/usr/bin/env bash
# Benchmark of drevbank's history: what keeping a state costs a change, and what an undo costs.
#   bench/history.sh [PAIRS]      (default 15; needs about 8 GiB of free disk)
#   CHANGE=add bench/history.sh   the same rows for an add of a sound (one of the bank's own,
#                                 exported) instead of a delete
# On the NHL 2002 folder of bench/run.sh (256 MiB archive, 20,000 entries):
# - a delete with history against the same delete with --no-history, in pairs run back to
#   back on fresh copies of the folder, the order alternating from pair to pair so that drift
#   of the disk favours neither; the median and the geometric mean of the pairs' ratios (the
#   geometric mean cancels what the order adds to one side and takes from the other);
# - the same once the history is full: a delete that keeps its state and removes the oldest
#   of 20 (a folder that keeps its history across the pairs) against the delete with
#   --no-history on a fresh copy; each side then frees one old archive;
# - an undo of that delete against cp of the archive followed by sync of the copy (what a
#   modder's hand-made backup and its restore cost at the least).
# Prints Markdown rows: median seconds of each side and the ratio, and the system calls.
set -euo pipefail
cd "$(dirname "$0")/.."
pairs=${1:-15}
cmake --preset release -DDREVMARK_TESTS=OFF >/dev/null
cmake --build --preset release --target drevbank drevmark-bench-folder >/dev/null
bank="$PWD/build/release/drevbank"
make_folder="$PWD/build/release/drevmark-bench-folder"
scratch=$(mktemp -d "${BENCH_DIR:-/tmp}/drevbank-history-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# shellcheck source=bench/lib.sh
source bench/lib.sh
# Wall-clock seconds of a command run in the folder $run, to the millisecond.
seconds() {
  local start=$EPOCHREALTIME
  (cd "$scratch/run" && "$@" >/dev/null 2>&1 </dev/null)
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN {printf "%.3f\n", b - a}'
}
# A fresh copy of the folder, with the disk quiet: everything before it written back.
fresh() {
  rm -rf "$scratch/run"
  sync
  cp -r "$scratch/template" "$scratch/run"
  sync
  sleep 1
}

echo "Generating the folder..." >&2
"$make_folder" "$scratch/template" 2002 20000 256 16 1 >/dev/null
# The sounds of the table, "category number" a line; the first one is the one deleted.
(cd "$scratch/template" && "$bank" list pbp | sed -n '3,$p' | awk '{print $1, $2}') >"$scratch/sounds"
read -r category number <"$scratch/sounds"
kind=${CHANGE:-delete}
case "$kind" in
  delete)
    change=("$bank" delete pbp "$number" --category "$category")
    # The n-th sound's delete, in the folder that keeps its history.
    nth_change() {
      local c n
      read -r c n < <(sed -n "$1p" "$scratch/sounds")
      (cd "$scratch/full" && "$bank" delete pbp "$n" --category "$c" >/dev/null </dev/null)
    }
    ;;
  add)
    # The first sound's pair, added under a number of its category's that the bank lacks.
    (cd "$scratch/template" && "$bank" export pbp "$number" --category "$category" --out pair >/dev/null)
    change=("$bank" add pbp 65000 "pair/$number" --category "$category")
    nth_change() {
      (cd "$scratch/full" &&
        "$bank" add pbp $((65000 - $1)) "pair/$number" --category "$category" >/dev/null </dev/null)
    }
    ;;
  *)
    echo "CHANGE is delete or add" >&2
    exit 2
    ;;
esac

with=() without=() ratios=() undos=() copies=()
for ((i = 0; i < pairs; i++)); do
  if ((i % 2 == 0)); then
    fresh; a=$(seconds "${change[@]}" --no-history)
    fresh; b=$(seconds "${change[@]}")
  else
    fresh; b=$(seconds "${change[@]}")
    fresh; a=$(seconds "${change[@]}" --no-history)
  fi
  without+=("$a") with+=("$b")
  ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN {printf "%.3f\n", b / a}')")
  # The folder now holds the delete with its state: undo it, then copy the archive and flush.
  sync
  sleep 1
  undos+=("$(seconds "$bank" undo)")
  rm -f "$scratch/copy"
  sync
  sleep 1
  copies+=("$(seconds sh -c "cp required/audgame.viv '$scratch/copy' && sync '$scratch/copy'")")
done

echo "Filling a history of 20 states..." >&2
rm -rf "$scratch/run"
cp -r "$scratch/template" "$scratch/full"
for ((i = 1; i <= 20; i++)); do nth_change "$i"; done
full=() plain=() fullRatios=()
for ((i = 0; i < pairs; i++)); do
  fresh
  sync
  if ((i % 2 == 0)); then
    a=$(seconds "${change[@]}" --no-history)
    sync
    sleep 1
    b=$(cd "$scratch" && start=$EPOCHREALTIME && nth_change $((21 + i)) &&
      awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN {printf "%.3f\n", b - a}')
  else
    b=$(cd "$scratch" && start=$EPOCHREALTIME && nth_change $((21 + i)) &&
      awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN {printf "%.3f\n", b - a}')
    sync
    sleep 1
    a=$(seconds "${change[@]}" --no-history)
  fi
  plain+=("$a") full+=("$b")
  fullRatios+=("$(awk -v a="$a" -v b="$b" 'BEGIN {printf "%.3f\n", b / a}')")
done
states=$(cd "$scratch/full" && "$bank" history | wc -l)

calls() {
  fresh
  syscalls_in "$scratch/run" "$scratch/sc" "$@"
}

w=$(printf '%s\n' "${with[@]}" | median)
n=$(printf '%s\n' "${without[@]}" | median)
r=$(printf '%s\n' "${ratios[@]}" | median)
g=$(printf '%s\n' "${ratios[@]}" | geomean)
fw=$(printf '%s\n' "${full[@]}" | median)
fn=$(printf '%s\n' "${plain[@]}" | median)
fr=$(printf '%s\n' "${fullRatios[@]}" | median)
fg=$(printf '%s\n' "${fullRatios[@]}" | geomean)
u=$(printf '%s\n' "${undos[@]}" | median)
c=$(printf '%s\n' "${copies[@]}" | median)
echo
echo "Measured $(date -u +%Y-%m-%d) on $(nproc) cores, $(uname -sr), $(df -T "$scratch" | awk 'NR==2 {print $2}'); median of $pairs pairs, fresh copy of the folder before each run."
echo
echo "| run | seconds | against | seconds | ratio |"
echo "|---|---|---|---|---|"
printf '| NHL 2002 %s with history, first state (256 MiB archive) | %s | the same %s with --no-history | %s | %s median, %s geometric mean of the pairs |\n' "$kind" "$w" "$kind" "$n" "$r" "$g"
printf '| NHL 2002 %s with a full history (%s states kept, the oldest removed) | %s | the %s with --no-history | %s | %s median, %s geometric mean of the pairs |\n' "$kind" "$states" "$fw" "$kind" "$fn" "$fr" "$fg"
printf '| NHL 2002 undo of that %s | %s | cp of the archive + sync | %s | %.3f |\n' "$kind" "$u" "$c" \
  "$(awk -v a="$u" -v b="$c" 'BEGIN {print a / b}')"
echo
echo "Pair ratios, first state: ${ratios[*]}"
echo
echo "Pair ratios, full history: ${fullRatios[*]}"
echo
if command -v strace >/dev/null; then
  echo "| run | system calls |"
  echo "|---|---|"
  echo "| $kind --no-history | $(calls "${change[@]}" --no-history) |"
  echo "| $kind with history, first state | $(calls "${change[@]}") |"
fi
