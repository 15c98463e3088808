#!/usr/bin/env bash
# Benchmark of drevbank's work on many files, in pairs run back to back on fresh output (or a
# fresh copy of the folder), the order alternating from pair to pair so that drift of the disk
# and of the other programs on the machine favours neither side:
# - export --all (raw pairs) of a bank of 20,000 sounds (NHL 2003) and export --all --wav of a
#   bank of WAV_SOUNDS real sounds (default 20,000; generating them takes minutes of processor
#   time) against cp of the same files (an earlier export of them) into a new folder, and against
#   that cp followed by one flush of the copies' file system (sync -f), as the export makes;
# - apply of a script of 200 imports of 20 KiB sounds into the NHL 2002 archive of bench/run.sh
#   (256 MiB, 20,000 entries) against apply of one such import, and the same script with
#   history (the default) against one drevmark import of such a sound.
# Prints Markdown rows: the median seconds of each side and the median and geometric mean of
# the pairs' ratios.
#   bench/bulk.sh [PAIRS]      (default 7; needs about 3 GiB of free disk)
# With TEMPLATES set, the generated game folders are kept there and used again; ROWS (default
# "export apply") picks the groups of rows to measure.
set -euo pipefail
cd "$(dirname "$0")/.."
pairs=${1:-7}
cmake --preset release -DDREVMARK_TESTS=OFF >/dev/null
cmake --build --preset release --target drevbank drevmark drevmark-bench-folder drevmark-sample >/dev/null
bank="$PWD/build/release/drevbank"
mark="$PWD/build/release/drevmark"
scratch=$(mktemp -d "${BENCH_DIR:-/tmp}/drevbank-bulk-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# shellcheck source=bench/lib.sh
source bench/lib.sh

wav_sounds=${WAV_SOUNDS:-20000}
templates=${TEMPLATES:-$scratch}
rows=" ${ROWS:-export apply} "

# export --all (with extra options) of the folder GAME against cp -r of SOURCE, the same
# files (and a flush of the copies with WITH_SYNC): a = drevbank, b = cp.
export_pairs() {
  local game=$1 source=$2 with_sync=$3
  shift 3
  pairs_of "cd '$game' && '$bank' export pbp --all $* --out '$scratch/out'" \
    "cp -r '$source' copy${with_sync:+ && sync -f copy}"
}

echo
echo "Measured $(date -u +%Y-%m-%d) on $(nproc) cores, $(uname -sr), $(df -T "$scratch" | awk 'NR==2 {print $2}'); median of $pairs pairs, order alternating."
echo
echo "| run | drevbank s | against | s | ratio |"
echo "|---|---|---|---|---|"
if [[ $rows == *" export "* ]]; then
  echo "Generating folders..." >&2
  [ -d "$templates/made-up-20000" ] ||
    build/release/drevmark-sample "$templates/made-up-20000" 2003 --made-up --sounds 20000 >/dev/null
  [ -d "$templates/real-$wav_sounds" ] ||
    build/release/drevmark-sample "$templates/real-$wav_sounds" 2003 --sounds "$wav_sounds" >/dev/null
  (cd "$templates/made-up-20000" && "$bank" export pbp --all --out "$scratch/raw" >/dev/null)
  (cd "$templates/real-$wav_sounds" && "$bank" export pbp --all --wav --out "$scratch/wav" >/dev/null)
  raw_files=$(find "$scratch/raw" -type f | wc -l)
  wav_files=$(find "$scratch/wav" -type f | wc -l)
  raw_bytes=$(du -sb "$scratch/raw" | cut -f1)
  wav_bytes=$(du -sb "$scratch/wav" | cut -f1)

  raw_game="$templates/made-up-20000" wav_game="$templates/real-$wav_sounds"
  export_pairs "$raw_game" "$scratch/raw" ""
  row "export --all, 20,000 sounds ($raw_files files, $((raw_bytes / 1048576)) MiB)" "cp -r of the same files"
  export_pairs "$raw_game" "$scratch/raw" yes
  row "export --all, 20,000 sounds" "cp -r + sync -f of the copies"
  export_pairs "$wav_game" "$scratch/wav" "" --wav
  row "export --all --wav, $wav_sounds sounds ($wav_files files, $((wav_bytes / 1048576)) MiB)" "cp -r of the same files"
  export_pairs "$wav_game" "$scratch/wav" yes --wav
  row "export --all --wav, $wav_sounds sounds" "cp -r + sync -f of the copies"
  rm -rf "$scratch/raw" "$scratch/wav"
fi

if [[ $rows == *" apply "* ]]; then
  # apply of 200 imports against apply of one, on fresh copies of the NHL 2002 folder.
  echo "Generating the NHL 2002 folder..." >&2
  "build/release/drevmark-bench-folder" "$scratch/template" 2002 20000 256 16 4 >/dev/null
  for ((i = 0; i < 200; i++)); do
    cp "$scratch/template/sounds/goal.hdr" "$scratch/template/sounds/s$i.hdr"
    dd if="$scratch/template/sounds/goal.dat" of="$scratch/template/sounds/s$i.dat" bs=20480 \
      skip="$i" count=1 status=none
    echo "-pbp -add sounds/s$i $((60000 + i))" >>"$scratch/template/many.txt"
  done
  echo "-pbp -add sounds/s0 60000" >"$scratch/template/one.txt"
  fresh() {
    rm -rf "$scratch/run"
    sync
    cp -r "$scratch/template" "$scratch/run"
    quiet_disk
  }
  a=() b=()
  for ((i = 0; i < pairs; i++)); do
    if ((i % 2 == 0)); then
      fresh; x=$(seconds_in "$scratch/run" "$bank" apply many.txt --no-history)
      fresh; y=$(seconds_in "$scratch/run" "$bank" apply one.txt --no-history)
    else
      fresh; y=$(seconds_in "$scratch/run" "$bank" apply one.txt --no-history)
      fresh; x=$(seconds_in "$scratch/run" "$bank" apply many.txt --no-history)
    fi
    a+=("$x") b+=("$y")
  done
  fresh
  (cd "$scratch/run" && "$bank" apply many.txt --no-history >/dev/null) # it works at all
  row "NHL 2002 apply of 200 imports (20 KiB each, 256 MiB archive)" "apply of 1 import"
  # The script with history, as a modder runs it, against one drevmark import.
  a=() b=()
  for ((i = 0; i < pairs; i++)); do
    if ((i % 2 == 0)); then
      fresh; x=$(seconds_in "$scratch/run" "$bank" apply many.txt)
      fresh; y=$(seconds_in "$scratch/run" "$mark" -pbp -add sounds/s0 60000)
    else
      fresh; y=$(seconds_in "$scratch/run" "$mark" -pbp -add sounds/s0 60000)
      fresh; x=$(seconds_in "$scratch/run" "$bank" apply many.txt)
    fi
    a+=("$x") b+=("$y")
  done
  fresh
  (cd "$scratch/run" && "$mark" -pbp -add sounds/s0 60000 >/dev/null </dev/null) # it works at all
  row "NHL 2002 apply of 200 imports with history" "one drevmark import"
fi
