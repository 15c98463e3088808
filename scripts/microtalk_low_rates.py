#!/usr/bin/env python3
"""The MicroTalk encoder at low rates: encodes every speech clip of a corpus folder (the WAVs
scripts/microtalk_corpus.py makes) in one variant at each rate given and prints, per rate,
the frame bits' rate obtained, the decoded active level against the input's (mean power over
the 20 ms frames within 40 dB of the clip's loudest, in dB: the mean and the worst clip) and
the mean segSNR.

    microtalk_low_rates.py ROUNDTRIP CORPUSDIR microtalk|microtalk-5 RATE,RATE,... [--clips GLOB]

The least rate the encoder accepts (MicroTalkKeptBitRange) was chosen with it: the least at
which every clip stays within 1 dB of its level and the mean segSNR above 10 dB. The
round-trip tool refuses rates below it; a build before that limit measures them.
"""
import argparse
import glob
import os
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

import numpy as np
from scipy.io import wavfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import microtalk_measures  # noqa: E402

FRAME = 441  # 20 ms at 22050 Hz


def frame_power(x):
    n = len(x) // FRAME
    return (x[:n * FRAME].astype(float).reshape(n, FRAME) ** 2).mean(1)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("roundtrip")
    parser.add_argument("corpus")
    parser.add_argument("codec")
    parser.add_argument("rates")
    parser.add_argument("--clips", default="*.wav")
    args = parser.parse_args()
    rates = [float(r) for r in args.rates.split(",")]
    clips = sorted(p for p in glob.glob(os.path.join(args.corpus, args.clips))
                   if os.path.basename(p).count("-") == 1 and not os.path.basename(p).startswith("ns-")
                   and not p.endswith("-raw.wav"))
    scratch = tempfile.mkdtemp()

    def encode(job):
        path, rate = job
        out = os.path.join(scratch, "%s-%g.wav" % (os.path.basename(path)[:-4], rate))
        words = subprocess.run([args.roundtrip, path, args.codec, "%g" % rate, out], check=True,
                               capture_output=True, text=True).stdout.split()
        x = wavfile.read(path)[1]
        y = wavfile.read(out)[1]
        os.remove(out)
        px, py = frame_power(x), frame_power(y)
        active = px > px.max() * 1e-4
        change = 10 * np.log10(py[active].mean() + 1e-9) - 10 * np.log10(px[active].mean())
        seg = microtalk_measures.seg_snr(x.astype(float), y.astype(float))
        return rate, change, seg, int(words[1]) / (len(x) / 22050) / 1000

    with ThreadPoolExecutor(os.cpu_count() or 2) as pool:
        results = list(pool.map(encode, [(p, r) for r in rates for p in clips]))
    os.rmdir(scratch)
    for rate in rates:
        rows = [r for r in results if r[0] == rate]
        change = np.array([r[1] for r in rows])
        print("%s asked %5.1f kbit/s: obtained %5.1f; level %+.2f dB (worst clip %+.2f); "
              "segSNR %.2f" % (args.codec, rate, np.mean([r[3] for r in rows]), change.mean(),
                               change[np.argmax(np.abs(change))], np.mean([r[2] for r in rows])))


if __name__ == "__main__":
    main()
