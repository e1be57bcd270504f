#!/usr/bin/env python3
"""Helpers of scripts/windows-check.sh, with the standard library only.

  windows-check.py button SCREENSHOT.png X Y WIDTH HEIGHT
      prints the middle of the "Probar pieza" button in window coordinates: the
      lowest band of at least 16 rows in the right-hand column of the window
      (the inspector) where a run of 40 or more pixels has the light face
      colour of primary buttons (0xF7F7F7).
  windows-check.py peak SOUND.wav [FROM-BYTE]
      prints the largest absolute sample (full scale 1) of the WAV file's data,
      from FROM-BYTE on; the data is read to the end of the file whatever
      length the header claims (a device closed in passing may not update it).
  windows-check.py fixtures DIR
      writes what the tools are handed under names with accents: a song
      "Canción ñandú ¿sí.wav", a MIDI file "ritmo ñ.mid" and an SFZ kit in
      "Kit de Begoña" whose sample is "golpe ñ.wav".
  windows-check.py selftest DIR
      checks the peak reading on files written into DIR: a -80 dBFS float sine
      under a 32-bit integer header (as Wine's device writes) must read 0.0001,
      true integer, float and 16-bit files their own level.
"""
import math
import os
import struct
import subprocess
import sys
import wave

LIGHT = (0xF7, 0xF7, 0xF7)


def read_png_rgb(path):
    # ImageMagick writes the screenshot as PNG; a plain PPM from it is simpler to read.
    ppm = subprocess.run(["convert", path, "ppm:-"], check=True, capture_output=True).stdout
    parts = ppm.split(maxsplit=4)
    width, height = int(parts[1]), int(parts[2])
    return width, height, parts[4][-width * height * 3:]


def button(args):
    path, wx, wy, ww, wh = args[0], int(args[1]), int(args[2]), int(args[3]), int(args[4])
    width, height, pixels = read_png_rgb(path)
    left = max(wx + ww - 330, 0)
    right = min(wx + ww, width)
    rows = []
    for y in range(max(wy, 0), min(wy + wh, height)):
        row = pixels[(y * width + left) * 3:(y * width + right) * 3]
        best, run, start, best_start = 0, 0, 0, 0
        for i in range(right - left):
            if tuple(row[i * 3:i * 3 + 3]) == LIGHT:
                if run == 0:
                    start = i
                run += 1
                if run > best:
                    best, best_start = run, start
            else:
                run = 0
        rows.append((y, best, left + best_start))
    bands, current = [], []
    for y, run, x in rows:
        if run >= 40:
            current.append((y, run, x))
        else:
            if len(current) >= 16:
                bands.append(current)
            current = []
    if len(current) >= 16:
        bands.append(current)
    if not bands:
        sys.exit("no light button in the inspector column")
    band = bands[-1]
    mid = band[len(band) // 2]
    print(mid[2] + mid[1] // 2 - wx, mid[0] - wy)


def peak(args):
    data = open(args[0], "rb").read()
    start = int(args[1]) if len(args) > 1 else 0
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit("not a WAV file")
    pos, fmt, body, extension = 12, None, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if cid == b"fmt ":
            fmt = struct.unpack("<HHIIHH", data[pos + 8:pos + 24])
            if size >= 40:  # WAVE_FORMAT_EXTENSIBLE: the format is the sub-format's first two bytes
                extension = struct.unpack("<H", data[pos + 32:pos + 34])[0]
        if cid == b"data":
            body = pos + 8
            break
        pos += 8 + size + (size & 1)
    if fmt is None or body is None:
        sys.exit("no format or data chunk")
    tag, channels, _, _, align, bits = fmt
    if tag == 0xFFFE and extension is not None:
        tag = extension
    offset = max(start, body)
    offset += (align - (offset - body) % align) % align
    samples = data[offset:len(data) - (len(data) - offset) % align]
    if bits == 32 and tag == 1 and floats_behind_integer_header(samples):
        print("windows-check.py: %s holds float samples under a header that says "
              "32-bit integers; read as floats" % args[0], file=sys.stderr)
        tag = 3
    print("%.4f" % peak_of(samples, tag, bits))


def floats_behind_integer_header(samples):
    """Whether 32-bit words read as integers are floats in truth. Wine's ALSA file
    device writes its float mix under a header that says 32-bit integers, and read as
    integers any sound then peaks near full scale. Real integer samples near zero
    read as floats are not numbers (small negative ones) or denormals (small
    positive ones), and loud ones read far beyond any mix; a float mix has neither."""
    words = struct.unpack("<%dI" % (len(samples) // 4), samples)
    nonzero = denormal = 0
    for w in words:
        exponent = (w >> 23) & 0xFF
        if exponent == 0xFF or exponent > 127 + 4:  # not a number, infinite, or beyond 16
            return False
        if w & 0x7FFFFFFF:
            nonzero += 1
            if exponent == 0:
                denormal += 1
    return nonzero > 0 and denormal * 100 < nonzero


def peak_of(samples, tag, bits):
    """The largest absolute sample, full scale 1."""
    if tag == 3 and bits == 32:
        values = struct.unpack("<%df" % (len(samples) // 4), samples)
        return max((abs(v) for v in values), default=0.0)
    if tag != 1:
        sys.exit("unknown sample format %d/%d" % (tag, bits))
    if bits == 16:
        values = struct.unpack("<%dh" % (len(samples) // 2), samples)
        return max((abs(v) for v in values), default=0) / 32768.0
    if bits == 32:
        values = struct.unpack("<%di" % (len(samples) // 4), samples)
        return max((abs(v) for v in values), default=0) / 2147483648.0
    if bits == 24:
        top = 0
        for i in range(0, len(samples), 3):
            top = max(top, abs(int.from_bytes(samples[i:i + 3], "little", signed=True)))
        return top / 8388608.0
    sys.exit("unknown sample format %d/%d" % (tag, bits))


def write_wav(path, seconds, amplitude):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(48000)
        frames = int(48000 * seconds)
        w.writeframes(b"".join(struct.pack("<h", int(amplitude * 32767 * math.sin(i * 0.06)))
                               for i in range(frames)))


def fixtures(args):
    folder = args[0]
    os.makedirs(folder, exist_ok=True)
    write_wav(os.path.join(folder, "Canción ñandú ¿sí.wav"), 1.0, 0.3)
    kit = os.path.join(folder, "Kit de Begoña")
    os.makedirs(kit, exist_ok=True)
    write_wav(os.path.join(kit, "golpe ñ.wav"), 0.2, 0.5)
    with open(os.path.join(kit, "kit.sfz"), "w", encoding="utf-8") as f:
        f.write("<region> key=36 sample=golpe ñ.wav\n")
    # One kick on beat 1 at 480 ticks a quarter, released a quarter later.
    track = bytes([0, 0x90, 36, 100, 0x83, 0x60, 0x80, 36, 0, 0, 0xFF, 0x2F, 0])
    with open(os.path.join(folder, "ritmo ñ.mid"), "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(track)) + track)


def write_raw_wav(path, tag, bits, payload):
    channels, rate = 2, 48000
    align = channels * bits // 8
    fmt = struct.pack("<HHIIHH", tag, channels, rate, rate * align, align, bits)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(payload)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(payload)) + payload)


def selftest(args):
    folder = args[0]
    os.makedirs(folder, exist_ok=True)
    sine = [math.sin(2 * math.pi * 440 * i / 48000) for i in range(4800)]
    stereo = lambda level: [level * v for v in sine for _ in range(2)]
    cases = [
        # name, format tag, bits, payload, expected peak
        ("quiet float under an integer header", 1, 32, struct.pack("<%df" % 9600, *stereo(1e-4)), 0.0001),
        ("loud float under an integer header", 1, 32, struct.pack("<%df" % 9600, *stereo(0.8)), 0.8),
        ("silence under an integer header", 1, 32, bytes(4 * 9600), 0.0),
        ("integers at -6 dBFS", 1, 32, struct.pack("<%di" % 9600, *(int(v * 2**31) for v in stereo(0.5))), 0.5),
        ("quiet integers", 1, 32, struct.pack("<%di" % 9600, *(int(v * 2**31) for v in stereo(1e-4))), 0.0001),
        ("floats", 3, 32, struct.pack("<%df" % 9600, *stereo(0.25)), 0.25),
        ("16-bit", 1, 16, struct.pack("<%dh" % 9600, *(int(v * 32767) for v in stereo(0.3))), 0.3),
    ]
    failed = 0
    for name, tag, bits, payload, expected in cases:
        path = os.path.join(folder, "selftest.wav")
        write_raw_wav(path, tag, bits, payload)
        got = float(subprocess.run([sys.executable, __file__, "peak", path], check=True, capture_output=True,
                                   text=True).stdout)
        if abs(got - expected) > 0.0002:
            print("windows-check.py selftest: %s read %.4f, not %.4f" % (name, got, expected))
            failed += 1
    if failed:
        sys.exit(1)


if __name__ == "__main__":
    {"button": button, "peak": peak, "fixtures": fixtures, "selftest": selftest}[sys.argv[1]](sys.argv[2:])
