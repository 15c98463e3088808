#!/usr/bin/env python3
"""The MicroTalk corpus test: speaks the corpus clips (espeak-ng, flite, sox), checks their
SHA-256 against the list, encodes each in both variants at the rate budget's rate with the
project's encoder, decodes with the project's decoder (drevmark-microtalk-roundtrip) and holds
the pass lines against the public encoder's figures on the same clips.

The rate budget is the public encoder's frame bits over the 144 speech clips (12,483,490 at
10:1, 22,886,152 at 5:1); its rate is those bits over the clips' length (32.9 and 60.3
kbit/s), and the clips run have that rate over their length as their share (on the whole
corpus, the budget itself). The encoder is asked the budget's rate first; as it spends less
than it is asked where a clip falls silent, the ask is then raised in proportion until the
speech clips' frame bits meet their share, and the largest ask within it is measured. Frame
bits beyond the share fail the test like a pass line of the four measures.

    microtalk_corpus.py ROUNDTRIP WORKDIR [--voices usm,gbf,...] [--clips 1-24]
                        [--non-speech] [--report FILE]

--non-speech also makes the three non-speech clips with sox (the note's lines) and holds
each to segSNR and LSD no more than 1 dB worse than the public encoder's on it.

Exit status 0 when every pass line holds, 1 when one does not, 2 when a clip's bytes differ
from the list (another synthesiser: nothing is compared).
"""
import argparse
import csv
import hashlib
import math
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import microtalk_measures  # noqa: E402

FIXTURES = os.path.join(HERE, "..", "tests", "fixtures", "microtalk-corpus")
VOICES = {
    "usm": ["espeak-ng", "-v", "en-us", "-s", "165"],
    "gbf": ["espeak-ng", "-v", "en-gb+m3", "-s", "195"],
    "usf": ["espeak-ng", "-v", "en-us+f3", "-s", "150"],
    "fslt": ["flite", "-voice", "slt"],
    "fawb": ["flite", "-voice", "awb"],
    "frms": ["flite", "-voice", "rms"],
}
MODES = {"mt10": "microtalk", "mt5": "microtalk-5"}
# The rate budget of each mode as the note states it: the public encoder's frame bits over the
# 144 speech clips (checked against the list's per-clip figures, which must add up to it).
BUDGET = {"mt10": 12483490, "mt5": 22886152}
# The frame payloads (bits a frame) each variant can be asked (MicroTalkFrameBitRange).
REACH = {"mt10": (240, 1600), "mt5": (290, 3200)}
RATE = 22050
FRAME = 432  # samples a frame
# Pass lines: the mean over the clips against the public encoder's mean on the same clips.
PASS = {"segsnr": 3.0, "fwseg": 0.5, "lsd": -0.1, "stoi": -0.002}


# The non-speech clips: sox's synthesiser at 22050 Hz 16-bit mono, then normalised as speech.
NON_SPEECH = {
    "ns-crowd": "synth 2.5 pinknoise band -n 900 1400 tremolo 3 40 fade q 0.3 2.5 0.6",
    "ns-whistle": "synth 1.2 sine 3300 synth sine amod 28 60 fade q 0.02 1.2 0.1",
    "ns-horn": "synth 1.5 sawtooth 233 synth sawtooth mix 294 lowpass 2500 fade q 0.05 1.5 0.2",
}
# Non-speech: segSNR and LSD no more than this much worse than the public encoder's, per clip.
NON_SPEECH_SLACK = 1.0


def make_clip(name, workdir, voice=None, text=None):
    """Speaks `text` with `voice`, or synthesises the non-speech clip `name`; the WAV's path."""
    raw = os.path.join(workdir, name + "-raw.wav")
    out = os.path.join(workdir, name + ".wav")
    if voice is None:
        # -R: sox's generators seeded the same on every run.
        subprocess.run(["sox", "-R", "-D", "-r", "22050", "-c", "1", "-b", "16", "-e",
                        "signed-integer", "-n", raw] + NON_SPEECH[name].split(), check=True,
                       stderr=subprocess.DEVNULL)
    elif VOICES[voice][0] == "flite":
        subprocess.run(VOICES[voice] + ["-t", text, "-o", raw], check=True)
    else:
        subprocess.run(VOICES[voice] + ["-w", raw, text], check=True)
    # -D: no dither (sox's dither is seeded from the clock).
    subprocess.run(["sox", "-D", raw, "-r", "22050", "-c", "1", "-b", "16", "-e",
                    "signed-integer", out, "norm", "-3"], check=True)
    os.remove(raw)
    return out


def kbits_of(frame_bits):
    """The rate the round-trip tool takes for `frame_bits` a frame, rounded up in its sixth
    decimal so that it gives back `frame_bits` (the least of a range too)."""
    return "%.6f" % (math.ceil(frame_bits * RATE / FRAME * 1000) / 1e6)


def clip_range(text):
    first, _, last = text.partition("-")
    return range(int(first), int(last or first) + 1)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("roundtrip")
    parser.add_argument("workdir")
    parser.add_argument("--voices", default=",".join(VOICES))
    parser.add_argument("--clips", default="1-24")
    parser.add_argument("--report")
    parser.add_argument("--non-speech", action="store_true",
                        help="also the three non-speech clips, each held to its own line")
    args = parser.parse_args()
    os.makedirs(args.workdir, exist_ok=True)
    with open(os.path.join(FIXTURES, "baseline.csv")) as f:
        baseline = {row["clip"]: row for row in csv.DictReader(f)}
    with open(os.path.join(FIXTURES, "lines.txt")) as f:
        lines = [line.rstrip("\n") for line in f]
    speech = [row for row in baseline.values() if not row["clip"].startswith("ns-")]
    corpus_samples = sum(int(row["samples"]) for row in speech)
    for mode, budget in BUDGET.items():
        listed = sum(int(row[mode + "_frame_bits"]) for row in speech)
        if len(speech) != 144 or listed != budget:
            print("%s: the list's %d speech clips hold %d frame bits, the note's budget is %d. "
                  "Stopped." % (mode, len(speech), listed, budget))
            return 2

    # Make every clip and check its bytes before encoding any.
    clips = []
    for voice in args.voices.split(","):
        for number in clip_range(args.clips):
            clips.append(("%s-%02d" % (voice, number), voice, lines[number - 1]))
    if args.non_speech:
        clips += [(name, None, None) for name in NON_SPEECH]
    paths = {}
    for name, voice, text in clips:
        paths[name] = make_clip(name, args.workdir, voice, text)
        with open(paths[name], "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()[:16]
        if digest != baseline[name]["sha256_16"]:
            print("%s: SHA-256 begins %s, the list says %s: this machine's synthesiser "
                  "makes other clips, so the baseline's figures do not apply. Stopped."
                  % (name, digest, baseline[name]["sha256_16"]))
            return 2
    spoken = [name for name, voice, _ in clips if voice is not None]
    samples = sum(int(baseline[name]["samples"]) for name in spoken)

    def encode(name, mode, frame_bits):
        """Encodes and decodes one clip asking `frame_bits` a frame: (frame bits spent,
        seconds, the decoded WAV)."""
        decoded = os.path.join(args.workdir, "%s-%s-%d.wav" % (name, mode, frame_bits))
        result = subprocess.run([args.roundtrip, paths[name], MODES[mode],
                                 kbits_of(frame_bits), decoded],
                                check=True, capture_output=True, text=True).stdout.split()
        return int(result[1]), float(result[5]), decoded

    # The payload each mode asks of the encoder. It starts at the budget's rate (its bits a
    # frame, rounded down); the encoder leaves part of what it is asked unspent (silence, above
    # all at a clip's end, costs less than its share), so the ask is raised in proportion
    # until the speech clips' frame bits meet their share of the budget, and the largest ask
    # whose bits stay within it is kept. A few passes settle it.
    asked, encoded, share = {}, {}, {}
    for mode in MODES:
        share[mode] = BUDGET[mode] * samples / corpus_samples
        frame_bits = BUDGET[mode] * FRAME // corpus_samples
        passes = {}
        for _ in range(4):
            passes[frame_bits] = {name: encode(name, mode, frame_bits) for name in spoken}
            spent = sum(bits for bits, _, _ in passes[frame_bits].values())
            print("%s: asked %d bits a frame, spent %d of %d" % (mode, frame_bits, spent,
                                                                 share[mode]), flush=True)
            if share[mode] * 0.998 <= spent <= share[mode]:
                break
            following = int(frame_bits * share[mode] / spent)
            if spent > share[mode]:
                following = min(following, frame_bits - 1)
            following = min(max(following, REACH[mode][0]), REACH[mode][1])
            if following in passes:
                break
            frame_bits = following
        within = [f for f, p in passes.items()
                  if sum(bits for bits, _, _ in p.values()) <= share[mode]]
        asked[mode] = max(within) if within else min(passes)
        encoded[mode] = passes.pop(asked[mode])
        for unkept in passes.values():
            for _, _, decoded in unkept.values():
                os.remove(decoded)
        for name in clips[len(spoken):]:
            encoded[mode][name[0]] = encode(name[0], mode, asked[mode])

    def clip_row(name):
        """The clip's figures in each mode at the kept ask."""
        row = {"clip": name, "samples": int(baseline[name]["samples"])}
        for mode in MODES:
            bits, seconds, decoded = encoded[mode][name]
            row[mode + "_frame_bits"] = bits
            row[mode + "_seconds"] = seconds
            figures = microtalk_measures.measure(paths[name], decoded)
            for key, value in zip(("segsnr", "fwseg", "lsd", "stoi"), figures):
                row[mode + "_" + key] = value
        print("%-10s" % name + "".join(
            "  %s %5.2f/%5.2f/%5.3f/%6.4f (base %s/%s/%s/%s)" % (
                m, row[m + "_segsnr"], row[m + "_fwseg"], row[m + "_lsd"], row[m + "_stoi"],
                baseline[name][m + "_segsnr"], baseline[name][m + "_fwseg"],
                baseline[name][m + "_lsd"], baseline[name][m + "_stoi"]) for m in MODES),
            flush=True)
        return row

    rows = [clip_row(name) for name in spoken]
    others = [clip_row(name) for name, voice, _ in clips if voice is None]

    failed = []
    report = []
    for mode in MODES:
        samples = sum(r["samples"] for r in rows)
        seconds = samples / RATE
        ours_bits = sum(r[mode + "_frame_bits"] for r in rows)
        base_bits = sum(int(baseline[r["clip"]][mode + "_frame_bits"]) for r in rows)
        speed = seconds / sum(r[mode + "_seconds"] for r in rows)
        within = ours_bits <= share[mode]
        report.append("%s: %d clips, %.1f s, asked %d bits a frame (%.2f kbit/s); frame bits "
                      "ours %d (%.2f kbit/s), budget %d (%.2f kbit/s), public %d  %s; encoding "
                      "%.1fx real time"
                      % (mode, len(rows), seconds, asked[mode], asked[mode] * RATE / FRAME / 1000,
                         ours_bits, ours_bits / seconds / 1000, int(share[mode]),
                         share[mode] / seconds / 1000, base_bits, "ok" if within else "FAILS",
                         speed))
        if not within:
            failed.append("%s frame bits" % mode)
        for key, margin in PASS.items():
            ours = sum(r[mode + "_" + key] for r in rows) / len(rows)
            base = sum(float(baseline[r["clip"]][mode + "_" + key]) for r in rows) / len(rows)
            line = base - margin if key == "lsd" else base + margin
            holds = ours <= line if key == "lsd" else ours >= line
            report.append("  %-6s ours %.3f  public %.3f  pass %s %.3f  %s" % (
                key, ours, base, "<=" if key == "lsd" else ">=", line,
                "ok" if holds else "FAILS"))
            if not holds:
                failed.append("%s %s" % (mode, key))
        better = sum(r[mode + "_segsnr"] > float(baseline[r["clip"]][mode + "_segsnr"])
                     for r in rows)
        worst_seg = min(r[mode + "_segsnr"] - float(baseline[r["clip"]][mode + "_segsnr"])
                        for r in rows)
        worst_fw = min(r[mode + "_fwseg"] - float(baseline[r["clip"]][mode + "_fwseg"])
                       for r in rows)
        per_clip = better >= 0.95 * len(rows) and worst_seg >= -1.0 and worst_fw >= -1.5
        report.append("  per clip: segSNR above the public one on %d of %d; worst segSNR %+.2f, "
                      "worst fwSegSNR %+.2f  %s" % (better, len(rows), worst_seg, worst_fw,
                                                   "ok" if per_clip else "FAILS"))
        if not per_clip:
            failed.append("%s per clip" % mode)
    for row in others:
        figures = []
        for mode in MODES:
            base = baseline[row["clip"]]
            seg = row[mode + "_segsnr"] - float(base[mode + "_segsnr"])
            lsd = row[mode + "_lsd"] - float(base[mode + "_lsd"])
            held = seg >= -NON_SPEECH_SLACK and lsd <= NON_SPEECH_SLACK
            figures.append("%s segSNR %.2f (public %s), LSD %.3f (public %s)%s" % (
                mode, row[mode + "_segsnr"], base[mode + "_segsnr"], row[mode + "_lsd"],
                base[mode + "_lsd"], "" if held else " FAILS"))
            if not held:
                failed.append("%s %s" % (row["clip"], mode))
        report.append("%-10s %s" % (row["clip"], "; ".join(figures)))
    print("\n".join(report))
    if args.report:
        with open(args.report, "w") as f:
            f.write("\n".join(report) + "\n")
    if failed:
        print("pass lines not held: " + ", ".join(failed))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
