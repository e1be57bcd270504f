#!/usr/bin/env python3
"""Speed against a peer drum sampler (Debian's drumgizmo) on one kit and the same MIDI.

One kit is built from the same WAV files in both programs' formats: our kit folder layout
(piece/layer/file.wav) and the peer's XML kit (drumkit.xml, one instrument file per piece,
a MIDI map). The sounds are the stereo 44.1 kHz hits of a Debian hydrogen-drumkits kit,
converted to WAV with sox. The grooves are those of the groove benchmark (an eight-minute
sparse groove of about 4 voices and a dense one of about 85), exported as MIDI files.

Both programs render each groove to WAV at 44.1 and 48 kHz; the whole process is timed
with /usr/bin/time (user + system CPU seconds). The runs are interleaved (every round runs
every case of both programs once) and repeated; medians are printed, with our engine-only
figure (cpu_seconds of tiskalon-render) as a realtime factor.

    bench/peer-compare.py <build-dir> [<build-dir> ...] [--rounds 5] [--block 256] [--work DIR]

With several build folders (say Release and RelWithDebInfo), every round runs every case of
each of them and of the peer, so their figures come from the same run.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

KIT = "/usr/share/hydrogen/data/drumkits/ColomboAcousticDrumkit"

# Our piece folder, its MIDI note (factory map, channel 10), and the hits per layer
# (soft, medium, hard) from the source kit.
PIECES = [
    ("kick", 36, ["bassdrum-4mics-br-stereo-soft2", "bassdrum-4mics-br-stereo-soft4",
                  "bassdrum-4mics-br-stereo-normal3"]),
    ("snare", 38, ["snare-opaque-2mics_normal-shot1", "snare-opaque-normal-mic-normal_shot2",
                   "snare-opaque-normal-mic-normal_shot3"]),
    ("hihat", 42, ["hihat-closed-1", "hihat-closed-4", "hihat-closed-6"]),
    ("crash1", 49, ["crash20i__crash"]),
    ("crash2", 57, ["crash16i__crash1"]),
    ("ride", 51, ["crash20i__ride4"]),
    ("tom1", 48, ["tom-hi-1"]),
    ("tom2", 45, ["tom-mid-1"]),
    ("tom3", 43, ["tom-low-1"]),
]
LAYERS = ["soft", "medium", "hard"]


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw)


def build_kits(work):
    """Writes work/wav (the shared WAV files), work/ours (kit folder), work/peer (XML kit)."""
    wav = os.path.join(work, "wav")
    os.makedirs(wav, exist_ok=True)
    peer = os.path.join(work, "peer")
    os.makedirs(os.path.join(peer, "instruments"), exist_ok=True)
    ours = os.path.join(work, "ours")

    instruments = []
    midimap = []
    for piece, note, hits in PIECES:
        files = []
        for name in hits:
            out = os.path.join(wav, name + ".wav")
            if not os.path.exists(out):
                run(["sox", os.path.join(KIT, name + ".flac"), "-b", "16", out])
            files.append(out)
        # Ours: one file per layer; a single hit goes in "hard" and plays at every velocity.
        for i, src in enumerate(files):
            dest_dir = os.path.join(ours, piece, LAYERS[i] if len(files) == len(LAYERS) else "hard")
            os.makedirs(dest_dir, exist_ok=True)
            dest = os.path.join(dest_dir, "01.wav")
            if not os.path.exists(dest):
                os.link(src, dest)  # the very same file for both programs
        # The peer: the same files as samples of rising power, both channels of each file.
        samples = []
        for i, f in enumerate(files):
            power = (i + 1) / len(files)
            rel = os.path.relpath(f, os.path.join(peer, "instruments"))
            samples.append(
                '    <sample name="%s-%d" power="%.3f">\n'
                '      <audiofile channel="L" file="%s" filechannel="1"/>\n'
                '      <audiofile channel="R" file="%s" filechannel="2"/>\n'
                '    </sample>' % (piece, i + 1, power, rel, rel))
        with open(os.path.join(peer, "instruments", piece + ".xml"), "w") as x:
            x.write('<?xml version="1.0" encoding="UTF-8"?>\n<instrument version="2.0" name="%s">\n'
                    '  <samples>\n%s\n  </samples>\n</instrument>\n' % (piece, "\n".join(samples)))
        instruments.append(
            '    <instrument name="%s" file="instruments/%s.xml">\n'
            '      <channelmap in="L" out="L" main="true"/>\n'
            '      <channelmap in="R" out="R" main="true"/>\n'
            '    </instrument>' % (piece, piece))
        midimap.append('  <map note="%d" instr="%s"/>' % (note, piece))

    with open(os.path.join(peer, "drumkit.xml"), "w") as x:
        x.write('<?xml version="1.0" encoding="UTF-8"?>\n<drumkit version="2.0" name="Bench" samplerate="44100">\n'
                '  <channels>\n    <channel name="L"/>\n    <channel name="R"/>\n  </channels>\n'
                '  <instruments>\n%s\n  </instruments>\n</drumkit>\n' % "\n".join(instruments))
    with open(os.path.join(peer, "midimap.xml"), "w") as x:
        x.write('<?xml version="1.0" encoding="UTF-8"?>\n<midimap>\n%s\n</midimap>\n' % "\n".join(midimap))
    return ours, peer


def timed(cmd, outputs=()):
    """Runs cmd under /usr/bin/time; returns (user + system seconds, stdout). The output
    files of the last run are removed first: freeing their pages is not the render's work."""
    for f in outputs:
        if os.path.exists(f):
            os.remove(f)
    with tempfile.NamedTemporaryFile(mode="r", suffix=".time") as t:
        p = subprocess.run(["/usr/bin/time", "-f", "%U %S", "-o", t.name] + cmd, check=True,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        user, system = t.read().split()[-2:]
    return float(user) + float(system), p.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("builds", nargs="+", metavar="build")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--block", type=int, default=256, help="tiskalon-render block size")
    parser.add_argument("--work", default=None, help="folder for kits, grooves and renders (default: temporary)")
    args = parser.parse_args()

    for tool in ("sox", "drumgizmo"):
        if shutil.which(tool) is None:
            sys.exit("%s is needed (apt-get install %s)" % (tool, tool))
    builds = [os.path.abspath(b) for b in args.builds]
    renders = {b: os.path.join(b, "tools", "tiskalon-render") for b in builds}
    bench = os.path.join(builds[0], "bench", "tiskalon_bench")

    work = args.work or tempfile.mkdtemp(prefix="tiskalon-peer-")
    os.makedirs(work, exist_ok=True)
    grooves = os.path.join(work, "grooves")
    if not os.path.exists(os.path.join(grooves, "dense.mid")):
        run([bench, "--benchmark_filter=GrooveEmpty44k"], env=dict(os.environ, TISKALON_GROOVE_EXPORT=grooves))
    ours, peer = build_kits(work)
    out = os.path.join(work, "out")
    os.makedirs(out, exist_ok=True)

    cases = [(g, r) for g in ("sparse", "dense") for r in (44100, 48000)]
    ours_cpu, peer_cpu, engine_cpu = {}, {}, {}
    for k in range(args.rounds):
        for groove, rate in cases:
            midi = os.path.join(grooves, groove + ".mid")
            for build in builds:
                seconds, text = timed([renders[build], "--midi", midi, "--out", os.path.join(out, "ours.wav"),
                                       "--kit", ours, "--rate", str(rate), "--block", str(args.block)],
                                      [os.path.join(out, "ours.wav")])
                ours_cpu.setdefault((build, groove, rate), []).append(seconds)
                figures = dict(line.split("=", 1) for line in text.splitlines() if "=" in line)
                engine_cpu.setdefault((build, groove, rate), []).append(
                    (float(figures["cpu_seconds"]), float(figures["audio_seconds"])))
            # The peer plays these files at half their tempo (120 bpm, written in the file) at
            # speed 1 (its render then lasts 16 minutes; observed), so it is given speed 2.
            seconds, _ = timed(["drumgizmo", "-i", "midifile", "-I",
                                "file=%s,midimap=%s,speed=2.0" % (midi, os.path.join(peer, "midimap.xml")),
                                "-o", "wavfile", "-O", "file=%s,srate=%d" % (os.path.join(out, "peer"), rate),
                                os.path.join(peer, "drumkit.xml")],
                               [os.path.join(out, "peerL-0.wav"), os.path.join(out, "peerR-1.wav")])
            peer_cpu.setdefault((groove, rate), []).append(seconds)
        print("round %d of %d done" % (k + 1, args.rounds), file=sys.stderr)

    print("whole-process CPU seconds (user + system), median of %d interleaved rounds, block %d:"
          % (args.rounds, args.block))
    for build in builds:
        if len(builds) > 1:
            print(" " + build)
        for groove, rate in cases:
            o = statistics.median(ours_cpu[(build, groove, rate)])
            p = statistics.median(peer_cpu[(groove, rate)])
            e = statistics.median(c for c, _ in engine_cpu[(build, groove, rate)])
            audio = engine_cpu[(build, groove, rate)][0][1]
            print("  %-6s %5d Hz: tiskalon-render %.3f s, drumgizmo %.3f s, ratio %.2fx; engine only %.3f s = %.0fx"
                  " realtime" % (groove, rate, o, p, p / o, e, audio / e))


if __name__ == "__main__":
    main()
