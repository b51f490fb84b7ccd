#!/usr/bin/env python3
"""Sanity check for the Tindra built-in kit (Python 3 standard library only).

Usage: python3 tools/kitgen/check_kit.py [resources_dir]

Prints one row per sound: length, peak, DC mean, onset, end sample and the
spectral centroid, then checks the per-file and per-lane rules (levels and
timbre in detail: kit_report.py). Exits non-zero
if anything is out of range.
"""

import cmath
import math
import os
import struct
import sys

LANES = ["Kick", "Snare", "Clap", "Hat_Closed", "Hat_Open", "Tom", "Perc", "Cymbal"]
FFT_SIZE = 1024
MAX_FRAMES = 120


def read_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("not a RIFF/WAVE file")
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        cid = data[pos:pos + 4]
        size = struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif cid == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise ValueError("missing fmt or data chunk")
    tag, channels, rate, _, block, bits = fmt
    if tag != 1:
        raise ValueError("not PCM")
    width = bits // 8
    scale = float(1 << (bits - 1))
    frames = len(samples) // block
    out = []
    for i in range(frames):
        acc = 0.0
        for c in range(channels):
            o = i * block + c * width
            if width == 3:
                v = samples[o] | (samples[o + 1] << 8) | (samples[o + 2] << 16)
                if v & 0x800000:
                    v -= 1 << 24
            elif width == 2:
                v = struct.unpack("<h", samples[o:o + 2])[0]
            else:
                raise ValueError("unsupported bit depth %d" % bits)
            acc += v / scale
        out.append(acc / channels)
    return rate, channels, bits, out


def fft(x):
    n = len(x)
    if n == 1:
        return list(x)
    even = fft(x[0::2])
    odd = fft(x[1::2])
    tw = [cmath.exp(-2j * math.pi * k / n) * odd[k] for k in range(n // 2)]
    return [even[k] + tw[k] for k in range(n // 2)] + [even[k] - tw[k] for k in range(n // 2)]


def spectrum(x, rate):
    """Power spectrum summed over Hann-windowed frames (spread across the file)."""
    window = [0.5 - 0.5 * math.cos(2 * math.pi * i / FFT_SIZE) for i in range(FFT_SIZE)]
    starts = list(range(0, max(1, len(x) - FFT_SIZE + 1), FFT_SIZE // 2))
    if len(starts) > MAX_FRAMES:
        step = len(starts) / MAX_FRAMES
        starts = [starts[int(i * step)] for i in range(MAX_FRAMES)]
    power = [0.0] * (FFT_SIZE // 2)
    for s in starts:
        frame = x[s:s + FFT_SIZE]
        frame = frame + [0.0] * (FFT_SIZE - len(frame))
        bins = fft([frame[i] * window[i] for i in range(FFT_SIZE)])
        for k in range(FFT_SIZE // 2):
            power[k] += abs(bins[k]) ** 2
    return power


def centroid(power, rate):
    total = sum(power)
    if total <= 0:
        return 0.0
    return sum(k * rate / FFT_SIZE * p for k, p in enumerate(power)) / total


def share(power, rate, lo, hi):
    """Share of the energy between lo and hi Hz."""
    total = sum(power)
    band = sum(p for k, p in enumerate(power) if lo <= k * rate / FFT_SIZE < hi)
    return band / total if total > 0 else 0.0


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "resources")
    problems = []
    rows = []
    total_bytes = 0
    print("%-14s %7s %8s %10s %8s %9s %9s" % ("sound", "len s", "peak dB", "DC mean", "onset ms", "end", "centroid"))
    for lane in LANES:
        for n in range(1, 5):
            name = "%s_%d" % (lane, n)
            path = os.path.join(root, name + ".wav")
            if not os.path.exists(path):
                problems.append("%s: missing" % name)
                continue
            total_bytes += os.path.getsize(path)
            rate, ch, bits, x = read_wav(path)
            length = len(x) / rate
            peak = max(abs(v) for v in x)
            peak_db = 20 * math.log10(peak) if peak > 0 else -999.0
            dc = sum(x) / len(x)
            onset = next((i for i, v in enumerate(x) if abs(v) > 0.1 * peak), len(x)) / rate * 1000.0
            power = spectrum(x, rate)
            cen = centroid(power, rate)
            mid, high = share(power, rate, 300, 4000), share(power, rate, 4000, rate)
            rows.append((lane, name, length, cen, mid, high))
            print("%-14s %7.3f %8.2f %10.2e %8.2f %9.1e %8.0f Hz" % (name, length, peak_db, dc, onset, x[-1], cen))

            if rate != 44100: problems.append("%s: rate %d" % (name, rate))
            if bits not in (16, 24): problems.append("%s: %d bits" % (name, bits))
            if not 0.05 <= length <= 2.9: problems.append("%s: length %.3f" % (name, length))
            if not -24.0 <= peak_db <= -1.5: problems.append("%s: peak %.2f dBFS" % (name, peak_db))
            last = max(abs(v) for v in x[-int(0.03 * rate):])
            if last > peak * 0.01: problems.append("%s: still ringing at the end" % name)
            if abs(dc) >= 1e-3: problems.append("%s: DC %.2e" % (name, dc))
            if onset > 5.0: problems.append("%s: onset %.1f ms" % (name, onset))
            if abs(x[0]) > 1e-3 or abs(x[-1]) > 1e-3: problems.append("%s: ends not at zero" % name)

    for lane, name, length, cen, mid, high in rows:
        if lane == "Kick" and cen >= 250: problems.append("%s: centroid %.0f too high for a kick" % (name, cen))
        if lane == "Tom" and not 80 <= cen <= 800: problems.append("%s: centroid %.0f not low-mid" % (name, cen))
        if lane in ("Snare", "Clap") and not 800 <= cen <= 5000: problems.append("%s: centroid %.0f not mid" % (name, cen))
        if lane in ("Hat_Closed", "Hat_Open", "Cymbal") and high < 0.3: problems.append("%s: %.0f %% above 4 kHz, not bright" % (name, 100 * high))
        if lane in ("Hat_Closed", "Hat_Open", "Cymbal") and not 0.02 <= mid <= 0.7: problems.append("%s: %.0f %% at 300 Hz-4 kHz" % (name, 100 * mid))
        if lane == "Hat_Closed" and length >= 0.6: problems.append("%s: closed hat too long" % name)
        if lane in ("Hat_Open", "Cymbal") and length <= 0.4: problems.append("%s: too short" % name)
        if lane == "Cymbal" and length < 1.5: problems.append("%s: cymbal shorter than 1.5 s" % name)

    print("\nkit size: %.2f MB" % (total_bytes / 1e6))
    if problems:
        print("PROBLEMS:")
        for p in problems:
            print("  " + p)
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
