#!/usr/bin/env python3
"""Memory and load time of a large DrumGizmo-format kit: drumgizmo's load against our
import (tiskalon-kit-import, once) and our load of the imported kit (tiskalon-render).

Builds a kit of MICS microphone channels, INSTRUMENTS instruments and SAMPLES samples an
instrument, each sample one mono 16-bit 48 kHz file per microphone as the large free
multi-microphone kits are laid out, then runs each program under /usr/bin/time -v and
reports its peak resident memory and wall time (medians of --repeats runs).

    bench/drumgizmo-large-kit.py <build-dir> [--mics 16] [--instruments 6] [--samples 64]
                                 [--seconds 0.75] [--repeats 3] [--work DIR]
"""

import argparse
import array
import math
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

RATE = 48000
NAMES = [("Kick", 36), ("Snare", 38), ("HihatClosed", 42), ("Tom1", 48), ("FloorTom", 43), ("Ride", 51),
         ("Crash", 49), ("Tom2", 45)]
MIC_NAMES = ["KDrumIn", "KDrumOut", "SnareTop", "SnareBottom", "Hihat", "Tom1", "Tom2", "FTom", "Ride", "OHL", "OHR",
             "AmbL", "AmbR", "Crash", "China", "Mono"]


def make_kit(work, mics, instruments, samples, seconds):
    kit = os.path.join(work, "kit")
    if os.path.isdir(kit):
        return kit
    frames = int(seconds * RATE)
    rnd = random.Random(5)
    # One decaying noise burst, long enough that every file takes another stretch of it.
    base = array.array("h", (int(12000 * math.exp(-i / (0.2 * RATE)) * (rnd.random() - 0.5) * 2)
                             for i in range(frames * 2)))
    raw = base.tobytes()
    channels = [MIC_NAMES[m] if m < len(MIC_NAMES) else "Mic%d" % m for m in range(mics)]
    os.makedirs(os.path.join(kit, "instruments"))
    inst_xml, midimap = "", ""
    for i in range(instruments):
        name, note = NAMES[i % len(NAMES)]
        name = name if i < len(NAMES) else "%s%d" % (name, i)
        folder = os.path.join(kit, name, "samples")
        os.makedirs(folder)
        xml = '<?xml version="1.0" encoding="UTF-8"?>\n<instrument version="2.0" name="%s"><samples>\n' % name
        for s in range(samples):
            xml += ' <sample name="%s-%d" power="%f">\n' % (name, s + 1, (s + 1) / samples)
            for m, channel in enumerate(channels):
                rel = "%d-%s-%s.wav" % (s + 1, name, channel)
                offset = ((s * 131 + m * 17 + i * 7) % frames) * 2
                with wave.open(os.path.join(folder, rel), "wb") as w:
                    w.setnchannels(1)
                    w.setsampwidth(2)
                    w.setframerate(RATE)
                    w.writeframes(raw[offset:offset + frames * 2])
                xml += '  <audiofile channel="%s" file="../%s/samples/%s" filechannel="1"/>\n' % (channel, name, rel)
            xml += " </sample>\n"
        with open(os.path.join(kit, "instruments", name + ".xml"), "w") as f:
            f.write(xml + "</samples></instrument>\n")
        inst_xml += '<instrument name="%s" file="instruments/%s.xml">%s</instrument>\n' % (
            name, name, "".join('<channelmap in="%s" out="%s"/>' % (c, c) for c in channels))
        midimap += '<map note="%d" instr="%s"/>' % (note, name)
    with open(os.path.join(kit, "drumkit.xml"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<drumkit version="2.0" name="Grande" samplerate="%d"><channels>'
                "%s</channels>\n<instruments>\n%s</instruments></drumkit>\n"
                % (RATE, "".join('<channel name="%s"/>' % c for c in channels), inst_xml))
    with open(os.path.join(kit, "midimap.xml"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<midimap>%s</midimap>\n' % midimap)
    return kit


def timed(command):
    """(peak RSS in MiB, wall seconds) of one run."""
    out = subprocess.run(["/usr/bin/time", "-v"] + command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if out.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(command), out.stderr[-2000:]))
    rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", out.stderr).group(1)) / 1024
    wall = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): ([\d:.]+)", out.stderr).group(1)
    seconds = 0.0
    for part in wall.split(":"):
        seconds = seconds * 60 + float(part)
    return rss, seconds


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--mics", type=int, default=16)
    parser.add_argument("--instruments", type=int, default=6)
    parser.add_argument("--samples", type=int, default=64)
    parser.add_argument("--seconds", type=float, default=0.75)
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--work")
    args = parser.parse_args()
    if shutil.which("drumgizmo") is None:
        sys.exit("drumgizmo is not installed (apt-get install drumgizmo)")
    work = args.work or tempfile.mkdtemp(prefix="tiskalon-dg-large-")
    kit = make_kit(work, args.mics, args.instruments, args.samples, args.seconds)
    files = args.mics * args.instruments * args.samples
    disk = sum(os.path.getsize(os.path.join(d, f)) for d, _s, fs in os.walk(kit) for f in fs) / 2**20
    print("kit: %d microphones x %d instruments x %d samples = %d files, %.0f MiB on disk"
          % (args.mics, args.instruments, args.samples, files, disk))

    # A one-hit MIDI file: a render that loads the kit and stops.
    midi = os.path.join(work, "one.mid")
    track = b"\x00\x99\x24\x64\x60\x89\x24\x00\x00\xff\x2f\x00"
    with open(midi, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(track)) + track)

    tools = os.path.join(args.build, "tools")
    rows = {}
    for _ in range(args.repeats):
        dg = timed(["drumgizmo", "-i", "dummy", "-o", "dummy", "-e", "1", os.path.join(kit, "drumkit.xml")])
        imported = os.path.join(work, "imported")
        shutil.rmtree(imported, ignore_errors=True)
        ours_import = timed([os.path.join(tools, "tiskalon-kit-import"), kit, imported])
        folder = os.path.join(imported, os.listdir(imported)[0])
        ours_load = timed([os.path.join(tools, "tiskalon-render"), "--midi", midi, "--out", os.path.join(work, "o.wav"),
                           "--kit", folder, "--rate", str(RATE), "--seconds", "0.01"])
        ours_none = timed([os.path.join(tools, "tiskalon-render"), "--midi", midi, "--out", os.path.join(work, "o.wav"),
                           "--rate", str(RATE), "--seconds", "0.01"])
        for key, value in (("drumgizmo load", dg), ("tiskalon-kit-import (once)", ours_import),
                           ("tiskalon-render, imported kit", ours_load), ("tiskalon-render, no kit", ours_none)):
            rows.setdefault(key, []).append(value)
    stereo = sum(os.path.getsize(os.path.join(d, f)) for d, _s, fs in os.walk(folder) for f in fs) / 2**20
    print("imported kit: %.0f MiB on disk (stereo 32-bit float)" % stereo)
    print("%-32s %12s %10s" % ("", "peak RSS MiB", "wall s"))
    for key, values in rows.items():
        print("%-32s %12.0f %10.2f" % (key, median(v[0] for v in values), median(v[1] for v in values)))


if __name__ == "__main__":
    main()
