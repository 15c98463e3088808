# Timing helpers shared by the benchmark scripts (sourced).

# The fastest of the runs: disk write-back from earlier runs only ever adds time.
fastest() { sort -n | head -1; }
# Wall-clock seconds of a command, to the millisecond.
seconds() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 </dev/null
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN {printf "%.3f\n", b - a}'
}
