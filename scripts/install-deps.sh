#!/usr/bin/env bash
# Installs the Debian packages the build, the app and the tests need
# (--package: and the package's tools; --test: and the tests' tools; --windows: only
# what the Windows cross build needs). Idempotent: only missing packages are installed.
set -euo pipefail

packages=(
    build-essential cmake pkg-config ninja-build
    juce-modules-source juce-tools
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
    libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
    libtag1-dev libmpg123-dev librubberband-dev libsoxr-dev libarchive-dev libopusfile-dev ccache
    fonts-dejavu-core
)
# Building the Debian package (scripts/package.sh): manual pages from --help, and the
# checks the test stage runs on the package.
package_tools=(help2man dpkg-dev file lintian appstream desktop-file-utils)
# The Windows cross build (scripts/windows.sh) needs only these.
windows_packages=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
    libz-mingw-w64-dev
    cmake ninja-build pkg-config make dpkg-dev ccache
    # the framework's build helper (juceaide: binary data, the .ico) runs on this machine
    juce-modules-source juce-tools
    # TagLib's build expects the UTF-8 headers Debian takes out of its source
    libutfcpp-dev
    wine wine64 nsis zip
)
if [ "${1:-}" = "--windows" ]; then
    packages=("${windows_packages[@]}")
fi
if [ "${1:-}" = "--package" ]; then
    packages+=("${package_tools[@]}")
fi
if [ "${1:-}" = "--test" ]; then
    packages+=("${package_tools[@]}")
    packages+=(
        googletest libgtest-dev libgmock-dev libbenchmark-dev
        xvfb xauth x11-utils openbox wmctrl xdotool imagemagick
        jackd2 lame opus-tools python3
        clang libclang-rt-14-dev
    )
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    # jackd2 asks about realtime priority; answer for it.
    echo "jackd2 jackd/tweak_rt_limits boolean false" | $sudo debconf-set-selections
    $sudo apt-get update -q
    $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
