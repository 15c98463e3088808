#!/usr/bin/env python3
"""The four measures of a decoded clip against its original, both 22050 Hz mono 16-bit and
aligned at lag 0: segSNR, fwSegSNR, LSD and STOI (see README, "MicroTalk quality").

    microtalk_measures.py ORIGINAL.wav DECODED.wav   prints "segsnr fwseg lsd stoi"
"""
import sys

import numpy as np
from scipy.io import wavfile
from scipy.signal import resample_poly

RATE = 22050


def load(path):
    rate, data = wavfile.read(path)
    if data.dtype != np.int16 or data.ndim != 1 or rate != RATE:
        raise SystemExit(f"{path}: not a 22050 Hz mono 16-bit WAV")
    return data.astype(np.float64)


def framed(x, length, hop):
    """Frames of `length` every `hop` samples (at least one frame)."""
    count = 1 + max(0, (len(x) - length) // hop)
    starts = hop * np.arange(count)
    return x[starts[:, None] + np.arange(length)[None, :]]


def hann(length):
    """A symmetric Hann window without its two zero end points."""
    return np.hanning(length + 2)[1:-1]


def loud(energy):
    """Frames within 40 dB of the loudest (all frames of a silent clip)."""
    top = energy.max()
    return energy >= top * 1e-4 if top > 0 else np.ones(len(energy), bool)


def seg_snr(s, y):
    length = 441
    count = len(s) // length
    S = s[: count * length].reshape(count, length)
    E = (s - y)[: count * length].reshape(count, length)
    signal = (S ** 2).sum(axis=1)
    noise = (E ** 2).sum(axis=1)
    snr = np.full(count, 35.0)
    hurt = noise > 0
    snr[hurt & (signal == 0)] = -10.0
    both = hurt & (signal > 0)
    snr[both] = 10 * np.log10(signal[both] / noise[both])
    snr = np.clip(snr, -10, 35)
    active = loud(signal) if signal.max() > 0 else signal > 0
    return float(snr[active].mean())


def lsd(s, y):
    window = hann(441)
    Fs = framed(s, 441, 220) * window
    Fy = framed(y, 441, 220) * window
    Ps = np.abs(np.fft.rfft(Fs, 512)) ** 2
    Py = np.abs(np.fft.rfft(Fy, 512)) ** 2
    floor = max(Ps.max(), 1.0) * 1e-6
    diff = 10 * np.log10(np.maximum(Ps, floor)) - 10 * np.log10(np.maximum(Py, floor))
    per_frame = np.sqrt((diff ** 2).mean(axis=1))
    return float(per_frame[loud((Fs ** 2).sum(axis=1))].mean())


BAND_EDGES = [0, 100, 200, 300, 400, 510, 630, 770, 920, 1080, 1270, 1480, 1720, 2000, 2320,
              2700, 3150, 3700, 4400, 5300, 6400, 7700, 9500, 11025]


def fw_seg_snr(s, y):
    length = int(round(0.030 * RATE))
    window = hann(length)
    Fs = framed(s, length, length // 4) * window
    Fy = framed(y, length, length // 4) * window
    X = np.abs(np.fft.rfft(Fs, 1024))
    Y = np.abs(np.fft.rfft(Fy, 1024))
    freq = np.arange(X.shape[1]) * RATE / 1024
    bands = len(BAND_EDGES) - 1
    Xb = np.empty((X.shape[0], bands))
    Yb = np.empty((X.shape[0], bands))
    for b in range(bands):
        top = BAND_EDGES[b + 1] + (1 if b == bands - 1 else 0)  # the last band keeps 11025 Hz
        inside = (freq >= BAND_EDGES[b]) & (freq < top)
        Xb[:, b] = X[:, inside].sum(axis=1)
        Yb[:, b] = Y[:, inside].sum(axis=1)
    tiny = 1e-10
    snr = np.clip(10 * np.log10((Xb ** 2 + tiny) / ((Xb - Yb) ** 2 + tiny)), -10, 35)
    weight = Xb ** 0.2
    per_frame = (weight * snr).sum(axis=1) / (weight.sum(axis=1) + tiny)
    return float(per_frame[loud((Fs ** 2).sum(axis=1))].mean())


def stoi(s, y):
    frame, hop, segment = 256, 128, 30
    x = resample_poly(s, 200, 441)
    z = resample_poly(y, 200, 441)
    # Drop the frames more than 40 dB below the loudest, overlap-adding the rest.
    window = hann(frame)
    Fx = framed(x, frame, hop) * window
    Fz = framed(z, frame, hop) * window
    level = 20 * np.log10(np.sqrt((Fx ** 2).sum(axis=1)) + np.finfo(float).eps)
    keep = level > level.max() - 40
    Fx, Fz = Fx[keep], Fz[keep]
    total = (len(Fx) - 1) * hop + frame
    x, z = np.zeros(total), np.zeros(total)
    for i in range(len(Fx)):
        x[i * hop:i * hop + frame] += Fx[i]
        z[i * hop:i * hop + frame] += Fz[i]
    X = np.fft.rfft(framed(x, frame, hop) * window, 512).T
    Z = np.fft.rfft(framed(z, frame, hop) * window, 512).T
    if X.shape[1] < segment:
        return float("nan")
    # 15 third-octave bands from 150 Hz, edges on the nearest FFT bins.
    freq = np.linspace(0, 10000, 513)[:257]
    bands = np.zeros((15, len(freq)))
    for k in range(15):
        low = np.sqrt(150 * 2 ** (k / 3) * 150 * 2 ** ((k - 1) / 3))
        high = np.sqrt(150 * 2 ** (k / 3) * 150 * 2 ** ((k + 1) / 3))
        bands[k, np.argmin((freq - low) ** 2):np.argmin((freq - high) ** 2)] = 1
    Xb = np.sqrt(bands @ np.abs(X) ** 2)
    Zb = np.sqrt(bands @ np.abs(Z) ** 2)
    bound = 1 + 10 ** (15 / 20)
    scores = []
    for end in range(segment, Xb.shape[1] + 1):
        xs = Xb[:, end - segment:end]
        zs = Zb[:, end - segment:end]
        scale = np.linalg.norm(xs, axis=1)[:, None] / (np.linalg.norm(zs, axis=1)[:, None] + 1e-12)
        zs = np.minimum(zs * scale, xs * bound)
        xs = xs - xs.mean(axis=1)[:, None]
        zs = zs - zs.mean(axis=1)[:, None]
        scores.append((xs * zs).sum(axis=1) /
                      (np.linalg.norm(xs, axis=1) * np.linalg.norm(zs, axis=1) + 1e-12))
    return float(np.mean(scores))


def measure(original_path, decoded_path):
    s = load(original_path)
    y = load(decoded_path)
    n = min(len(s), len(y))
    s, y = s[:n], y[:n]
    return seg_snr(s, y), fw_seg_snr(s, y), lsd(s, y), stoi(s, y)


if __name__ == "__main__":
    print("%.4f %.4f %.4f %.5f" % measure(sys.argv[1], sys.argv[2]))
