#!/usr/bin/env bash
# Odd things in "Tomas" never hold the program: FIFOs named like a take and a journal
# (pipe.mid, pipe.tkj) and a 24 MB take of 8 million notes.
#  1. The program starts with the FIFOs and a take, lists what it can, and closes with
#     status 0; the FIFOs are left as they were.
#  2. The same with the 24 MB take beside them: its peak resident size (/usr/bin/time -v)
#     stays within 100 MB of the first run's.
#
#   tests/e2e/take_folder.sh <build-dir>
#
# Uses the DISPLAY it is given; without one it starts its own Xvfb and openbox.
set -euo pipefail

build="$(cd "${1:?usage: take_folder.sh <build-dir>}" && pwd)"
source "$(dirname "$0")/lib/app_window.sh"
app="$(find_app_executable)"

require_tools wmctrl xdotool xdpyinfo python3 mkfifo
[ -x /usr/bin/time ] || { echo "missing /usr/bin/time (the time package)" >&2; exit 1; }

pids=()
work="$(mktemp -d "${TMPDIR:-/tmp}/tiskalon-e2e-take-folder.XXXXXX")"
cleanup() {
    for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
ensure_display take_folder

# A small take and the huge one: Standard MIDI Files, the huge one with running status.
python3 - "$work/small.mid" "$work/huge.mid" <<'PY'
import struct, sys
def smf(body):
    return b"MThd" + struct.pack(">IHHH", 6, 0, 1, 960) + b"MTrk" + struct.pack(">I", len(body)) + body
small = b"\x00\xff\x51\x03\x07\xa1\x20" + b"".join(b"\x83\x60\x99\x26\x64" for _ in range(40)) + b"\x00\xff\x2f\x00"
open(sys.argv[1], "wb").write(smf(small))
huge = bytearray(b"\x00\xff\x51\x03\x07\xa1\x20\x00\x99\x24\x64")
huge += b"\x01\x26\x50" * (8_000_000 - 1) + b"\x00\xff\x2f\x00"
open(sys.argv[2], "wb").write(smf(bytes(huge)))
PY

# run <name> [huge]: prints the peak resident size in KB.
run() {
    local home="$work/$1" takes="$work/$1/.config/Ombrelux/Tomas"
    mkdir -p "$takes"
    cp "$work/small.mid" "$takes/small.mid"
    mkfifo "$takes/pipe.mid" "$takes/pipe.tkj"
    [ "${2:-}" = huge ] && cp "$work/huge.mid" "$takes/huge.mid"
    HOME="$home" /usr/bin/time -v -o "$home/time.txt" "$app" >"$build/take_folder-$1.log" 2>&1 &
    local timer=$! pid=""
    pids+=($timer)
    for _ in $(seq 50); do pid="$(pgrep -P "$timer" || true)"; [ -n "$pid" ] && break; sleep 0.1; done
    [ -n "$pid" ] || { echo "the program did not start" >&2; exit 1; }
    wait_for_app_window "$pid" >/dev/null
    sleep 3 # the list is read at start
    close_app_and_wait "$pid" >&2
    local status=0
    wait "$timer" || status=$?
    [ "$status" -eq 0 ] || { echo "$1: exit status $status" >&2; exit 1; }
    [ -p "$takes/pipe.mid" ] && [ -p "$takes/pipe.tkj" ] || { echo "$1: the FIFOs were touched" >&2; exit 1; }
    awk -F': ' '/Maximum resident set size/ { print $2 }' "$home/time.txt"
}

plain="$(run plain)"
with_huge="$(run huge huge)"
echo "peak without the 24 MB take: $((plain / 1024)) MB, with it: $((with_huge / 1024)) MB"
[ $((with_huge - plain)) -lt $((100 * 1024)) ] || { echo "the 24 MB take raised the peak by more than 100 MB" >&2; exit 1; }
