#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTISKALON_BUILD_TESTS=OFF -DTISKALON_BUILD_BENCH=OFF
cmake --build "$build" --target TiskalonStudio
exec "$build/TiskalonStudio_artefacts/Release/tiskalon-studio"
