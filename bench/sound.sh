#!/usr/bin/env bash
# Benchmark of the sound engine: decoding a 10-minute EA-XA stream against FFmpeg decoding
# the same file, decoding 10 minutes of MicroTalk 10:1 (the speech vector's blocks repeated)
# against the EA-XA decode, encoding 60 s of speech, the loudness of 10 minutes of speech against
# FFmpeg's ebur128 filter, and the peak memory of `drevbank export --all --wav` of a 2,000-sound
# bank.
#   bench/sound.sh [REPEATS]      (default 3; needs ffmpeg, espeak-ng and sox)
# Prints a Markdown table of the fastest of REPEATS runs, in seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
repeats=${1:-3}
cmake --preset release -DDREVMARK_TESTS=OFF >/dev/null
cmake --build --preset release --target drevmark-bench-sound drevbank drevmark-sample >/dev/null
tool="$PWD/build/release/drevmark-bench-sound"
scratch=$(mktemp -d "${BENCH_DIR:-/tmp}/drevmark-bench-sound.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

source bench/timing.sh

espeak-ng -w "$scratch/speech.wav" \
  "He shoots, he scores! A big save by the goaltender, and the crowd is on its feet. \
Two minutes for hooking, and the power play begins."
"$tool" make "$scratch/speech.wav" 600 "$scratch/long.dat"
sox "$scratch/speech.wav" "$scratch/long.wav" repeat 200 trim 0 600

# Processor seconds of a command (user and system), to the millisecond.
cpu_seconds() {
  { /usr/bin/time -f '%U %S' "$@" >/dev/null 2>/dev/null; } 2>&1 | awk '{printf "%.3f\n", $1 + $2}'
}
"$tool" microtalk tests/fixtures/microtalk/speech-v1-mt10.dat 600 "$scratch/long-mt.dat"

ours=() theirs=() encode=() encodeCpu=() mt=() mtCpu=() xaCpu=() meter=() ffmeter=()
for ((i = 0; i < repeats; i++)); do
  ours+=("$(seconds "$tool" decode "$scratch/long.dat" "$scratch/ours.raw")")
  theirs+=("$(seconds ffmpeg -v error -y -f ea -i "$scratch/long.dat" -f s16le "$scratch/ffmpeg.raw")")
  # Both decodes must have produced the sound: within a frame of each other in length.
  [ $(($(stat -c %s "$scratch/ours.raw") - $(stat -c %s "$scratch/ffmpeg.raw"))) -le 56 ] ||
    { echo "the decodes differ in length" >&2; exit 1; }
  mt+=("$(seconds "$tool" decode "$scratch/long-mt.dat" "$scratch/mt.raw")")
  mtCpu+=("$(cpu_seconds "$tool" decode "$scratch/long-mt.dat" "$scratch/mt.raw")")
  xaCpu+=("$(cpu_seconds "$tool" decode "$scratch/long.dat" "$scratch/ours.raw")")
  [ "$(stat -c %s "$scratch/mt.raw")" -eq $((600 * 22050 * 2)) ] ||
    { echo "the MicroTalk decode is not 10 minutes long" >&2; exit 1; }
  encode+=("$("$tool" encode "$scratch/speech.wav" 60 | cut -d' ' -f1)")
  encodeCpu+=("$("$tool" encode "$scratch/speech.wav" 60 | cut -d' ' -f2)")
  meter+=("$(seconds "$tool" loudness "$scratch/long.wav")")
  ffmeter+=("$(seconds ffmpeg -v error -nostats -i "$scratch/long.wav" -af ebur128 -f null -)")
done
o=$(printf '%s\n' "${ours[@]}" | fastest)
t=$(printf '%s\n' "${theirs[@]}" | fastest)
e=$(printf '%s\n' "${encode[@]}" | fastest)
c=$(printf '%s\n' "${encodeCpu[@]}" | fastest)
m=$(printf '%s\n' "${mt[@]}" | fastest)
mc=$(printf '%s\n' "${mtCpu[@]}" | fastest)
xc=$(printf '%s\n' "${xaCpu[@]}" | fastest)
lm=$(printf '%s\n' "${meter[@]}" | fastest)
lf=$(printf '%s\n' "${ffmeter[@]}" | fastest)
echo "| run | drevmark s | ffmpeg s | ratio | goal |"
echo "|---|---|---|---|---|"
echo "| decode 10 min EA-XA (22050 Hz mono, $(stat -c %s "$scratch/long.dat") bytes), whole process | $o | $t | $(awk -v a="$o" -v b="$t" 'BEGIN {printf "%.2f", a / b}') | ≤ 0.5 |"
echo "| decode 10 min MicroTalk 10:1 ($(stat -c %s "$scratch/long-mt.dat") bytes), whole process; processor time $mc s against EA-XA's $xc s | $m | | $(awk -v a="$m" -v b="$o" 'BEGIN {printf "%.2f", a / b}') of EA-XA | ≤ 0.4 |"
echo "| encode 60 s of speech (in process, no file I/O; processor time $c s) | $e | | | ≤ 0.25 s |"
echo "| integrated loudness of 10 min of speech (22050 Hz mono WAV, $("$tool" loudness "$scratch/long.wav")), whole process | $lm | $lf | $(awk -v a="$lm" -v b="$lf" 'BEGIN {printf "%.2f", a / b}') | ≤ 1 |"

# Peak memory of exporting a whole bank as WAV files: streams are decoded a block at a time.
build/release/drevmark-sample "$scratch/game" 2003 --sounds 2000 >/dev/null
bank="$PWD/build/release/drevbank"
peak=$(cd "$scratch/game" && { /usr/bin/time -f %M "$bank" export pbp --all --wav --out wav >/dev/null; } 2>&1 | tail -1)
files=$(ls "$scratch/game/wav" | wc -l)
echo "| export --all --wav of a 2,000-sound bank ($files WAV files), peak memory | $((peak / 1024)) MiB | | | ≤ 16 MiB |"
