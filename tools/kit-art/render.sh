#!/bin/sh
# Renders the reference kit picture and its ten piece masks from kit.pov into
# the resources folder (or into the folder given as the first argument).
# Needs povray and imagemagick (Debian: apt-get install povray imagemagick).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/../../resources}
threads=${KIT_ART_THREADS:-4}
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# No jitter anywhere (+J0, area lights without jitter), so a render is
# repeatable bit for bit and the committed images can be checked against it.
# The lit picture is traced on one thread: with several, a few pixels of the
# soft shadows come out a step different from run to run.
render() {
    nice -n 10 povray "+I$here/kit.pov" +W1344 +H756 +A0.3 +AM1 +R3 +J0 \
        -D -V -GA +FN "$@" >/dev/null 2>"$tmp/log" || { cat "$tmp/log" >&2; exit 1; }
}

render +WT1 "+O$tmp/photo.png"
convert "$tmp/photo.png" -strip -sampling-factor 4:2:0 -quality 90 "$out/kit-photo.jpg"

# Masks in piece order; white on black becomes white with that much alpha, kept
# as grey + alpha, which the program inflates in half the time of RGBA.
i=0
for name in crash1 crash2 hihat ride tom1 tom2 snare tom3 kick pedal; do
    render "+WT$threads" "Declare=MaskPiece=$i" "+O$tmp/mask.png"
    convert "$tmp/mask.png" -colorspace gray -alpha copy -channel RGB -evaluate set 100% +channel \
        -strip -define png:exclude-chunks=date,time -define png:color-type=4 "$out/kit-mask-$name.png"
    i=$((i + 1))
done
