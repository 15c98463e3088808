#!/usr/bin/env bash
# Benchmark of an import and a rename against copying the same files with cp.
#   bench/run.sh [REPEATS]      (default 3; needs about 4 GiB of free disk)
# Prints a Markdown table: the fastest of REPEATS runs, in seconds, of drevmark, of cp of the container (and of the
# .dat for an import), of the same cp followed by sync of the copies (drevmark flushes what it
# writes), their ratios, the system calls at 1,000 and 20,000 entries, and peak memory.
set -euo pipefail
cd "$(dirname "$0")/.."
repeats=${1:-3}
cmake --preset release -DDREVMARK_TESTS=OFF >/dev/null
cmake --build --preset release --target drevmark drevmark-bench-folder >/dev/null
tool="$PWD/build/release/drevmark"
make_folder="$PWD/build/release/drevmark-bench-folder"
scratch=$(mktemp -d "${BENCH_DIR:-/tmp}/drevmark-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

source bench/timing.sh

# The tool's arguments for a command (add or ren), in `args`.
arguments_for() {
  if [ "$1" = add ]; then args=(-pbp -add sounds/goal.wav 500); else args=(-pbp -ren 501 850); fi
}

# scenario edition command container: one line of the table
measure() {
  local name=$1 edition=$2 command=$3 container=$4
  local template="$scratch/template-$edition"
  local tool_times=() cp_times=() sync_times=() memory=0 args
  arguments_for "$command"
  # cp of the container (and of the .dat for an import), and the names of the copies.
  local sources=("$template/$container") copies=("$scratch/copy1")
  if [ "$command" = add ]; then
    sources+=("$template/sounds/goal.dat")
    copies+=("$scratch/copy2")
  fi
  local copy="cp '${sources[0]}' '${copies[0]}'${sources[1]:+ && cp '${sources[1]}' '${copies[1]}'}"
  local copied="'${copies[0]}'${copies[1]:+ '${copies[1]}'}"
  for ((i = 0; i < repeats; i++)); do
    rm -rf "$scratch/run" "$scratch/copy1" "$scratch/copy2"
    cp -r "$template" "$scratch/run"
    sync
    tool_times+=("$(cd "$scratch/run" && seconds "$tool" "${args[@]}")")
    rm -rf "$scratch/run"
    cp -r "$template" "$scratch/run"
    sync
    (cd "$scratch/run" && /usr/bin/time -f "%M" -o "$scratch/memory" "$tool" "${args[@]}" >/dev/null </dev/null)
    memory=$(cat "$scratch/memory")
    sync
    cp_times+=("$(seconds sh -c "$copy")")
    rm -f "${copies[@]}"
    sync
    sync_times+=("$(seconds sh -c "$copy && sync $copied")")
    rm -f "${copies[@]}"
    sync
  done
  local t c s
  t=$(printf '%s\n' "${tool_times[@]}" | fastest)
  c=$(printf '%s\n' "${cp_times[@]}" | fastest)
  s=$(printf '%s\n' "${sync_times[@]}" | fastest)
  printf '| %s | %s | %s | %s | %.2f | %.2f | %d |\n' "$name" "$t" "$c" "$s" \
    "$(awk -v a="$t" -v b="$c" 'BEGIN {print a / b}')" "$(awk -v a="$t" -v b="$s" 'BEGIN {print a / b}')" \
    "$((memory / 1024))"
}

# System calls of one run: total as strace -c counts them.
syscalls() {
  local edition=$1 entries=$2 command=$3
  local folder="$scratch/sc-$edition-$entries" args
  rm -rf "$folder"
  "$make_folder" "$folder" "$edition" "$entries" 16 4 1
  arguments_for "$command"
  (cd "$folder" && strace -f -c -o "$scratch/sc" "$tool" "${args[@]}" >/dev/null </dev/null)
  awk '/ total$/ {print $(NF-2)}' "$scratch/sc"
}

echo "Generating folders..." >&2
"$make_folder" "$scratch/template-2002" 2002 20000 256 16 256
"$make_folder" "$scratch/template-2003" 2003 20000 0 1024 256

echo
echo "Measured $(date -u +%Y-%m-%d) on $(nproc) cores, $(free -g | awk '/Mem:/ {print $2}') GiB, $(uname -sr), $(df -T "$scratch" | awk 'NR==2 {print $2}'); fastest of $repeats runs, warm page cache."
echo
echo "| run | drevmark s | cp s | cp+sync s | ratio to cp | ratio to cp+sync | peak MiB |"
echo "|---|---|---|---|---|---|---|"
measure "NHL 2002 import (256 MiB archive, 256 MiB .dat)" 2002 add required/audgame.viv
measure "NHL 2002 rename (256 MiB archive)" 2002 ren required/audgame.viv
measure "NHL 2003 import (1 GiB bank, 256 MiB .dat)" 2003 add required/audmisc/audpbpe.idx
measure "NHL 2003 rename" 2003 ren required/audmisc/audpbpe.idx
echo
echo "| run | system calls at 1,000 entries | at 20,000 entries |"
echo "|---|---|---|"
for edition in 2002 2003; do
  for command in add ren; do
    echo "| NHL $edition $command | $(syscalls $edition 1000 $command) | $(syscalls $edition 20000 $command) |"
  done
done
