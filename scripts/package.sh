#!/usr/bin/env bash
# Builds the Debian package: the Release configuration (what users run), then cpack.
#
#   scripts/package.sh [BUILD-DIR]     (default: build/package)
#
# Prints the path of the .deb on its last line. A given BUILD-DIR that is already
# configured (the test stage's own Release build) is used as it is.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" --package
build="${1:-$root/build/package}"
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTISKALON_BUILD_TESTS=OFF -DTISKALON_BUILD_BENCH=OFF >/dev/null
fi
grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$build/CMakeCache.txt" \
    || { echo "package.sh: $build is not a Release build" >&2; exit 1; }
# help2man may have been installed after the folder was configured.
cmake "$build" >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target TiskalonStudio tiskalon-render tiskalon-library-scan tiskalon-kit-import tiskalon-timing \
    tiskalon_install_files
(cd "$build" && cpack -G DEB >/dev/null)
ls -t "$build"/tiskalon-studio_*_*.deb | head -n 1
