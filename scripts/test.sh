#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite:
# unit and thread tests, GUI tests in a real window under Xvfb, and end-to-end
# tests against a JACK server on its dummy backend.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" --test

jobs="$(nproc)"
build="$root/build/test"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTISKALON_WERROR=ON
cmake --build "$build" -j "$jobs"

# A private X server with a light window manager, and a JACK server whose
# dummy backend needs no sound card. Both end with this script.
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >"$build/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done 2>/dev/null || true
openbox >"$build/openbox.log" 2>&1 &
pids+=($!)

export JACK_NO_AUDIO_RESERVATION=1
export JACK_DEFAULT_SERVER="tiskalon-test-$$"
jackd --no-realtime -d dummy -r 48000 -p 256 >"$build/jackd.log" 2>&1 &
pids+=($!)
sleep 1

cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 300
