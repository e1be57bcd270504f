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
"""
import struct
import subprocess
import sys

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
    pos, fmt, body = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if cid == b"fmt ":
            fmt = struct.unpack("<HHIIHH", data[pos + 8:pos + 24])
        if cid == b"data":
            body = pos + 8
            break
        pos += 8 + size + (size & 1)
    if fmt is None or body is None:
        sys.exit("no format or data chunk")
    tag, channels, _, _, align, bits = fmt
    offset = max(start, body)
    offset += (align - (offset - body) % align) % align
    samples = data[offset:len(data) - (len(data) - offset) % align]
    if tag == 3 and bits == 32:
        values = struct.unpack("<%df" % (len(samples) // 4), samples)
        top = max((abs(v) for v in values), default=0.0)
    elif bits == 16:
        values = struct.unpack("<%dh" % (len(samples) // 2), samples)
        top = max((abs(v) for v in values), default=0) / 32768.0
    elif bits == 32:
        values = struct.unpack("<%di" % (len(samples) // 4), samples)
        top = max((abs(v) for v in values), default=0) / 2147483648.0
    elif bits == 24:
        top = 0
        for i in range(0, len(samples), 3):
            v = int.from_bytes(samples[i:i + 3], "little", signed=True)
            top = max(top, abs(v))
        top /= 8388608.0
    else:
        sys.exit("unknown sample format %d/%d" % (tag, bits))
    print("%.4f" % top)


if __name__ == "__main__":
    {"button": button, "peak": peak}[sys.argv[1]](sys.argv[2:])
