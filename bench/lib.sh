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
