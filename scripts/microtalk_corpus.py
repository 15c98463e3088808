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
                        [--human all|NAME,...] [--non-speech] [--report FILE]

--human also makes recorded human speech (read audiobook passages, commands and digits) from
Debian's pocketsphinx-testdata: each source checked by its SHA-256, resampled from 16 kHz by
sox as a user's recording would be, the clip checked by its SHA-256 too. They are a group of
their own, at their own budget (the public encoder's frame bits over the human clips run,
baseline-human.csv) and held to the same lines against the public encoder's figures on them.
No constant of the encoder was chosen on them.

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
# The frame payloads (bits a frame) each variant can be asked (MicroTalkKeptBitRange).
REACH = {"mt10": (548, 1600), "mt5": (901, 3200)}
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

# Recorded human speech: Debian's pocketsphinx-testdata, 16 kHz mono 16-bit, each source by its
# SHA-256; the .raw sources are headerless little-endian samples.
HUMAN_DATA = "/usr/share/pocketsphinx/test/data"
HUMAN = {
    "hum-librivox-0870": ("librivox/sense_and_sensibility_01_austen_64kb-0870.wav",
                          "b0557cf95c974d930577e58e46b7f068c432a6e3afcc286563d88922b2a5315c"),
    "hum-librivox-0880": ("librivox/sense_and_sensibility_01_austen_64kb-0880.wav",
                          "fbec491ef00ee734a67f0ee318e98c51c157b479e1629ff4f4426861ecac0414"),
    "hum-librivox-0890": ("librivox/sense_and_sensibility_01_austen_64kb-0890.wav",
                          "5793ffbdee55fb8bfd284943a6866864c832d9d4accf2661cabd39915c84ee10"),
    "hum-librivox-0920": ("librivox/sense_and_sensibility_01_austen_64kb-0920.wav",
                          "40882414ef4cc51f3ff7a63bad0c8c87e7f595ffeb8209fbf756c8ebc5c28a59"),
    "hum-librivox-0930": ("librivox/sense_and_sensibility_01_austen_64kb-0930.wav",
                          "954adbf0b56ac8a148cbe77b39ca18d76b5f2a1e1f405565bd786ce3e68a68b7"),
    "hum-cards-001": ("cards/001.wav",
                      "899951e768666f27c8f8b1d4090b96fe7909cae9cec01bec0a5d5d1b8a8d566e"),
    "hum-cards-002": ("cards/002.wav",
                      "a3f9eae6fdb69a1231989e39a14d62388a6f52fb59666c76d95005318fadafec"),
    "hum-cards-003": ("cards/003.wav",
                      "00d283e46bc257ae479e4aa86593cadb541656eba1d19fc8abeece37f6a5a18b"),
    "hum-cards-004": ("cards/004.wav",
                      "4c44a8177f5b128b99f078cdeb918119933155574231f1833e8840d1af09c521"),
    "hum-cards-005": ("cards/005.wav",
                      "090f18f5f76cf8b2b43cd9e6b07823f4685a4742d9a36cd98b174a6586c18cf9"),
    "hum-goforward": ("goforward.raw",
                      "f15c60ec54059d8b66e410d0064945a0b0a04ea56e1ddca1958e493c0cf70e71"),
    "hum-numbers": ("numbers.raw",
                    "45b5f6d3f88e36dd55b025cc9e8f1cae567583ea93f554ecdff6d09e6dd4577d"),
    "hum-something": ("something.raw",
                      "eb95b74ce3f3037487e49dcfd935bbcf8c158b5f4083dd19451729c3ee694f5f"),
}


class Stop(Exception):
    """A clip or its source is not the bytes the list names: nothing is compared."""


def sha256_of(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def make_human_clip(name, workdir):
    """Resamples the human clip `name`'s source to 22050 Hz as a user's recording would be;
    the WAV's path. Raises Stop when the source is missing or not the listed bytes."""
    source, digest = HUMAN[name]
    path = os.path.join(HUMAN_DATA, source)
    if not os.path.isfile(path):
        raise Stop("%s: %s is missing; install Debian's pocketsphinx-testdata "
                   "(scripts/deps.sh test). Stopped." % (name, path))
    if sha256_of(path) != digest:
        raise Stop("%s: %s is not the listed source (its SHA-256 differs). Stopped."
                   % (name, path))
    out = os.path.join(workdir, name + ".wav")
    # Headerless sources are 16 kHz 16-bit little-endian (-L: on any machine); -D: no dither.
    layout = ["-t", "raw", "-r", "16000", "-e", "signed-integer", "-b", "16", "-c", "1", "-L"] \
        if source.endswith(".raw") else []
    subprocess.run(["sox", "-D"] + layout + [path, "-r", "22050", "-c", "1", "-b", "16", "-e",
                    "signed-integer", out, "norm", "-3"], check=True)
    return out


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


def settle(encode, mode, names, share, frame_bits):
    """The payload a group of speech clips asks of the encoder, and their encodings at it.
    The ask starts at `frame_bits` (the group's budget rate, rounded down); should the frame
    bits miss the group's `share`, the ask moves in proportion, and the largest ask whose bits
    stay within the share is kept. A few passes settle it."""
    passes = {}
    for _ in range(4):
        passes[frame_bits] = {name: encode(name, mode, frame_bits) for name in names}
        spent = sum(bits for bits, _, _ in passes[frame_bits].values())
        print("%s: asked %d bits a frame, spent %d of %d" % (mode, frame_bits, spent, share),
              flush=True)
        if share * 0.998 <= spent <= share:
            break
        following = int(frame_bits * share / spent)
        if spent > share:
            following = min(following, frame_bits - 1)
        following = min(max(following, REACH[mode][0]), REACH[mode][1])
        if following in passes:
            break
        frame_bits = following
    within = [f for f, p in passes.items() if sum(bits for bits, _, _ in p.values()) <= share]
    asked = max(within) if within else min(passes)
    encoded = passes.pop(asked)
    for unkept in passes.values():
        for _, _, decoded in unkept.values():
            os.remove(decoded)
    return asked, encoded


def hold_lines(title, mode, rows, baseline, share, asked, report, failed):
    """Reports one group's figures in `mode` against the public encoder's on the same clips
    and adds to `failed` each line not held: the frame bits within the group's share, the four
    means, and per clip."""
    samples = sum(r["samples"] for r in rows)
    seconds = samples / RATE
    ours_bits = sum(r[mode + "_frame_bits"] for r in rows)
    base_bits = sum(int(baseline[r["clip"]][mode + "_frame_bits"]) for r in rows)
    speed = seconds / sum(r[mode + "_seconds"] for r in rows)
    within = ours_bits <= share
    report.append("%s %s: %d clips, %.1f s, asked %d bits a frame (%.2f kbit/s); frame bits "
                  "ours %d (%.2f kbit/s), budget %d (%.2f kbit/s), public %d  %s; encoding "
                  "%.1fx real time"
                  % (title, mode, len(rows), seconds, asked, asked * RATE / FRAME / 1000,
                     ours_bits, ours_bits / seconds / 1000, int(share), share / seconds / 1000,
                     base_bits, "ok" if within else "FAILS", speed))
    if not within:
        failed.append("%s %s frame bits" % (title, mode))
    for key, margin in PASS.items():
        ours = sum(r[mode + "_" + key] for r in rows) / len(rows)
        base = sum(float(baseline[r["clip"]][mode + "_" + key]) for r in rows) / len(rows)
        line = base - margin if key == "lsd" else base + margin
        holds = ours <= line if key == "lsd" else ours >= line
        places = 4 if key == "stoi" else 3
        report.append("  %-6s ours %.*f  public %.*f  pass %s %.*f  %s" % (
            key, places, ours, places, base, "<=" if key == "lsd" else ">=", places, line,
            "ok" if holds else "FAILS"))
        if not holds:
            failed.append("%s %s %s" % (title, mode, key))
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
        failed.append("%s %s per clip" % (title, mode))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("roundtrip")
    parser.add_argument("workdir")
    parser.add_argument("--voices", default=",".join(VOICES))
    parser.add_argument("--clips", default="1-24")
    parser.add_argument("--human", default="",
                        help="the human clips too: all, or their names, comma-separated")
    parser.add_argument("--report")
    parser.add_argument("--non-speech", action="store_true",
                        help="also the three non-speech clips, each held to its own line")
    args = parser.parse_args()
    os.makedirs(args.workdir, exist_ok=True)
    baseline = {}
    for listing in ("baseline.csv", "baseline-human.csv"):
        with open(os.path.join(FIXTURES, listing)) as f:
            baseline.update({row["clip"]: row for row in csv.DictReader(f)})
    with open(os.path.join(FIXTURES, "lines.txt")) as f:
        lines = [line.rstrip("\n") for line in f]
    speech = [row for row in baseline.values() if row["clip"][:3] not in ("ns-", "hum")]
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
    human = list(HUMAN) if args.human == "all" else [n for n in args.human.split(",") if n]
    unknown = [name for name in human if name not in HUMAN]
    if unknown:
        parser.error("no human clip %s" % ", ".join(unknown))
    if args.non_speech:
        clips += [(name, None, None) for name in NON_SPEECH]
    paths = {}
    try:
        for name, voice, text in clips:
            paths[name] = make_clip(name, args.workdir, voice, text)
        for name in human:
            paths[name] = make_human_clip(name, args.workdir)
    except Stop as stop:
        print(stop)
        return 2
    for name, path in paths.items():
        digest = sha256_of(path)[:16]
        if digest != baseline[name]["sha256_16"]:
            print("%s: SHA-256 begins %s, the list says %s: this machine's synthesiser "
                  "makes other clips, so the baseline's figures do not apply. Stopped."
                  % (name, digest, baseline[name]["sha256_16"]))
            return 2
    spoken = [name for name, voice, _ in clips if voice is not None]
    others = [name for name, voice, _ in clips if voice is None]

    def encode(name, mode, frame_bits):
        """Encodes and decodes one clip asking `frame_bits` a frame: (frame bits spent,
        seconds, the decoded WAV)."""
        decoded = os.path.join(args.workdir, "%s-%s-%d.wav" % (name, mode, frame_bits))
        result = subprocess.run([args.roundtrip, paths[name], MODES[mode],
                                 kbits_of(frame_bits), decoded],
                                check=True, capture_output=True, text=True).stdout.split()
        return int(result[1]), float(result[5]), decoded

    # The groups of speech, each at its budget: the synthetic clips' share of the note's rate
    # budget, and the human clips' own (the public encoder's frame bits on them). Non-speech
    # is encoded at the synthetic clips' ask.
    groups = []
    if spoken:
        samples = sum(int(baseline[name]["samples"]) for name in spoken)
        groups.append(("synthetic", spoken, {m: b * samples / corpus_samples
                                             for m, b in BUDGET.items()},
                       {m: b * FRAME // corpus_samples for m, b in BUDGET.items()}))
    if human:
        samples = sum(int(baseline[name]["samples"]) for name in human)
        share = {m: sum(int(baseline[n][m + "_frame_bits"]) for n in human) for m in MODES}
        groups.append(("human", human, share, {m: b * FRAME // samples for m, b in share.items()}))
    asked, encoded = {}, {}
    for title, names, share, start in groups:
        for mode in MODES:
            asked[title, mode], runs = settle(encode, mode, names, share[mode], start[mode])
            for name, run in runs.items():
                encoded[name, mode] = run
    for name in others:
        for mode in MODES:
            ask = asked["synthetic", mode] if spoken else BUDGET[mode] * FRAME // corpus_samples
            encoded[name, mode] = encode(name, mode, ask)

    def clip_row(name):
        """The clip's figures in each mode at the kept ask."""
        row = {"clip": name, "samples": int(baseline[name]["samples"])}
        for mode in MODES:
            bits, seconds, decoded = encoded[name, mode]
            row[mode + "_frame_bits"] = bits
            row[mode + "_seconds"] = seconds
            figures = microtalk_measures.measure(paths[name], decoded)
            for key, value in zip(("segsnr", "fwseg", "lsd", "stoi"), figures):
                row[mode + "_" + key] = value
        print("%-17s" % name + "".join(
            "  %s %5.2f/%5.2f/%5.3f/%6.4f (base %s/%s/%s/%s)" % (
                m, row[m + "_segsnr"], row[m + "_fwseg"], row[m + "_lsd"], row[m + "_stoi"],
                baseline[name][m + "_segsnr"], baseline[name][m + "_fwseg"],
                baseline[name][m + "_lsd"], baseline[name][m + "_stoi"]) for m in MODES),
            flush=True)
        return row

    failed = []
    report = []
    for title, names, share, _ in groups:
        rows = [clip_row(name) for name in names]
        for mode in MODES:
            hold_lines(title, mode, rows, baseline, share[mode], asked[title, mode], report,
                       failed)
    for name in others:
        row = clip_row(name)
        figures = []
        for mode in MODES:
            base = baseline[name]
            seg = row[mode + "_segsnr"] - float(base[mode + "_segsnr"])
            lsd = row[mode + "_lsd"] - float(base[mode + "_lsd"])
            held = seg >= -NON_SPEECH_SLACK and lsd <= NON_SPEECH_SLACK
            figures.append("%s segSNR %.2f (public %s), LSD %.3f (public %s)%s" % (
                mode, row[mode + "_segsnr"], base[mode + "_segsnr"], row[mode + "_lsd"],
                base[mode + "_lsd"], "" if held else " FAILS"))
            if not held:
                failed.append("%s %s" % (name, mode))
        report.append("%-10s %s" % (name, "; ".join(figures)))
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
