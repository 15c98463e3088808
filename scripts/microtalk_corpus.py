#!/usr/bin/env python3
"""The MicroTalk corpus test: speaks the corpus clips (espeak-ng, flite, sox), checks their
SHA-256 against the list, encodes each in both variants at the real games' rates with the
project's encoder, decodes with the project's decoder (drevmark-microtalk-roundtrip) and holds
the pass lines against the public encoder's figures on the same clips.

    microtalk_corpus.py ROUNDTRIP WORKDIR [--voices usm,gbf,...] [--clips 1-24]
                        [--report FILE]

Exit status 0 when every pass line holds, 1 when one does not, 2 when a clip's bytes differ
from the list (another synthesiser: nothing is compared).
"""
import argparse
import csv
import hashlib
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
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
# The real games' frame payloads, kbit/s.
MODES = {"mt10": ("microtalk", "34.4"), "mt5": ("microtalk-5", "62.0")}
# Pass lines: the mean over the clips against the public encoder's mean on the same clips.
PASS = {"segsnr": 3.0, "fwseg": 0.5, "lsd": -0.1, "stoi": -0.002}


def speak(name, voice, text, workdir):
    raw = os.path.join(workdir, name + "-raw.wav")
    out = os.path.join(workdir, name + ".wav")
    command = VOICES[voice]
    if command[0] == "flite":
        subprocess.run(command + ["-t", text, "-o", raw], check=True)
    else:
        subprocess.run(command + ["-w", raw, text], check=True)
    # -D: no dither (sox's dither is seeded from the clock).
    subprocess.run(["sox", "-D", raw, "-r", "22050", "-c", "1", "-b", "16", "-e",
                    "signed-integer", out, "norm", "-3"], check=True)
    os.remove(raw)
    return out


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
    args = parser.parse_args()
    os.makedirs(args.workdir, exist_ok=True)
    with open(os.path.join(FIXTURES, "baseline.csv")) as f:
        baseline = {row["clip"]: row for row in csv.DictReader(f)}
    with open(os.path.join(FIXTURES, "lines.txt")) as f:
        lines = [line.rstrip("\n") for line in f]

    rows = []
    for voice in args.voices.split(","):
        for number in clip_range(args.clips):
            name = "%s-%02d" % (voice, number)
            path = speak(name, voice, lines[number - 1], args.workdir)
            with open(path, "rb") as f:
                digest = hashlib.sha256(f.read()).hexdigest()[:16]
            if digest != baseline[name]["sha256_16"]:
                print("%s: SHA-256 begins %s, the list says %s: this machine's synthesiser "
                      "makes other clips, so the baseline's figures do not apply. Stopped."
                      % (name, digest, baseline[name]["sha256_16"]))
                return 2
            row = {"clip": name, "samples": int(baseline[name]["samples"])}
            for mode, (codec, kbits) in MODES.items():
                decoded = os.path.join(args.workdir, "%s-%s.wav" % (name, mode))
                result = subprocess.run([args.roundtrip, path, codec, kbits, decoded],
                                        check=True, capture_output=True, text=True).stdout.split()
                row[mode + "_frame_bits"] = int(result[1])
                row[mode + "_seconds"] = float(result[5])
                figures = microtalk_measures.measure(path, decoded)
                for key, value in zip(("segsnr", "fwseg", "lsd", "stoi"), figures):
                    row[mode + "_" + key] = value
            rows.append(row)
            print("%-8s" % name + "".join(
                "  %s %5.2f/%5.2f/%5.3f/%6.4f (base %s/%s/%s/%s)" % (
                    m, row[m + "_segsnr"], row[m + "_fwseg"], row[m + "_lsd"], row[m + "_stoi"],
                    baseline[name][m + "_segsnr"], baseline[name][m + "_fwseg"],
                    baseline[name][m + "_lsd"], baseline[name][m + "_stoi"]) for m in MODES),
                flush=True)

    failed = []
    report = []
    for mode in MODES:
        seconds = sum(r["samples"] for r in rows) / 22050
        ours_bits = sum(r[mode + "_frame_bits"] for r in rows)
        base_bits = sum(int(baseline[r["clip"]][mode + "_frame_bits"]) for r in rows)
        speed = seconds / sum(r[mode + "_seconds"] for r in rows)
        report.append("%s: %d clips, %.1f s; frame bits ours %d (%.1f kbit/s), public %d "
                      "(%.1f kbit/s); encoding %.1fx real time"
                      % (mode, len(rows), seconds, ours_bits, ours_bits / seconds / 1000,
                         base_bits, base_bits / seconds / 1000, speed))
        for key, margin in PASS.items():
            ours = sum(r[mode + "_" + key] for r in rows) / len(rows)
            base = sum(float(baseline[r["clip"]][mode + "_" + key]) for r in rows) / len(rows)
            holds = ours <= base - margin if key == "lsd" else ours >= base + margin
            report.append("  %-6s ours %.3f  public %.3f  pass %s %.3f  %s" % (
                key, ours, base, "<=" if key == "lsd" else ">=", base + (-margin if key == "lsd" else margin) if key != "lsd" else base - margin,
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
