#!/usr/bin/env python3
"""Renders the same cases with the tiskalon-render of two build folders and compares the
WAV files byte for byte (cmp): a change that should leave the sound alone must give the
very same files.

The cases: the sparse and dense grooves of the groove benchmark (exported as MIDI files
with its 44.1 kHz kit) at blocks of 1, 37, 64, 100, 256 and 512 frames, rendered at 48 kHz
(the kit converted on loading) and at 44.1 kHz; a 48 kHz kit written here; the built-in
sounds; mixer files that switch on every effect in turn and all at once (equaliser,
compressor, reverb send, pan, bypass, mute, solo, pitch, the limiter off at gain 1.5); the
metronome; and a take file (with its song, at 80 % speed, and the metronome) rendered as
the takes list exports it.

    bench/render-compare.py <build-dir-before> <build-dir-after> [--work DIR] [--seconds S]

Each build folder needs tools/tiskalon-render; the first also bench/tiskalon_bench (it
exports the grooves). Exit status 1 when any pair of files differs.
"""

import argparse
import math
import os
import random
import struct
import subprocess
import sys
import tempfile
import wave


# Every strip parameter a mixer file holds, at its default.
DEFAULTS = dict(gain=1.0, pan=0.0, mute=0, solo=0, low=0.0, mid=0.0, high=0.0, lowHz=100.0, midHz=1000.0,
                highHz=8000.0, pitch=0.0, threshold=0.0, ratio=1.0, reverb=0.0, bypass=0, compress=0, limiter=1)

# Mixer files: a name and the values that differ from the defaults, per piece (None: all).
MIXES = {
    "eq": {0: dict(low=9.0, lowHz=80.0), 1: dict(mid=-6.0, midHz=2500.0), 2: dict(high=4.5, highHz=9000.0),
           5: dict(low=-3.0, mid=5.0, high=-7.0)},
    "compressor": {0: dict(compress=1, threshold=-24.0, ratio=6.0), 1: dict(compress=1, threshold=-12.0, ratio=3.0),
                   6: dict(compress=1, threshold=-30.0, ratio=10.0)},
    "reverb": {1: dict(reverb=0.5), 3: dict(reverb=0.3), 6: dict(reverb=0.8)},
    "pan": {1: dict(pan=-0.7), 2: dict(pan=0.4), 5: dict(pan=1.0), 6: dict(pan=-1.0)},
    "bypass": {0: dict(bypass=1, low=9.0, compress=1, threshold=-20.0, ratio=4.0, reverb=0.4),
               1: dict(bypass=1, mid=6.0, pitch=3.0), 2: dict(high=6.0, reverb=0.2)},
    "mute": {0: dict(mute=1), 2: dict(mute=1)},
    "solo": {1: dict(solo=1), 0: dict(solo=1)},
    "pitch": {0: dict(pitch=-5.0), 1: dict(pitch=7.0), 4: dict(pitch=12.0)},
    "limiter-off": {None: dict(limiter=0, gain=1.5)},
    "everything": {None: dict(limiter=0, gain=1.5), 0: dict(low=6.0, compress=1, threshold=-18.0, ratio=4.0, gain=1.5),
                   1: dict(mid=-4.0, reverb=0.5, pan=-0.5, pitch=2.0, gain=1.5), 2: dict(bypass=1, high=8.0),
                   3: dict(mute=1), 5: dict(reverb=0.3, pan=0.6, gain=1.5)},
}


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw)


def write_mixer(path, kit_keys, changes):
    kits = []
    for key in kit_keys:
        channels = []
        for piece in range(10):
            values = dict(DEFAULTS)
            values.update(changes.get(None, {}))
            values.update(changes.get(piece, {}))
            attributes = " ".join('%s="%s"' % (k, v) for k, v in values.items())
            channels.append('    <Channel id="%d" %s/>' % (piece, attributes))
        kits.append('  <Kit kit="%s">\n%s\n  </Kit>' % (key, "\n".join(channels)))
    with open(path, "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<Mixer>\n%s\n</Mixer>\n' % "\n".join(kits))


def write_kit_48k(source, target):
    """A kit laid out as source (piece/layer/hit.wav), of decaying noisy tones at 48 kHz."""
    rng = random.Random(5)
    for folder, _, files in sorted(os.walk(source)):
        for name in sorted(files):
            if not name.endswith(".wav"):
                continue
            with wave.open(os.path.join(folder, name)) as w:
                channels, seconds = w.getnchannels(), w.getnframes() / w.getframerate()
            out_folder = os.path.join(target, os.path.relpath(folder, source))
            os.makedirs(out_folder, exist_ok=True)
            frames = int(seconds * 48000)
            hz = rng.uniform(60.0, 5000.0)
            data = bytearray()
            for i in range(frames):
                t = i / 48000.0
                env = 0.45 * math.exp(-3.0 * t / seconds)
                tone = math.sin(2.0 * math.pi * hz * t)
                for _ in range(channels):
                    x = env * (0.5 * tone + 0.5 * rng.uniform(-1.0, 1.0))
                    data += struct.pack("<h", int(max(-1.0, min(1.0, x)) * 32767))
            with wave.open(os.path.join(out_folder, name), "wb") as w:
                w.setnchannels(channels)
                w.setsampwidth(2)
                w.setframerate(48000)
                w.writeframes(bytes(data))


def write_song(path, seconds=12.0, rate=44100):
    """A stereo 16-bit song of chords."""
    data = bytearray()
    for i in range(int(seconds * rate)):
        t = i / rate
        x = 0.2 * math.sin(2 * math.pi * 220.0 * t) + 0.1 * math.sin(2 * math.pi * 330.0 * t)
        y = 0.2 * math.sin(2 * math.pi * 277.2 * t) + 0.1 * math.sin(2 * math.pi * 440.0 * t)
        data += struct.pack("<hh", int(x * 32767), int(y * 32767))
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(data))


def varlen(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, 0x80 | (n & 0x7F))
        n >>= 7
    return bytes(out)


def write_take(path, song):
    """A take file as the program writes one: its text in track 0 (the song from 1 s at 80 %
    speed with the key kept, the metronome at 120 bpm), eight bars of kick, snare, hi-hat
    and crash in track 1."""
    text = "\n".join(["Tiskalon Studio toma 1", "song=" + song, "title=Prueba", "songStart=1.000000000",
                      "songPlaying=1", "speed=0.800000000", "keepPitch=1", "metronome=1", "bpm=120",
                      "beatsPerBar=4", "accent=1", "sampleRate=48000.000000000", "startFrame=96000",
                      "startTime=1798209005000", "fileStart=0.000000000"]).encode()
    name = b"Tiskalon Studio"
    track0 = (b"\x00\xff\x03" + varlen(len(name)) + name + b"\x00\xff\x01" + varlen(len(text)) + text
              + b"\x00\xff\x58\x04\x04\x02\x18\x08" + b"\x00\xff\x51\x03\x07\xa1\x20" + b"\x00\xff\x2f\x00")
    events = []
    for eighth in range(64):
        notes = [42]
        if eighth % 4 == 0:
            notes.append(36)
        if eighth % 4 == 2:
            notes.append(38)
        if eighth % 16 == 0:
            notes.append(49)
        for k, note in enumerate(notes):
            events.append((eighth * 480 + k, 0x99, note, 60 + (eighth * 7) % 60))
            events.append((eighth * 480 + 120 + k, 0x89, note, 0))
    events.sort()
    track1, last = b"", 0
    for tick, status, note, velocity in events:
        track1 += varlen(tick - last) + bytes([status, note, velocity])
        last = tick
    track1 += b"\x00\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 1, 2, 960))
        for track in (track0, track1):
            f.write(b"MTrk" + struct.pack(">I", len(track)) + track)


def cases(work, seconds):
    """(name, options, plain): plain names the case without the mixer file, which a mixer
    case must differ from."""
    grooves, kit, kit48 = (os.path.join(work, "grooves"), os.path.join(work, "grooves", "kit"),
                           os.path.join(work, "kit48"))
    midi = {g: os.path.join(grooves, g + ".mid") for g in ("sparse", "dense")}
    length = ["--seconds", str(seconds)] if seconds > 0 else []
    out = []
    for groove in ("sparse", "dense"):
        for block in (1, 37, 64, 100, 256, 512):
            out.append(("%s-kit44k-at48k-block%d" % (groove, block),
                        ["--midi", midi[groove], "--kit", kit, "--rate", "48000", "--block", str(block)] + length,
                        None))
        out.append(("%s-kit44k-at44k" % groove, ["--midi", midi[groove], "--kit", kit, "--rate", "44100"] + length,
                    None))
        out.append(("%s-kit48k-at48k-block64" % groove,
                    ["--midi", midi[groove], "--kit", kit48, "--rate", "48000", "--block", "64"] + length, None))
    out.append(("sparse-built-in-sounds-block256", ["--midi", midi["sparse"], "--block", "256"] + length, None))
    for name in MIXES:
        mixer = os.path.join(work, "mixer-%s.xml" % name)
        for groove, block in (("sparse", 64), ("dense", 100)):
            out.append(("%s-mixer-%s-block%d" % (groove, name, block),
                        ["--midi", midi[groove], "--kit", kit, "--mixer", mixer, "--block", str(block)] + length,
                        "%s-kit44k-at48k-block%d" % (groove, block)))
        out.append(("sparse-built-in-mixer-%s-block256" % name,
                    ["--midi", midi["sparse"], "--mixer", mixer, "--block", "256"] + length,
                    "sparse-built-in-sounds-block256"))
    for block in (37, 256):
        out.append(("sparse-metronome-block%d" % block,
                    ["--midi", midi["sparse"], "--kit", kit, "--metronome", "126:3", "--block", str(block),
                     "--seconds", str(seconds if seconds > 0 else 60)], None))
    take = os.path.join(work, "take.mid")
    out.append(("take-export", ["--midi", take, "--block", "256"], None))
    out.append(("take-export-kit-block37", ["--midi", take, "--kit", kit, "--block", "37"], None))
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--work", default=None, help="folder for grooves, kits and renders (default: temporary)")
    parser.add_argument("--seconds", type=float, default=90.0,
                        help="length of each groove render, 0 for the whole groove (default 90)")
    args = parser.parse_args()

    builds = [os.path.abspath(b) for b in (args.before, args.after)]
    renders = [os.path.join(b, "tools", "tiskalon-render") for b in builds]
    for r in renders:
        if not os.access(r, os.X_OK):
            sys.exit("no %s" % r)
    work = os.path.abspath(args.work or tempfile.mkdtemp(prefix="tiskalon-render-compare-"))
    os.makedirs(work, exist_ok=True)

    grooves = os.path.join(work, "grooves")
    if not os.path.exists(os.path.join(grooves, "dense.mid")):
        run([os.path.join(builds[0], "bench", "tiskalon_bench"), "--benchmark_filter=GrooveEmpty44k"],
            env=dict(os.environ, TISKALON_GROOVE_EXPORT=grooves))
    kit48 = os.path.join(work, "kit48")
    if not os.path.exists(kit48):
        write_kit_48k(os.path.join(grooves, "kit"), kit48)
    if not os.path.exists(os.path.join(work, "take.mid")):
        write_song(os.path.join(work, "song.wav"))
        write_take(os.path.join(work, "take.mid"), os.path.join(work, "song.wav"))
    keys = ["", os.path.join(grooves, "kit")]
    for name, changes in MIXES.items():
        write_mixer(os.path.join(work, "mixer-%s.xml" % name), keys, changes)

    out = os.path.join(work, "out")
    os.makedirs(out, exist_ok=True)
    differ, inert = 0, 0
    all_cases = cases(work, args.seconds)
    plains = {plain for _, _, plain in all_cases if plain}
    for name, options, plain in all_cases:
        files = []
        for k, render in enumerate(renders):
            wav = os.path.join(out, "%s.%d.wav" % (name, k))
            run([render, "--out", wav] + options)
            files.append(wav)
        same = subprocess.run(["cmp", "-s"] + files).returncode == 0
        note = ""
        # A mixer file that changes nothing would prove nothing: its render must differ from
        # the same groove's without it.
        if plain and subprocess.run(["cmp", "-s", os.path.join(out, plain + ".1.wav"), files[1]]).returncode == 0:
            note = "  (the mixer file changed nothing)"
            inert += 1
        print("%-46s %10d bytes  %s%s" % (name, os.path.getsize(files[0]), "identical" if same else "DIFFERENT", note),
              flush=True)
        if not same:
            differ += 1
        elif name not in plains:
            for f in files:
                os.remove(f)
    print("%d cases, %d identical, %d different; %d mixer files without effect (%s)"
          % (len(all_cases), len(all_cases) - differ, differ, inert, work))
    sys.exit(1 if differ or inert else 0)


if __name__ == "__main__":
    main()
