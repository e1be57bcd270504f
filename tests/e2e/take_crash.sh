#!/usr/bin/env bash
# kill -9 of the real program while it records a take: the next start turns the journal
# into a take holding every event up to at least one second before the kill.
#  1. The program starts on a JACK server of the test's own, at 300 BPM ("practice.xml"),
#     its window at 1120 x 670; "Tempo y loop" opens, "Metronomo" goes on (a beat every
#     0.2 s: events for the take), and "Grabar" starts the take.
#  2. Some seconds later the process gets SIGKILL.
#  3. A second start recovers the journal: "Tomas" holds a take and no journal, and the
#     take lasts up to the last second before the kill at least.
#
#   tests/e2e/take_crash.sh <build-dir>
set -euo pipefail

build="$(cd "${1:?usage: take_crash.sh <build-dir>}" && pwd)"
source "$(dirname "$0")/lib/app_window.sh"
app="$(find_app_executable)"

require_tools jackd jack_lsp wmctrl xdotool xwininfo xdpyinfo python3

pids=()
home="$(mktemp -d "${TMPDIR:-/tmp}/tiskalon-e2e-takes.XXXXXX")"
cleanup() {
    for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
    rm -rf "$home"
}
trap cleanup EXIT
ensure_display take_crash

ensure_jack take_crash

data="$home/.config/Ombrelux"
takes="$data/Tomas"
mkdir -p "$data"
cat >"$data/practice.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<practice speed="100" bpm="300" volume="0.25" count="1" signature="4" metroFollow="0" accent="1" keepPitch="0"/>
XML

HOME="$home" "$app" >"$build/take_crash-app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)
window="$(wait_for_app_window "$app_pid")"
for _ in $(seq 100); do jack_lsp | grep -q "^Tiskalon Studio.*:out_1$" && break; sleep 0.1; done
xdotool windowsize "$window" 1120 670
sleep 1

switch_metronome_on "$window"
command -v import >/dev/null && import -window root "$build/take_crash-metronome.png" || true
started="$(date +%s.%N)"
click "$window" 218 596 # "Grabar"
journal="$(find "$takes" -name '*.tkj' 2>/dev/null | head -n 1)"
[ -n "$journal" ] || { echo "no journal after Grabar" >&2; ls -la "$data" >&2; exit 1; }
# The metronome's beats reach the journal, which is written every 250 ms.
header="$(stat -c %s "$journal")"
for _ in $(seq 50); do
    [ "$(stat -c %s "$journal")" -gt "$header" ] && break
    sleep 0.1
done
[ "$(stat -c %s "$journal")" -gt "$header" ] || { echo "no beats reach the journal (is the metronome on?)" >&2; exit 1; }

sleep 3
command -v import >/dev/null && import -window root "$build/take_crash-recording.png" || true
kill -9 "$app_pid"
killed="$(date +%s.%N)"
wait "$app_pid" 2>/dev/null || true
ls -la "$takes"

# The next start recovers the journal into a take.
HOME="$home" "$app" >"$build/take_crash-second.log" 2>&1 &
second_pid=$!
pids+=($second_pid)
wait_for_app_window "$second_pid" >/dev/null
for _ in $(seq 100); do
    [ -z "$(find "$takes" -name '*.tkj')" ] && [ -n "$(find "$takes" -name '*.mid')" ] && break
    sleep 0.1
done
sleep 1
command -v import >/dev/null && import -window root "$build/take_crash-recovered.png" || true
ls -la "$takes"
[ -z "$(find "$takes" -name '*.tkj')" ] || { echo "the journal is still there" >&2; exit 1; }
take="$(find "$takes" -name '*.mid' | head -n 1)"
[ -n "$take" ] || { echo "no take recovered" >&2; exit 1; }

python3 - "$take" "$started" "$killed" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
started, killed = float(sys.argv[2]), float(sys.argv[3])
assert data[:4] == b"MThd", "not a Standard MIDI File"
fmt, ntracks, ppq = struct.unpack(">HHH", data[8:14])
assert (fmt, ntracks, ppq) == (1, 2, 960), (fmt, ntracks, ppq)

def events(track):
    i, tick, status = 0, 0, 0
    while i < len(track):
        delta = 0
        while True:
            b = track[i]; i += 1
            delta = (delta << 7) | (b & 0x7f)
            if b < 0x80: break
        tick += delta
        if track[i] == 0xff:
            kind = track[i + 1]; i += 2
            length = 0
            while True:
                b = track[i]; i += 1
                length = (length << 7) | (b & 0x7f)
                if b < 0x80: break
            yield tick, ("meta", kind, track[i:i + length]); i += length
        else:
            status = track[i]; n = 2 if status & 0xf0 not in (0xc0, 0xd0) else 1
            yield tick, ("midi", status, track[i + 1:i + 1 + n]); i += 1 + n

pos, tracks = 14, []
for _ in range(ntracks):
    assert data[pos:pos + 4] == b"MTrk"
    length = struct.unpack(">I", data[pos + 4:pos + 8])[0]
    tracks.append(list(events(data[pos + 8:pos + 8 + length]))); pos += 8 + length

text = [e[2].decode() for t, e in tracks[0] if e[0] == "meta" and e[1] == 1][0]
info = dict(line.split("=", 1) for line in text.splitlines()[1:] if "=" in line)
tempos = [(t, int.from_bytes(e[2], "big")) for t, e in tracks[0] if e[0] == "meta" and e[1] == 0x51]
assert info["metronome"] == "1" and info["bpm"] == "300", info
end_tick = tracks[1][-1][0]
seconds, last_tick, last_tempo = 0.0, 0, tempos[0][1]
for t, micros in tempos:
    seconds += (t - last_tick) / ppq * last_tempo / 1e6; last_tick, last_tempo = t, micros
seconds += (end_tick - last_tick) / ppq * last_tempo / 1e6
length = seconds - float(info["fileStart"])
recorded = killed - started
print(f"recorded {recorded:.2f} s before the kill, the recovered take lasts {length:.2f} s")
assert length >= recorded - 1.0, "the take lost more than the last second"
assert length <= recorded + 0.1, "the take is longer than the recording"
PY
close_app_and_expect_success "$second_pid"
