#!/usr/bin/env python3
"""How well the MicroTalk encoder spends the rate it is asked: encodes every clip of a corpus
folder (the WAVs scripts/microtalk_corpus.py makes) in both variants at the rate budget's rate
(644 and 1,182 bits a frame) and prints each clip's frame bits against the ask times its
frames, then the clips of 2 s or more outside -2 % / +1 % and the whole corpus's spending.

    microtalk_rate.py ROUNDTRIP CORPUSDIR [--clips GLOB]

Exit status 0 when every speech clip of 2 s or more is within -2 % / +1 % and the speech
clips together within -1 % / +1 %, 1 otherwise.
"""
import argparse
import glob
import math
import os
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

RATE = 22050
FRAME = 432
ASK = {"microtalk": 644, "microtalk-5": 1182}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("roundtrip")
    parser.add_argument("corpus")
    parser.add_argument("--clips", default="*.wav")
    args = parser.parse_args()
    clips = sorted(p for p in glob.glob(os.path.join(args.corpus, args.clips))
                   if os.path.basename(p).count("-") == 1 and not p.endswith("-raw.wav"))

    scratch = tempfile.mkdtemp()

    def encode(job):
        path, codec = job
        decoded = os.path.join(scratch, "%s-%s.wav" % (os.path.basename(path)[:-4], codec))
        words = subprocess.run([args.roundtrip, path, codec, "%.6f" % (ASK[codec] * RATE / FRAME / 1000),
                                decoded], check=True, capture_output=True, text=True).stdout.split()
        os.remove(decoded)
        return path, codec, int(words[1]), int(words[3])

    jobs = [(p, c) for c in ASK for p in clips]
    with ThreadPoolExecutor(os.cpu_count() or 2) as pool:
        results = list(pool.map(encode, jobs))
    os.rmdir(scratch)
    failed = False
    for codec in ASK:
        rows = [r for r in results if r[1] == codec]
        spent_all = asked_all = 0
        outside = []
        ratios = []
        for path, _, bits, samples in rows:
            name = os.path.basename(path)[:-4]
            asked = math.ceil(samples / FRAME) * ASK[codec]
            ratio = bits / asked - 1
            seconds = samples / RATE
            print("%-10s %-11s %5.2f s  %8d of %8d  %+6.2f %%" % (name, codec, seconds, bits, asked,
                                                                   100 * ratio))
            if name.startswith("ns-"):
                continue
            spent_all += bits
            asked_all += asked
            if seconds >= 2:
                ratios.append(ratio)
                if not -0.02 <= ratio <= 0.01:
                    outside.append(name)
        whole = spent_all / asked_all - 1
        print("%s: %d speech clips of 2 s or more: %+.2f %% to %+.2f %%, %d outside -2 %% / +1 %%%s;"
              " all speech %d of %d bits (%+.2f %%)"
              % (codec, len(ratios), 100 * min(ratios), 100 * max(ratios), len(outside),
                 (" (" + ", ".join(outside) + ")") if outside else "", spent_all, asked_all,
                 100 * whole))
        failed |= bool(outside) or not -0.01 <= whole <= 0.01
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
