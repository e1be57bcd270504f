#!/usr/bin/env bash
# The sound of a 44.1 kHz kit at a 48 kHz device: the 1 kHz sine measurement, then real
# hits of a Debian hydrogen-drumkits kit resampled by the kit loader and by linear
# interpolation, each compared with the same hit resampled by sox's very-high-quality
# "rate -v" (needs sox).
#
#   bench/sound-check.sh <build-dir> [hit.flac|hit.wav ...]
set -euo pipefail

build="$(cd "${1:?usage: sound-check.sh <build-dir> [hits...]}" && pwd)"
shift
tool="$build/bench/tiskalon_sound_check"
command -v sox >/dev/null || { echo "sox is needed (apt-get install sox)" >&2; exit 1; }

hits=("$@")
if [ ${#hits[@]} -eq 0 ]; then
    kit=/usr/share/hydrogen/data/drumkits/ColomboAcousticDrumkit
    [ -d "$kit" ] || { echo "no hits given and $kit is missing (hydrogen-drumkits)" >&2; exit 1; }
    hits=("$kit/snare-opaque-normal-mic-normal_shot2.flac" "$kit/bassdrum-4mics-br-stereo-normal3.flac"
          "$kit/hihat-closed-1.flac" "$kit/crash20i__crash.flac")
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$tool" sine
for hit in "${hits[@]}"; do
    name="$(basename "${hit%.*}")"
    sox "$hit" -b 32 -e floating-point "$work/$name.wav"
    sox "$work/$name.wav" -b 32 -e floating-point "$work/$name-sox48k.wav" rate -v 48000
    "$tool" hit "$work/$name.wav" "$work/$name-sox48k.wav"
done
