# Shared by the benchmark scripts (sourced): summaries of timings and the timing of one run.
geomean() { awk '{s += log($1)} END {printf "%.3f\n", exp(s / NR)}'; }
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
# Wall-clock seconds of a command run in the folder $1, to the millisecond.
seconds_in() {
  local dir=$1 start
  shift
  start=$EPOCHREALTIME
  (cd "$dir" && "$@" >/dev/null 2>&1 </dev/null)
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN {printf "%.3f\n", b - a}'
}
# How many system calls a command makes, run in the folder $1 under strace (summary in $2).
syscalls_in() {
  local dir=$1 log=$2
  shift 2
  (cd "$dir" && strace -f -c -o "$log" "$@" >/dev/null </dev/null)
  awk '/ total$/ {print $(NF-2)}' "$log"
}
# Lets the disk settle between the runs of a pair.
quiet_disk() {
  sync
  sleep 1
}
# row NAME SIDE_B_NAME: reads the arrays a, b (seconds of the two sides of each pair) and
# prints one Markdown row: the median of each side, and the median and geometric mean of the
# pairs' ratios.
row() {
  local ratios=() i
  for ((i = 0; i < ${#a[@]}; i++)); do
    ratios+=("$(awk -v x="${a[i]}" -v y="${b[i]}" 'BEGIN {printf "%.3f\n", x / y}')")
  done
  printf '| %s | %s | %s | %s | %s median, %s geometric mean |\n' "$1" \
    "$(printf '%s\n' "${a[@]}" | median)" "$2" "$(printf '%s\n' "${b[@]}" | median)" \
    "$(printf '%s\n' "${ratios[@]}" | median)" "$(printf '%s\n' "${ratios[@]}" | geomean)"
}
# pairs_of "A COMMAND" "B COMMAND": $pairs pairs of the two shell commands, each run in
# $scratch on fresh output (its folders out and copy removed before), the order alternating;
# their seconds into the arrays a and b.
pairs_of() {
  a=() b=()
  local i x y
  for ((i = 0; i < pairs; i++)); do
    rm -rf "$scratch/out" "$scratch/copy"
    quiet_disk
    if ((i % 2 == 0)); then
      x=$(seconds_in "$scratch" sh -c "$1"); rm -rf "$scratch/out" "$scratch/copy"; quiet_disk
      y=$(seconds_in "$scratch" sh -c "$2")
    else
      y=$(seconds_in "$scratch" sh -c "$2"); rm -rf "$scratch/out" "$scratch/copy"; quiet_disk
      x=$(seconds_in "$scratch" sh -c "$1")
    fi
    a+=("$x") b+=("$y")
  done
  rm -rf "$scratch/out" "$scratch/copy"
}

