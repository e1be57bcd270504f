#!/usr/bin/env python3
"""Which sample each hit plays: our import of a DrumGizmo kit against drumgizmo itself.

Builds a DrumGizmo kit (drumkit.xml 2.0, six microphone channels, kick and snare with ten
samples each of powers 0.1 .. 1.0, every sample a six-channel WAV whose length tells it
apart), a MIDI file of twenty hits at the velocities of those powers in a mixed order, and
renders it with drumgizmo (sample selection close=1, diverse=0, random=0: the nearest
power, no spread) and with tiskalon-kit-import + tiskalon-render. The sample of each hit is
read back from the length of the sound, and the two sequences are compared.

    bench/drumgizmo-choice-compare.py <build-dir> [--work DIR]
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

CHANNELS = ["KDrum", "SnareTop", "Hihat", "OHL", "OHR", "AmbL"]
INSTRUMENTS = [("Kdrum", 36, 0, 4000), ("Snare", 38, 1, 4500)]  # name, note, own channel, shortest length
ORDER = [0, 3, 7, 9, 5, 1, 8, 2, 6, 4, 9, 0, 4, 7, 1, 5, 2, 8, 3, 6]
RATE = 48000


def write_wav(path, channels):
    with wave.open(path, "wb") as w:
        w.setnchannels(len(channels))
        w.setsampwidth(2)
        w.setframerate(RATE)
        frames = bytearray()
        for i in range(len(channels[0])):
            for c in channels:
                frames += struct.pack("<h", int(c[i] * 32767))
        w.writeframes(bytes(frames))


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, (n & 0x7F) | 0x80)
        n >>= 7
    return bytes(out)


def make_kit(work):
    kit = os.path.join(work, "kit")
    os.makedirs(os.path.join(kit, "instruments", "samples"))
    instruments = ""
    for name, _note, own, shortest in INSTRUMENTS:
        xml = '<?xml version="1.0" encoding="UTF-8"?>\n<instrument version="2.0" name="%s"><samples>\n' % name
        for k in range(10):
            n = shortest + 1000 * k
            data = [[0.0] * n for _ in CHANNELS]
            data[own] = [0.3 if (i // 24) % 2 == 0 else -0.3 for i in range(n)]  # a square wave: no zeros
            data[3] = [x * 0.5 for x in data[own]]
            rel = "samples/%s-%d.wav" % (name, k + 1)
            write_wav(os.path.join(kit, "instruments", rel), data)
            xml += ' <sample name="%s-%d" power="%f">\n' % (name, k + 1, 0.1 + 0.1 * k)
            for c, ch in enumerate(CHANNELS):
                xml += '  <audiofile channel="%s" file="%s" filechannel="%d"/>\n' % (ch, rel, c + 1)
            xml += " </sample>\n"
        with open(os.path.join(kit, "instruments", name + ".xml"), "w") as f:
            f.write(xml + "</samples></instrument>\n")
        instruments += '<instrument name="%s" file="instruments/%s.xml">' % (name, name)
        instruments += "".join('<channelmap in="%s" out="%s"/>' % (c, c) for c in CHANNELS) + "</instrument>\n"
    with open(os.path.join(kit, "drumkit.xml"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<drumkit version="2.0" name="Comparacion" samplerate="48000">'
                "<channels>" + "".join('<channel name="%s"/>' % c for c in CHANNELS) + "</channels>\n<instruments>\n"
                + instruments + "</instruments></drumkit>\n")
    with open(os.path.join(kit, "midimap.xml"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<midimap>'
                + "".join('<map note="%d" instr="%s"/>' % (note, name) for name, note, _o, _s in INSTRUMENTS)
                + "</midimap>\n")

    events = []
    for i, k in enumerate(ORDER):
        note = INSTRUMENTS[i % 2][1]
        events.append((i * 480, bytes([0x99, note, max(1, round(127 * k / 9))])))
        events.append((i * 480 + 100, bytes([0x89, note, 0])))
    track, last = b"\x00\xff\x51\x03\x07\xa1\x20", 0
    for t, m in sorted(events, key=lambda e: e[0]):
        track += vlq(t - last) + m
        last = t
    track += b"\x00\xff\x2f\x00"
    midi = os.path.join(work, "hits.mid")
    with open(midi, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(track)) + track)
    return kit, midi


def read_float_wav(path):
    data = open(path, "rb").read()
    pos, fmt = 12, None
    while pos < len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if cid == b"fmt ":
            fmt = struct.unpack("<H", data[pos + 10:pos + 12])[0]
        if cid == b"data":
            n = size // (4 * fmt)
            values = struct.unpack("<%df" % (n * fmt), data[pos + 8:pos + 8 + n * fmt * 4])
            return [values[c::fmt] for c in range(fmt)]
        pos += 8 + size + (size & 1)
    raise ValueError("no data in " + path)


def sounds(signal, threshold=1e-3, gap=200):
    """(start, length) of each stretch of sound."""
    found, start, last = [], None, 0
    for j, x in enumerate(signal):
        if abs(x) > threshold:
            if start is None:
                start = j
            last = j
        elif start is not None and j - last > gap:
            found.append((start, last - start + 1))
            start = None
    if start is not None:
        found.append((start, last - start + 1))
    return found


def sample_of(length, instrument):
    return round((length - INSTRUMENTS[instrument][3]) / 1000)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--work")
    args = parser.parse_args()
    if shutil.which("drumgizmo") is None:
        sys.exit("drumgizmo is not installed (apt-get install drumgizmo)")
    work = args.work or tempfile.mkdtemp(prefix="tiskalon-dg-compare-")
    kit, midi = make_kit(work)

    subprocess.run(["drumgizmo", "-i", "midifile", "-I", "file=%s,midimap=%s" % (midi, os.path.join(kit, "midimap.xml")),
                    "-o", "wavfile", "-O", "file=%s,srate=%d" % (os.path.join(work, "dg"), RATE),
                    "-p", "close=1,diverse=0,random=0", "-e", str(60 * RATE), os.path.join(kit, "drumkit.xml")],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    theirs = []
    for i, (name, _n, own, _s) in enumerate(INSTRUMENTS):
        channel = read_float_wav(os.path.join(work, "dg%s-%d.wav" % (CHANNELS[own], own)))[0]
        theirs += [(start, sample_of(length, i)) for start, length in sounds(channel)]
    theirs = [k for _start, k in sorted(theirs)]

    imported = os.path.join(work, "imported")
    subprocess.run([os.path.join(args.build, "tools", "tiskalon-kit-import"), kit, imported], check=True,
                   stdout=subprocess.DEVNULL)
    ours_wav = os.path.join(work, "ours.wav")
    subprocess.run([os.path.join(args.build, "tools", "tiskalon-render"), "--midi", midi, "--out", ours_wav, "--kit",
                    os.path.join(imported, os.listdir(imported)[0]), "--rate", str(RATE)],
                   check=True, stdout=subprocess.DEVNULL)
    # Our render keeps the MIDI file's tempo: a hit every half second, kick and snare in turn.
    left = read_float_wav(ours_wav)[0]
    ours = []
    for i in range(len(ORDER)):
        # From the hit to where its sound ends (the first frames of the render fade in).
        found = sounds(left[i * RATE // 2:(i + 1) * RATE // 2])
        ours.append(sample_of(found[-1][0] + found[-1][1], i % 2) if found else -1)

    print("asked     ", ORDER)
    print("drumgizmo ", theirs)
    print("tiskalon  ", ours)
    same = sum(1 for a, b in zip(theirs, ours) if a == b)
    print("same sample on %d of %d hits" % (same, len(ORDER)))
    sys.exit(0 if same == len(ORDER) and len(theirs) == len(ORDER) else 1)


if __name__ == "__main__":
    main()
