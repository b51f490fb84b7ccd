#!/usr/bin/env python3
"""Compares the audio two proof runs wrote, sample by sample.

    compare-audio.py BEFORE_DIR AFTER_DIR TOLERANCE

For every raw float render (*.f32) and 24-bit WAV (*.wav) under BEFORE_DIR, prints the largest
absolute difference from the file of the same name under AFTER_DIR (full scale 1.0), and exits
non-zero when any file exceeds TOLERANCE, differs in length or is missing."""
import array
import pathlib
import struct
import sys


def f32_samples(path):
    data = array.array("f")
    data.frombytes(path.read_bytes())
    if sys.byteorder != "little":
        data.byteswap()
    return data


def wav_samples(path):
    raw = path.read_bytes()
    if raw[:4] != b"RIFF" or raw[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a WAV file")
    pos, bits, data = 12, None, None
    while pos + 8 <= len(raw):
        tag, size = raw[pos:pos + 4], struct.unpack_from("<I", raw, pos + 4)[0]
        body = raw[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            bits = struct.unpack_from("<H", body, 14)[0]
        elif tag == b"data":
            data = body
        pos += 8 + size + (size & 1)
    if bits != 24 or data is None:
        raise ValueError(f"{path}: expected 24-bit PCM")
    scale = 1.0 / 8388608.0
    return [int.from_bytes(data[i:i + 3], "little", signed=True) * scale for i in range(0, len(data) - 2, 3)]


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    before, after, tolerance = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]), float(sys.argv[3])
    status, worst, count = 0, 0.0, 0
    for first in sorted(p for p in before.rglob("*") if p.suffix in (".f32", ".wav") and "home" not in p.parts):
        rel = first.relative_to(before)
        second = after / rel
        if not second.exists():
            print(f"missing: {rel}")
            status = 1
            continue
        read = f32_samples if first.suffix == ".f32" else wav_samples
        a, b = read(first), read(second)
        if len(a) != len(b):
            print(f"length differs: {rel} ({len(a)} against {len(b)} samples)")
            status = 1
            continue
        diff = max((abs(x - y) for x, y in zip(a, b)), default=0.0)
        # A 24-bit WAV rounds each sample: a difference below the tolerance may flip one step more.
        allowed = tolerance + (1.0 / 8388608.0 if first.suffix == ".wav" else 0.0)
        verdict = "ok" if diff <= allowed else "OVER"
        print(f"{diff:.3e}  {verdict}  {rel}")
        worst = max(worst, diff)
        count += 1
        if diff > allowed:
            status = 1
    print(f"{count} audio files compared, largest difference {worst:.3e}, tolerance {tolerance:g}: "
          + ("within" if status == 0 else "NOT within"))
    return status


if __name__ == "__main__":
    sys.exit(main())
