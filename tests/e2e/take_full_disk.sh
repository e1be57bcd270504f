#!/usr/bin/env bash
# A full disk while recording, on the real program: "Tomas" is a small tmpfs with one page
# left beside an earlier file; the metronome at 300 BPM fills the journal until a write
# fails.
#  1. The recording stops by itself (the journal's thread ends, and with it the page says
#     "Disco lleno: grabación detenida") within 1.25 s of the journal's last growth, which
#     the failed write follows.
#  2. Once space is freed, opening "Tomas" writes the take: as long as the recording up to
#     the last growth; the earlier file unchanged; the program closes with status 0.
# Needs root for the mount; skipped otherwise.
#
#   tests/e2e/take_full_disk.sh <build-dir>
set -euo pipefail

build="$(cd "${1:?usage: take_full_disk.sh <build-dir>}" && pwd)"
source "$(dirname "$0")/lib/app_window.sh"
app="$(find_app_executable)"

if [ "$(id -u)" != 0 ]; then
    echo "skipped: mounting a tmpfs needs root"
    exit 0
fi
require_tools jackd jack_lsp wmctrl xdotool xwininfo xdpyinfo python3 mount umount

pids=()
home="$(mktemp -d "${TMPDIR:-/tmp}/tiskalon-e2e-full-disk.XXXXXX")"
data="$home/.config/Ombrelux"
takes="$data/Tomas"
cleanup() {
    for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
    mountpoint -q "$takes" 2>/dev/null && umount "$takes"
    rm -rf "$home"
}
trap cleanup EXIT
ensure_display take_full_disk

ensure_jack take_full_disk

mkdir -p "$takes"
mount -t tmpfs -o size=16k tmpfs "$takes"
cat >"$data/practice.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<practice speed="100" bpm="300" volume="0.25" count="1" signature="4" metroFollow="0" accent="1" keepPitch="0"/>
XML
head -c 3000 /dev/urandom >"$takes/earlier.bin"
earlier="$(md5sum <"$takes/earlier.bin")"
# All but one page: the journal gets its first page and no more.
avail="$(df -B1 --output=avail "$takes" | tail -n 1)"
head -c $((avail - 4096)) /dev/zero >"$takes/filler"

HOME="$home" "$app" >"$build/take_full_disk-app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)
window="$(wait_for_app_window "$app_pid")"
for _ in $(seq 100); do jack_lsp | grep -q "^Tiskalon Studio.*:out_1$" && break; sleep 0.1; done
xdotool windowsize "$window" 1120 670
sleep 1

switch_metronome_on "$window"
started="$(date +%s.%N)"
click "$window" 218 596 # "Grabar"

journal_thread() { grep -lx "Take journal" /proc/"$app_pid"/task/*/comm 2>/dev/null | head -n 1; }
for _ in $(seq 50); do [ -n "$(journal_thread)" ] && break; sleep 0.1; done
[ -n "$(journal_thread)" ] || { echo "no journal thread after Grabar" >&2; exit 1; }

# The journal grows until the disk is full; then its thread ends.
size=0
grew="$started"
stopped=""
for _ in $(seq 1200); do
    now="$(date +%s.%N)"
    journal="$(find "$takes" -name '*.tkj' | head -n 1)"
    s="$(stat -c %s "$journal" 2>/dev/null || echo 0)"
    if [ "$s" -gt "$size" ]; then size="$s"; grew="$now"; fi
    if [ -z "$(journal_thread)" ]; then stopped="$now"; break; fi
    sleep 0.05
done
command -v import >/dev/null && import -window root "$build/take_full_disk-stopped.png" || true
[ -n "$stopped" ] || { echo "still recording 60 s on with a full disk" >&2; exit 1; }
python3 - "$grew" "$stopped" "$size" <<'PY'
import sys
grew, stopped, size = float(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3])
print(f"the journal last grew to {size} bytes; the recording stopped {stopped - grew:.2f} s later")
assert stopped - grew <= 1.25, "the full disk was noticed late"
PY

# Space again: opening "Tomas" writes the take.
rm "$takes/filler"
click "$window" 304 596 # "Tomas"
take=""
for _ in $(seq 50); do
    take="$(find "$takes" -name '*.mid' | head -n 1)"
    [ -n "$take" ] && [ -z "$(find "$takes" -name '*.tkj')" ] && break
    sleep 0.1
done
[ -n "$take" ] || { echo "no take after freeing space" >&2; ls -la "$takes" >&2; exit 1; }
[ "$(md5sum <"$takes/earlier.bin")" = "$earlier" ] || { echo "the earlier file changed" >&2; exit 1; }
python3 - "$take" "$started" "$grew" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
started, grew = float(sys.argv[2]), float(sys.argv[3])
assert data[:4] == b"MThd", "not a Standard MIDI File"
ntracks, ppq = struct.unpack(">HH", data[10:14])
pos, tracks = 14, []
for _ in range(ntracks):
    length = struct.unpack(">I", data[pos + 4:pos + 8])[0]
    tracks.append(data[pos + 8:pos + 8 + length]); pos += 8 + length
def events(track):
    i, tick = 0, 0
    while i < len(track):
        delta = 0
        while True:
            b = track[i]; i += 1
            delta = (delta << 7) | (b & 0x7f)
            if b < 0x80: break
        tick += delta
        if track[i] == 0xff:
            kind = track[i + 1]; i += 2
            n = 0
            while True:
                b = track[i]; i += 1
                n = (n << 7) | (b & 0x7f)
                if b < 0x80: break
            yield tick, kind, track[i:i + n]; i += n
        else:
            i += 3
text = [d.decode() for t, k, d in events(tracks[0]) if k == 1][0]
info = dict(line.split("=", 1) for line in text.splitlines()[1:] if "=" in line)
end = max(t for t, k, d in events(tracks[1]))
tempo = [int.from_bytes(d, "big") for t, k, d in events(tracks[0]) if k == 0x51][0]
length = end / ppq * tempo / 1e6 - float(info["fileStart"])
recorded = grew - started
print(f"the take lasts {length:.2f} s; the journal last grew {recorded:.2f} s after Grabar")
# The take ends on the last beat written: at most a write interval (0.25 s) and a beat
# (0.2 s) before the last growth, plus the click's own time.
assert recorded - 0.8 <= length <= recorded + 0.1, "the take does not hold what was written"
PY
close_app_and_expect_success "$app_pid"
