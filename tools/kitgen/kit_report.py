#!/usr/bin/env python3
"""Measure Tindra's built-in kit, and draw each lane beside reference drum hits.

Usage:
  python3 tools/kitgen/kit_report.py [--kit resources] [--refs /tmp/tindra-kit-refs]
                                     [--out /tmp/tindra-kit-report] [--alias | --no-alias]

Writes <out>/report.txt (one table row per sound, lane summaries) and
<out>/lane_<Lane>.png (spectrograms: Tindra's four sounds on the top row,
reference hits below). Reference hits come from render_references.py; without
them the sheets show Tindra's sounds alone. With --alias (the default when g++
is found) kitgen is built into a temporary folder and rendered with its
nonlinear stages oversampled 64 times, and every sound is compared with that
render. Needs numpy, scipy and matplotlib (Debian: python3-numpy python3-scipy
python3-matplotlib).

Measures (all sounds are taken as the engine plays them: mono to both sides):
  LU      loudness: the loudest 400 ms of the BS.1770 K-weighted signal, LUFS
  pk      sample peak, dBFS
  att     attack: ms from 10 % of the 1 ms RMS envelope's peak to that peak
  T20/T60 ms from the envelope's peak until it stays 20 / 60 dB below it
  d100    level of the 5 ms envelope 100 ms after its peak, against the peak, dB
  tail    peak of the last 30 ms against the sound's peak, dB
  mid%    share of the energy between 300 Hz and 4 kHz
  cen     spectral centroid of the first 50 ms, Hz; drift: last frame within
          30 dB of the loudest against the first, %
  bands   T20 (ms) of the bands below 1 kHz, 1-4, 4-8 and above 8 kHz
  ton     tonality: share of the energy in spectral peaks 6 dB above the local median
  d3      distance to the nearest other sound of the lane: RMS difference of the
          third-octave levels (40 Hz-16 kHz, each sound's levels against its own
          total, floored 60 dB down), dB
  alias   energy of (sound - 64x oversampled render) against the sound's, dB
"""

import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from scipy import signal
from scipy.io import wavfile

import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

LANES = ["Kick", "Snare", "Clap", "Hat_Closed", "Hat_Open", "Tom", "Perc", "Cymbal"]
RATE = 44100
HERE = os.path.dirname(os.path.abspath(__file__))

# level of each lane against the kick at equal faders (LU), and how far it may stray
LANE_TARGETS = {"Snare": -5, "Clap": -8, "Hat_Closed": -13, "Hat_Open": -6, "Tom": -3, "Perc": -6, "Cymbal": -8}


def read(path):
    rate, x = wavfile.read(path)
    if x.dtype == np.int16:
        x = x / 32768.0
    elif x.dtype == np.int32:
        x = x / 2147483648.0
    else:
        x = x.astype(np.float64)
    if x.ndim == 1:
        x = np.stack([x, x], axis=1)   # the engine plays a mono sound on both sides
    return rate, x.astype(np.float64)


def k_weight(x, rate):
    """BS.1770 K-weighting (shelf then high-pass), coefficients derived for any rate."""
    f0, g, q = 1681.974450955533, 3.999843853973347, 0.7071752369554196
    k = np.tan(np.pi * f0 / rate)
    vh = 10 ** (g / 20)
    vb = vh ** 0.4996667741545416
    a0 = 1 + k / q + k * k
    b1 = [(vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0]
    a1 = [1, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0]
    f0, q = 38.13547087602444, 0.5003270373238773
    k = np.tan(np.pi * f0 / rate)
    a0 = 1 + k / q + k * k
    b2 = [1, -2, 1]
    a2 = [1, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0]
    return signal.lfilter(b2, a2, signal.lfilter(b1, a1, x, axis=0), axis=0)


def loudness(x, rate):
    """Loudest 400 ms window (10 ms hop) of the K-weighted signal, LUFS; short sounds are padded."""
    y = k_weight(np.vstack([x, np.zeros((int(0.4 * rate), x.shape[1]))]), rate)
    p = (y ** 2).sum(axis=1)
    win = int(0.4 * rate)
    c = np.concatenate([[0], np.cumsum(p)])
    hop = int(0.01 * rate)
    starts = np.arange(0, len(p) - win + 1, hop)
    ms = (c[starts + win] - c[starts]) / win
    return -0.691 + 10 * np.log10(ms.max() + 1e-20)


def envelope_db(m, rate, ms=1.0):
    n = max(1, int(ms * 1e-3 * rate))
    e = np.sqrt(np.convolve(m ** 2, np.ones(n) / n, mode="same"))
    return 20 * np.log10(e + 1e-12)


def decay_time(env, rate, drop):
    i0 = int(np.argmax(env))
    above = np.nonzero(env[i0:] > env[i0] - drop)[0]
    last = i0 + above[-1]
    if last >= len(env) - 1:
        return float("nan")   # never got there
    return (last - i0) / rate * 1000.0


def third_octaves(m, rate):
    f, pxx = signal.welch(m, rate, nperseg=4096, noverlap=2048, scaling="spectrum") if len(m) >= 4096 else \
        signal.periodogram(np.pad(m, (0, 4096 - len(m))), rate, scaling="spectrum")
    centres = 1000 * 2 ** (np.arange(-14, 13) / 3)   # 40 Hz .. 16 kHz
    levels = []
    for fc in centres:
        sel = (f >= fc * 2 ** (-1 / 6)) & (f < fc * 2 ** (1 / 6))
        levels.append(pxx[sel].sum() + 1e-30)
    levels = 10 * np.log10(np.array(levels) / np.sum(levels))
    return np.maximum(levels, levels.max() - 60)


def tonality(m, rate):
    seg = min(len(m), 4096)
    f, pxx = signal.welch(m, rate, nperseg=seg, noverlap=seg // 2)
    sel = (f >= 100) & (f <= 16000)
    pxx = pxx[sel]
    med = signal.medfilt(pxx, 31)
    peaks = pxx > 4 * med
    return float(pxx[peaks].sum() / pxx.sum())


def measure(path):
    rate, x = read(path)
    m = x.mean(axis=1)
    r = {"len": len(m) / rate, "ch": 1 if np.array_equal(x[:, 0], x[:, 1]) else 2}
    peak = np.abs(x).max()
    r["pk"] = 20 * np.log10(peak + 1e-20)
    r["LU"] = loudness(x, rate)
    env = envelope_db(m, rate, 1.0)
    i0 = int(np.argmax(env))
    lin = 10 ** (env / 20)
    start = np.nonzero(lin >= 0.1 * lin[i0])[0][0]
    r["att"] = (i0 - start) / rate * 1000.0
    env5 = envelope_db(m, rate, 5.0)
    r["T20"] = decay_time(env5, rate, 20)
    r["T60"] = decay_time(env5, rate, 60)
    j = int(np.argmax(env5)) + int(0.1 * rate)
    r["d100"] = (env5[j] - env5.max()) if j < len(env5) else -99.0
    tail = np.abs(x[-int(0.03 * rate):]).max()
    r["tail"] = 20 * np.log10(tail / peak + 1e-12)
    power = np.abs(np.fft.rfft(m)) ** 2
    f = np.fft.rfftfreq(len(m), 1 / rate)
    r["mid"] = 100 * power[(f >= 300) & (f <= 4000)].sum() / power.sum()
    # centroid over time: 2048-sample frames, hop 512
    fr, tt, sx = signal.spectrogram(m, rate, nperseg=2048, noverlap=1536, mode="psd")
    e = sx.sum(axis=0)
    cen = (fr[:, None] * sx).sum(axis=0) / (e + 1e-30)
    ok = 10 * np.log10(e + 1e-30) > 10 * np.log10(e.max()) - 30
    idx = np.nonzero(ok)[0]
    r["cen"] = cen[idx[0]]
    r["drift"] = 100 * (cen[idx[-1]] - cen[idx[0]]) / cen[idx[0]]
    r["cen_t"], r["cen_v"], r["spectrogram"] = (tt, cen, ok), None, (fr, tt, sx)
    bands = [(20, 1000), (1000, 4000), (4000, 8000), (8000, 20000)]
    r["bands"] = []
    for lo, hi in bands:
        sos = signal.butter(4, [lo, min(hi, rate / 2 - 100)], btype="band", fs=rate, output="sos")
        y = signal.sosfilt(sos, m)
        r["bands"].append(decay_time(envelope_db(y, rate, 5.0), rate, 20))
    r["ton"] = tonality(m, rate)
    r["third"] = third_octaves(m, rate)
    r["m"] = m
    return r


def build_oversampled_kit(tmp):
    exe = os.path.join(tmp, "kitgen")
    subprocess.run(["g++", "-O2", "-std=c++17", os.path.join(HERE, "kitgen.cpp"), "-o", exe], check=True)
    out = os.path.join(tmp, "os64")
    os.makedirs(out)
    subprocess.run([exe, "--oversample", "64", out], check=True, stdout=subprocess.DEVNULL)
    return out


def alias_level(path, ref_path):
    _, a = read(path)
    _, b = read(ref_path)
    n = min(len(a), len(b))
    d = a[:n] - b[:n]
    return 10 * np.log10((d ** 2).sum() / (b[:n] ** 2).sum() + 1e-30)


def fmt(v, pattern, missing=">len"):
    return ("%" + pattern) % v if np.isfinite(v) else missing.rjust(int(pattern.split(".")[0]))


def sheet(lane, rows, refs, out_png):
    cols = 4
    refs = refs[:8]
    ref_rows = int(np.ceil(len(refs) / cols)) if refs else 0
    nrows = 1 + ref_rows
    fig, axes = plt.subplots(nrows, cols, figsize=(4.2 * cols, 3.0 * nrows), squeeze=False)
    items = [(n, r, "Tindra") for n, r in rows] + [(n, r, "reference") for n, r in refs]
    for k, ax in enumerate(axes.flat):
        if k >= len(items) or (k < cols and k >= len(rows)):
            ax.axis("off")
            continue
        name, r, kind = items[k] if k < cols else items[len(rows) + k - cols]
        fr, tt, sx = r["spectrogram"]
        db = 10 * np.log10(sx + 1e-20)
        top = db.max()
        ax.pcolormesh(tt, fr / 1000, db, vmin=top - 80, vmax=top, shading="auto", cmap="magma")
        tmax = min(tt[-1] if len(tt) else 0.1, 2.0)
        ct, cv, ok = r["cen_t"][0], None, r["cen_t"][2]
        fr_c = (fr[:, None] * sx).sum(axis=0) / (sx.sum(axis=0) + 1e-30)
        ax.plot(ct[ok], fr_c[ok] / 1000, color="cyan", lw=1.0)
        ax.set_ylim(0, 20)
        ax.set_xlim(0, max(tmax, 0.05))
        ax.set_yscale("symlog", linthresh=1.0)
        ax.set_yticks([0.1, 0.3, 1, 2, 4, 8, 16])
        ax.set_yticklabels(["0.1", "0.3", "1", "2", "4", "8", "16"])
        ax.set_title("%s %s\n%.1f LU  mid %.0f%%  T20 %s ms" % (kind, name, r["LU"], r["mid"], fmt(r["T20"], "4.0f")),
                     fontsize=8, color="black" if kind == "Tindra" else "dimgray")
        ax.tick_params(labelsize=7)
        if k % cols == 0:
            ax.set_ylabel("kHz", fontsize=7)
    fig.suptitle("%s: Tindra (top row) and reference hits; cyan: spectral centroid" % lane, fontsize=10)
    fig.tight_layout(rect=(0, 0, 1, 0.97))
    fig.savefig(out_png, dpi=80)
    plt.close(fig)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kit", default=os.path.join(HERE, "..", "..", "resources"))
    ap.add_argument("--refs", default="/tmp/tindra-kit-refs")
    ap.add_argument("--out", default="/tmp/tindra-kit-report")
    ap.add_argument("--alias", dest="alias", action="store_true", default=shutil.which("g++") is not None)
    ap.add_argument("--no-alias", dest="alias", action="store_false")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)

    tmp = tempfile.mkdtemp()
    oversampled = None
    if args.alias:
        try:
            oversampled = build_oversampled_kit(tmp)
        except (subprocess.CalledProcessError, OSError) as e:
            print("alias check skipped: %s" % e, file=sys.stderr)

    lines = []
    say = lines.append
    head = "%-13s %2s %5s %6s %6s %5s %6s %6s %6s %6s %5s %6s %6s %-23s %5s %5s %6s" % (
        "sound", "ch", "len s", "LU", "pk", "att", "T20", "T60", "d100", "tail", "mid%", "cen", "drift%",
        "band T20 <1k/1-4/4-8/8k+", "ton", "d3", "alias")
    results = {}
    lane_loud = {}
    ref_kicks = {}
    for lane in LANES:
        rows = []
        for i in range(1, 5):
            name = "%s_%d" % (lane, i)
            path = os.path.join(args.kit, name + ".wav")
            if not os.path.exists(path):
                continue
            r = measure(path)
            r["alias"] = alias_level(path, os.path.join(oversampled, name + ".wav")) if oversampled else float("nan")
            rows.append((name, r))
        for name, r in rows:
            others = [np.sqrt(np.mean((r["third"] - o["third"]) ** 2)) for n2, o in rows if n2 != name]
            r["d3"] = min(others) if others else float("nan")
        results[lane] = rows
        lane_loud[lane] = [r["LU"] for _, r in rows]

    kick = np.mean(lane_loud.get("Kick", [0]))
    for lane in LANES:
        rows = results[lane]
        say("")
        say("== %s" % lane)
        say(head)
        for name, r in rows:
            b = "/".join(fmt(v, "4.0f").strip() for v in r["bands"])
            say("%-13s %2d %5.2f %6.1f %6.1f %5.1f %6s %6s %6.1f %6.1f %5.1f %6.0f %6.0f %-23s %5.2f %5.1f %6s" % (
                name, r["ch"], r["len"], r["LU"], r["pk"], r["att"], fmt(r["T20"], "6.0f"), fmt(r["T60"], "6.0f"),
                r["d100"], r["tail"], r["mid"], r["cen"], r["drift"], b, r["ton"], r["d3"], fmt(r["alias"], "6.1f", "n/a")))
        lu = lane_loud[lane]
        rel = np.mean(lu) - kick
        target = LANE_TARGETS.get(lane)
        verdict = "" if target is None else ("  (target %+d +-3: %s)" % (target, "ok" if abs(rel - target) <= 3 else "OUT"))
        say("lane: vs kick %+.1f LU%s, spread %.1f LU%s, nearest pair %.1f dB apart, worst tail %.1f dB%s" % (
            rel, verdict, max(lu) - min(lu), " (OUT > 4)" if max(lu) - min(lu) > 4 else "",
            min(r["d3"] for _, r in rows), max(r["tail"] for _, r in rows),
            " (OUT > -40)" if max(r["tail"] for _, r in rows) > -40 else ""))

        refs, seen = [], set()
        for path in sorted(glob.glob(os.path.join(args.refs, "*_%s_*.wav" % lane))):
            with open(path, "rb") as f:
                digest = hash(f.read())
            if digest in seen:
                continue   # several of the SoundFont's kits share a sample
            seen.add(digest)
            name = os.path.basename(path)[:-4]
            refs.append((name.replace("_" + lane, ""), measure(path)))
        if refs:
            # references measured the same way, their level against their own kit's kick
            say("references:")
            for name, r in refs:
                kit = name.split("_")[0]
                kick_path = os.path.join(args.refs, "%s_Kick_36.wav" % kit)
                if kit not in ref_kicks:
                    ref_kicks[kit] = measure(kick_path)["LU"] if os.path.exists(kick_path) else float("nan")
                rel = r["LU"] - ref_kicks[kit]
                say("  %-16s vs kick %+6.1f  T20 %6s  d100 %6.1f  mid%% %5.1f  cen %6.0f  drift %5.0f%%  ton %.2f" % (
                    name, rel, fmt(r["T20"], "6.0f"), r["d100"], r["mid"], r["cen"], r["drift"], r["ton"]))
            dists = [np.sqrt(np.mean((a["third"] - b["third"]) ** 2))
                     for i, (_, a) in enumerate(refs) for _, b in refs[i + 1:]]
            if dists:
                say("  references' third-octave distances: %.1f-%.1f dB" % (min(dists), max(dists)))
        sheet(lane, rows, refs, os.path.join(args.out, "lane_%s.png" % lane))

    text = "\n".join(lines)
    with open(os.path.join(args.out, "report.txt"), "w") as f:
        f.write(text + "\n")
    print(text)
    print("\nwrote %s/report.txt and lane_*.png" % args.out)
    shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
