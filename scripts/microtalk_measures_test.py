#!/usr/bin/env python3
"""Our four measures (microtalk_measures.py) against the reference figures: the figures the
note's reference script gives on the same pairs of clips, kept in
tests/fixtures/microtalk-corpus/reference-measures.csv (where they came from is written at
its top). They must agree to 0.01 dB (segSNR, fwSegSNR, LSD) and 0.0005 (STOI): the 10:1
fwSegSNR pass line is held by about that much.

The pairs are the reference decodes of tests/fixtures/microtalk (speech) and integer-exact
degradations of them made here, so that they cover a real codec's error, coarse
quantisation, added noise, a misalignment, unrelated noise (every frame's SNR clamped) and a
clip too short for STOI.

    microtalk_measures_test.py              compares; exit status 1 on a disagreement
    microtalk_measures_test.py --write DIR  writes each pair as DIR/NAME-original.wav and
                                            DIR/NAME-decoded.wav (to run the reference on)
"""
import csv
import math
import os
import sys
import tempfile

import numpy as np
from scipy.io import wavfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import microtalk_measures  # noqa: E402

FIXTURES = os.path.join(HERE, "..", "tests", "fixtures")
VECTORS = os.path.join(FIXTURES, "microtalk")
REFERENCE = os.path.join(FIXTURES, "microtalk-corpus", "reference-measures.csv")
KEYS = ("segsnr", "fwseg", "lsd", "stoi")
TOLERANCE = {"segsnr": 0.01, "fwseg": 0.01, "lsd": 0.01, "stoi": 0.0005}


def vector(name):
    rate, data = wavfile.read(os.path.join(VECTORS, name))
    assert rate == 22050 and data.dtype == np.int16 and data.ndim == 1, name
    return data.astype(np.int64)


def coarse(x, step):
    """Each sample rounded down to a multiple of `step`."""
    return x // step * step


def noisy(x, size, seed):
    """Plus noise in [-size, size] from a 32-bit linear congruential generator, clipped."""
    noise = np.empty(len(x), np.int64)
    state = seed
    for i in range(len(x)):
        state = (state * 1664525 + 1013904223) % 2 ** 32
        noise[i] = state >> 16
    return np.clip(x + noise % (2 * size + 1) - size, -32768, 32767)


def delayed(x, lag):
    return np.concatenate([np.zeros(lag, np.int64), x[:-lag]])


def pairs():
    """Name -> (original, decoded), both int64 arrays of 16-bit samples."""
    offside = vector("speech-v1-oneblock.wav")[:3000]
    return {
        "corner-kick-xa-mt10": (vector("group-mt-xa-mt-2.wav"), vector("group-mt-xa-mt-1.wav")),
        "goal-mt10-coarse": (vector("speech-v1-mt10.wav"),
                             coarse(vector("speech-v1-mt10.wav"), 1024)),
        "save-mt5-noise": (vector("speech-v1-mt5.wav"), noisy(vector("speech-v1-mt5.wav"), 200, 7)),
        "net-c9-delayed": (vector("speech-v0-c9.wav"), delayed(vector("speech-v0-c9.wav"), 3)),
        "random-mt10-mt5": (vector("random-v1-mt10.wav"), vector("random-v1-mt5.wav")),
        "offside-short": (offside, coarse(offside, 256)),
    }


def write(folder, name, original, decoded):
    paths = []
    for part, samples in (("original", original), ("decoded", decoded)):
        path = os.path.join(folder, "%s-%s.wav" % (name, part))
        wavfile.write(path, 22050, samples.astype(np.int16))
        paths.append(path)
    return paths


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--write":
        os.makedirs(sys.argv[2], exist_ok=True)
        for name, (original, decoded) in pairs().items():
            write(sys.argv[2], name, original, decoded)
        return 0
    with open(REFERENCE) as f:
        reference = {row["pair"]: row for row in csv.DictReader(
            line for line in f if not line.startswith("#"))}
    made = pairs()
    if set(reference) != set(made):
        print("the reference figures are of %s, the pairs here %s"
              % (sorted(reference), sorted(made)))
        return 1
    failed = 0
    with tempfile.TemporaryDirectory() as folder:
        for name, (original, decoded) in made.items():
            ours = dict(zip(KEYS, microtalk_measures.measure(*write(folder, name, original,
                                                                     decoded))))
            line = []
            for key in KEYS:
                theirs = float(reference[name][key])
                both_nan = math.isnan(theirs) and math.isnan(ours[key])
                agree = both_nan or abs(ours[key] - theirs) <= TOLERANCE[key]
                failed += not agree
                line.append("%s %.4f/%.4f%s" % (key, ours[key], theirs, "" if agree else " DIFFERS"))
            print("%-20s %s" % (name, "  ".join(line)))
    if failed:
        print("%d figures differ from the reference by more than the tolerance" % failed)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
