#!/usr/bin/env bash
# Benchmark of the MicroTalk encoder on the whole corpus (144 speech clips, 6 voices, the 13
# recorded human clips of pocketsphinx-testdata at their own budget, and the three non-speech
# clips, which scripts/microtalk_corpus.py makes with sox): both variants
# within the rate budget (asked its rate, 32.9 and 60.3 kbit/s, then more until the frame bits
# meet it), decoded by our decoder, the frame bits against the budget, each clip's frame bits
# against its ask (scripts/microtalk_rate.py), the four measures
# against the public encoder's figures, and the encoding speed on one core; then a 10-minute WAV encoded in both variants at the real games' rates (34.4
# and 62.0 kbit/s), its time and peak memory, by the round-trip tool and by `drevbank encode`
# (which reads the WAV a piece at a time).
#   bench/microtalk.sh        (needs espeak-ng, flite, sox, pocketsphinx-testdata,
#                              python3-numpy, python3-scipy)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release -DDREVMARK_TESTS=OFF >/dev/null
cmake --build --preset release --target drevmark-microtalk-roundtrip drevbank drevmark-sample >/dev/null
tool="$PWD/build/release/drevmark-microtalk-roundtrip"
scratch=$(mktemp -d "${BENCH_DIR:-/tmp}/drevmark-bench-microtalk.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

/usr/bin/python3 scripts/microtalk_corpus.py "$tool" "$scratch/corpus" --human all --non-speech \
  --report "$scratch/report.txt" >"$scratch/clips.txt" || true
cat "$scratch/report.txt"
# The rate each clip spends asked the budget's rate (644 and 1,182 bits a frame).
/usr/bin/python3 scripts/microtalk_rate.py "$tool" "$scratch/corpus" | grep -v -E '^[a-z]+-[0-9]{2} ' || true

# Ten minutes of speech: the corpus clips one after the other, then again.
/usr/bin/python3 - "$scratch" <<'PY'
import glob, sys
import numpy as np
from scipy.io import wavfile
parts = [wavfile.read(p)[1] for p in sorted(glob.glob(sys.argv[1] + "/corpus/*-[0-9][0-9].wav"))]
speech = np.concatenate(parts)
speech = np.tile(speech, int(np.ceil(600 * 22050 / len(speech))))[:600 * 22050]
wavfile.write(sys.argv[1] + "/long.wav", 22050, speech.astype(np.int16))
PY
for codec in microtalk:34.4 microtalk-5:62.0; do
  /usr/bin/time -f "%M KiB peak" "$tool" "$scratch/long.wav" "${codec%%:*}" "${codec##*:}" \
    "$scratch/long-out.wav" 2>&1 | sed "s/^/10 min, ${codec%%:*}: /"
done
build/release/drevmark-sample "$scratch/game" 2003 --microtalk >/dev/null
for codec in microtalk microtalk-5 ea-xa; do
  (cd "$scratch/game" && /usr/bin/time -f "%M KiB peak, %e s" "$OLDPWD/build/release/drevbank" \
    encode ../long.wav "long-$codec" --like pbp 16 --category 11 --codec "$codec" --force \
    2>&1 >/dev/null | sed "s/^/10 min, drevbank encode --codec $codec: /")
done
