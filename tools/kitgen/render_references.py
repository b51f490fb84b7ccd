#!/usr/bin/env python3
"""Render reference drum hits from Debian's General MIDI SoundFont, for kit_report.py.

Usage: python3 tools/kitgen/render_references.py [out_dir]   (default /tmp/tindra-kit-refs)

Needs the Debian packages fluidsynth and fluid-soundfont-gm. Every General MIDI
percussion note that matches a Tindra lane is rendered on its own, dry (no
reverb, no chorus), from five of the SoundFont's drum kits, to
<out_dir>/<kit>_<lane>_<note>.wav (44.1 kHz, trailing silence trimmed).

The files are for measuring only: they stay outside the repository and are
never part of the build, the tests or the plug-in.
"""

import os
import struct
import subprocess
import sys
import tempfile
import wave

SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"

# program number on the percussion channel -> kit name
KITS = {0: "standard", 8: "room", 24: "electronic", 25: "tr808", 32: "jazz"}

# Tindra lane -> General MIDI percussion notes that play that role
LANE_NOTES = {
    "Kick": [35, 36],
    "Snare": [38, 40],
    "Clap": [39],
    "Hat_Closed": [42, 44],
    "Hat_Open": [46],
    "Tom": [41, 45, 48, 50],
    "Perc": [37, 56, 75, 63],
    "Cymbal": [49, 51, 52, 53, 55, 57],
}


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, 0x80 | (n & 0x7F))
        n >>= 7
    return bytes(out)


def one_hit_midi(program, note, velocity=110, hold_ticks=960 * 3):
    """A format-0 MIDI file: program change and one note on channel 10, held 3 s at 120 BPM."""
    ch = 9
    ev = b""
    ev += vlq(0) + bytes([0xC0 | ch, program])
    ev += vlq(0) + bytes([0x90 | ch, note, velocity])
    ev += vlq(hold_ticks) + bytes([0x80 | ch, note, 0])
    ev += vlq(960) + b"\xff\x2f\x00"
    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480)
    return header + b"MTrk" + struct.pack(">I", len(ev)) + ev


def trim(path, floor=2e-5):
    with wave.open(path, "rb") as w:
        params = w.getparams()
        frames = w.readframes(params.nframes)
    width, ch = params.sampwidth, params.nchannels
    assert width == 2
    n = len(frames) // (width * ch)
    vals = struct.unpack("<%dh" % (n * ch), frames)
    limit = floor * 32768
    last = 0
    for i in range(n * ch - 1, -1, -1):
        if abs(vals[i]) > limit:
            last = i // ch
            break
    keep = min(n, last + 1 + 441)
    with wave.open(path, "wb") as w:
        w.setparams(params)
        w.writeframes(frames[: keep * width * ch])
    return keep


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else "/tmp/tindra-kit-refs"
    if not os.path.exists(SOUNDFONT):
        sys.exit("render_references: %s not found (apt-get install fluid-soundfont-gm fluidsynth)" % SOUNDFONT)
    os.makedirs(out_dir, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        for program, kit in KITS.items():
            for lane, notes in LANE_NOTES.items():
                for note in notes:
                    mid = os.path.join(tmp, "hit.mid")
                    with open(mid, "wb") as f:
                        f.write(one_hit_midi(program, note))
                    out = os.path.join(out_dir, "%s_%s_%d.wav" % (kit, lane, note))
                    subprocess.run(["fluidsynth", "-n", "-i", "-q", "-R", "0", "-C", "0", "-g", "0.6",
                                    "-r", "44100", "-F", out, SOUNDFONT, mid],
                                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    frames = trim(out)
                    print("%-40s %6.3f s" % (os.path.basename(out), frames / 44100.0))


if __name__ == "__main__":
    main()
