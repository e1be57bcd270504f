#!/usr/bin/env python3
"""Which sample each hit plays: a Hydrogen kit converted to DrumGizmo's format, rendered by
drumgizmo itself and by tiskalon-kit-import + tiskalon-render from the same MIDI file.

The converter keeps every velocity layer of the kit's kick, snare, closed hi-hat and toms
as one DrumGizmo sample whose power is the middle of the layer's range, each instrument on
a microphone channel of its own (the layer's left channel, as 16-bit WAV). The MIDI file
hits each layer at the middle of its range, in an order that never plays one layer twice
in a row on an instrument, then plays runs of one velocity. drumgizmo renders with its
sample selection close=1, diverse=0, random=0 (the nearest power, no spread); ours with
its own choice by level (the nearest, or a neighbour within a small spread, never the one
played last). The sample of each hit is found in both renders by the best normalised
correlation against the instrument's samples, and the two sequences are compared:
  - exactly the same sample;
  - within DrumGizmo's documented choice: the same, or, on a repeated velocity, the
    nearest other sample by power (what its "diverse" term, on by default, picks).
Layers that are one recording at several gains cannot be told apart by their shape once
the loader has balanced them; such a hit counts as the same when the sets meet.

    bench/hydrogen-drumgizmo-compare.py <build-dir> [--kit DIR] [--work DIR]
"""

import argparse
import array
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import warnings
import wave

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)  # Hydrogen kits ship AIFF; the module reads them
    import aifc
import xml.etree.ElementTree as ET

RATE = 44100
SPACING = 0.75  # seconds between hits
LEAD = 1.0      # seconds before the first hit
WINDOW = 1024   # frames compared from each onset
LAGS = 24       # onset search either side, frames
# Hydrogen instrument names, the note our factory map and the DrumGizmo map give them.
WANTED = [("BassDrum", 36, "Kick"), ("Snare", 38, "Snare"), ("Hi Hat Closed", 42, "HihatClosed"),
          ("Tom", 48, "Tom1"), ("Floor Tom", 43, "FloorTom")]


def tag(e):
    return e.tag.split("}")[-1]


def read_hydrogen(kit):
    root = ET.parse(os.path.join(kit, "drumkit.xml")).getroot()
    for e in root.iter():
        e.tag = tag(e)
    found = {}
    for inst in root.iter("instrument"):
        name = (inst.findtext("name") or "").strip()
        layers = []
        for layer in inst.iter("layer"):
            lo, hi = float(layer.findtext("min") or 0), float(layer.findtext("max") or 1)
            layers.append(((lo + hi) / 2, os.path.join(kit, layer.findtext("filename"))))
        if layers:
            found[name] = sorted(layers)
    return found


def read_audio_left(path):
    """The first channel as floats (AIFF or WAV, 16 or 24 bit)."""
    opener = aifc.open if path.lower().endswith((".aif", ".aiff")) else wave.open
    f = opener(path, "rb")
    channels, width, frames = f.getnchannels(), f.getsampwidth(), f.getnframes()
    data = f.readframes(frames)
    f.close()
    big = opener is aifc.open
    out = []
    step = channels * width
    for i in range(0, len(data) - step + 1, step):
        b = data[i:i + width]
        v = int.from_bytes(b, "big" if big else "little", signed=True)
        out.append(v / float(1 << (8 * width - 1)))
    return out


def write_wav16(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(array.array("h", (max(-32767, min(32767, int(x * 32767))) for x in samples)).tobytes())


def convert(hydrogen, work):
    """The DrumGizmo kit, and per instrument its samples (power order) as floats."""
    kit = os.path.join(work, "dgkit")
    os.makedirs(os.path.join(kit, "samples"), exist_ok=True)
    sounds, instruments, channels, midimap = {}, "", "", ""
    for name, note, dgname in WANTED:
        if name not in hydrogen:
            continue
        channels += '<channel name="%s"/>' % dgname
        xml = '<?xml version="1.0" encoding="UTF-8"?>\n<instrument version="2.0" name="%s"><samples>\n' % dgname
        sounds[dgname] = []
        for k, (power, source) in enumerate(hydrogen[name]):
            samples = read_audio_left(source)
            rel = "samples/%s-%d.wav" % (dgname, k + 1)
            write_wav16(os.path.join(kit, rel), samples)
            sounds[dgname].append([round(x * 32767) / 32767 for x in samples])
            xml += ' <sample name="%s-%d" power="%f"><audiofile channel="%s" file="../%s" filechannel="1"/></sample>\n' % (
                dgname, k + 1, power, dgname, rel)
        os.makedirs(os.path.join(kit, "instruments"), exist_ok=True)
        with open(os.path.join(kit, "instruments", dgname + ".xml"), "w") as f:
            f.write(xml + "</samples></instrument>\n")
        instruments += ('<instrument name="%s" file="instruments/%s.xml"><channelmap in="%s" out="%s"/></instrument>\n'
                        % (dgname, dgname, dgname, dgname))
        midimap += '<map note="%d" instr="%s"/>' % (note, dgname)
    with open(os.path.join(kit, "drumkit.xml"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<drumkit version="2.0" name="BJA Pacific DG" samplerate="%d">'
                "<channels>%s</channels>\n<instruments>\n%s</instruments></drumkit>\n" % (RATE, channels, instruments))
    with open(os.path.join(kit, "midimap.xml"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<midimap>%s</midimap>\n' % midimap)
    return kit, sounds


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, (n & 0x7F) | 0x80)
        n >>= 7
    return bytes(out)


def hit_plan(sounds, powers):
    """(instrument, layer, velocity, repeated): every layer of every instrument without a
    layer twice in a row, then runs of four hits at one velocity."""
    plan = []
    names = list(sounds)
    for step in range(8):
        for n in names:
            count = len(sounds[n])
            k = (step * 3) % count if count % 3 else (step * 5) % count
            plan.append((n, k, False))
    for n in names:
        for k in (len(sounds[n]) // 2, len(sounds[n]) - 1):
            plan += [(n, k, True)] * 4
    out = []
    for n, k, repeated in plan:
        velocity = max(1, min(127, round(127 * powers[n][k])))
        out.append((n, k, velocity, repeated))
    return out


def write_midi(path, plan, notes):
    ticks = 480  # per quarter at 120 bpm: a quarter is half a second
    events = []
    for i, (n, _k, velocity, _r) in enumerate(plan):
        t = round((LEAD + i * SPACING) * 2 * ticks)
        events.append((t, bytes([0x99, notes[n], velocity])))
        events.append((t + 60, bytes([0x89, notes[n], 0])))
    track, last = b"\x00\xff\x51\x03\x07\xa1\x20", 0
    for t, m in sorted(events, key=lambda e: e[0]):
        track += vlq(t - last) + m
        last = t
    track += b"\x00\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, ticks) + b"MTrk" + struct.pack(">I", len(track)) + track)


def read_float_wav(path):
    data = open(path, "rb").read()
    pos, fmt, bits = 12, None, 32
    while pos < len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if cid == b"fmt ":
            fmt = struct.unpack("<H", data[pos + 10:pos + 12])[0]
            bits = struct.unpack("<H", data[pos + 22:pos + 24])[0]
        if cid == b"data":
            if bits != 32:
                raise ValueError("expected 32-bit float in " + path)
            n = size // (4 * fmt)
            values = array.array("f")
            values.frombytes(data[pos + 8:pos + 8 + n * fmt * 4])
            return [values[c::fmt] for c in range(fmt)]
        pos += 8 + size + (size & 1)
    raise ValueError("no data in " + path)


def onsets(signal, threshold=0.01, quiet=2000):
    """Frames where sound starts after at least `quiet` frames below the threshold."""
    found, last_loud = [], -quiet - 1
    for i, x in enumerate(signal):
        if abs(x) > threshold:
            if i - last_loud > quiet:
                found.append(i)
            last_loud = i
    return found


def first_loud(signal, start, end):
    """The first frame in start..end at a fifth of that stretch's peak."""
    start, end = max(0, start), min(len(signal), end)
    peak = max((abs(x) for x in signal[start:end]), default=0.0)
    for i in range(start, end):
        if peak > 0 and abs(signal[i]) >= 0.2 * peak:
            return i
    return start


def best_match(signal, start, candidates):
    """The candidates whose first frames correlate best with the signal at the onset near
    start (each aligned by its own onset), and that score. Several when the kit holds one
    recording at several gains (BJA_Pacific's snare layers 2-4 are one take): the level
    cannot tell them apart once the loader has balanced them."""
    onset = first_loud(signal, start - 200, start + 2000)
    scores = []
    for cand in candidates:
        own = first_loud(cand, 0, 2000)
        ref = cand[:WINDOW]
        ref_energy = math.sqrt(sum(x * x for x in ref)) or 1.0
        best = -2.0
        for lag in range(-LAGS, LAGS + 1, 2):
            s = onset - own + lag
            if s < 0 or s + len(ref) > len(signal):
                continue
            seg = signal[s:s + len(ref)]
            energy = math.sqrt(sum(x * x for x in seg)) or 1.0
            best = max(best, sum(a * b for a, b in zip(seg, ref)) / (energy * ref_energy))
        scores.append(best)
    top = max(scores)
    return {k for k, v in enumerate(scores) if v >= top - 0.002}, top


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--kit", default="/usr/share/hydrogen/data/drumkits/BJA_Pacific")
    parser.add_argument("--work")
    args = parser.parse_args()
    if shutil.which("drumgizmo") is None:
        sys.exit("drumgizmo is not installed (apt-get install drumgizmo)")
    if not os.path.isfile(os.path.join(args.kit, "drumkit.xml")):
        sys.exit("no Hydrogen kit at %s (apt-get install hydrogen-drumkits)" % args.kit)
    work = args.work or tempfile.mkdtemp(prefix="tiskalon-h2dg-")
    kit, sounds = convert(read_hydrogen(args.kit), work)
    hydrogen = read_hydrogen(args.kit)
    powers = {dg: [p for p, _f in hydrogen[h]] for h, _n, dg in WANTED if h in hydrogen}
    notes = {dg: n for h, n, dg in WANTED if h in hydrogen}
    plan = hit_plan(sounds, powers)
    midi = os.path.join(work, "hits.mid")
    write_midi(midi, plan, notes)
    frames = int((len(plan) * SPACING * 2.2 + 4) * RATE)  # room for drumgizmo's slower clock

    subprocess.run(["drumgizmo", "-r", "-i", "midifile", "-I", "file=%s,midimap=%s" % (midi, os.path.join(kit, "midimap.xml")),
                    "-o", "wavfile", "-O", "file=%s,srate=%d" % (os.path.join(work, "dg"), RATE),
                    "-p", "close=1,diverse=0,random=0", "-e", str(frames), os.path.join(kit, "drumkit.xml")],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    names = list(sounds)
    dg_channels = {n: read_float_wav(os.path.join(work, "dg%s-%d.wav" % (n, i)))[0] for i, n in enumerate(names)}

    imported = os.path.join(work, "imported")
    shutil.rmtree(imported, ignore_errors=True)
    subprocess.run([os.path.join(args.build, "tools", "tiskalon-kit-import"), kit, imported], check=True,
                   stdout=subprocess.DEVNULL)
    ours_wav = os.path.join(work, "ours.wav")
    subprocess.run([os.path.join(args.build, "tools", "tiskalon-render"), "--midi", midi, "--out", ours_wav, "--kit",
                    os.path.join(imported, os.listdir(imported)[0]), "--rate", str(RATE), "--cc4", "off", "--seed", "1"],
                   check=True, stdout=subprocess.DEVNULL)
    left, right = read_float_wav(ours_wav)
    ours_mono = [a + b for a, b in zip(left, right)]

    # drumgizmo's MIDI file player keeps its own clock (its hits come about twice as far
    # apart): each hit is found as the onset on its instrument's channel nearest to where
    # that clock puts it, the clock's rate fitted on the hits found.
    dg_onsets = {n: onsets(dg_channels[n]) for n in names}
    scale = 2.0
    for _round in range(3):
        ratios = []
        for i, (n, _k, _v, _r) in enumerate(plan):
            want = (LEAD + i * SPACING) * RATE * scale
            near = min(dg_onsets[n], key=lambda o: abs(o - want), default=None)
            if near is not None and abs(near - want) < 0.25 * RATE:
                ratios.append(near / ((LEAD + i * SPACING) * RATE))
        ratios.sort()
        scale = ratios[len(ratios) // 2] if ratios else scale

    same = within = 0
    rows = []
    for i, (n, k, velocity, repeated) in enumerate(plan):
        start = round((LEAD + i * SPACING) * RATE)
        want = (LEAD + i * SPACING) * RATE * scale
        dg_start = min(dg_onsets[n], key=lambda o: abs(o - want), default=round(want))
        theirs, ts = best_match(dg_channels[n], dg_start, sounds[n])
        ours, os_ = best_match(ours_mono, start, sounds[n])
        exact = bool(theirs & ours)
        # DrumGizmo's documented choice: the nearest power, and with its "diverse" term the
        # nearest other one when the nearest just played on a repeated velocity.
        allowed = set(theirs)
        if repeated:
            allowed |= {t - 1 for t in theirs} | {t + 1 for t in theirs}
        same += exact
        within += bool(ours & allowed)
        show = lambda found: "/".join(str(x) for x in sorted(found))
        rows.append("%3d %-12s v%3d asked %d  drumgizmo %s (%.3f)  tiskalon %s (%.3f)%s%s" % (
            i, n, velocity, k, show(theirs), ts, show(ours), os_, "" if exact else "  <- differs",
            "  (repeat)" if repeated else ""))
    print("\n".join(rows))
    first = sum(1 for p in plan if not p[3])
    same_first = sum(1 for r, p in zip(rows, plan) if not p[3] and "differs" not in r)
    print("hits without repeats: same sample on %d of %d" % (same_first, first))
    print("all hits: same sample on %d of %d; within DrumGizmo's documented choice on %d of %d" % (
        same, len(plan), within, len(plan)))
    sys.exit(0 if within == len(plan) else 1)


if __name__ == "__main__":
    main()
