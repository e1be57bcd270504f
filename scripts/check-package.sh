#!/usr/bin/env bash
# Checks a built Debian package the way a user's system would meet it:
# lintian without errors, the files a desktop needs in their places, and the
# programs run from the unpacked tree (so a missing file or a wrong path in the
# package fails here, not on a user's machine).
#
#   scripts/check-package.sh PACKAGE.deb
set -euo pipefail
deb="$(cd "$(dirname "${1:?usage: check-package.sh PACKAGE.deb}")" && pwd)/$(basename "$1")"
work="$(mktemp -d "${TMPDIR:-/tmp}/tiskalon-package.XXXXXX")"
trap 'rm -rf "$work"' EXIT

echo "--- control"
dpkg-deb --field "$deb" Package Version Section Depends Recommends Suggests
dpkg-deb --field "$deb" Depends | grep -q 'libjack' || { echo "Depends lacks the JACK library" >&2; exit 1; }
dpkg-deb --field "$deb" Recommends | grep -q 'jackd' || { echo "the JACK server is not recommended" >&2; exit 1; }
dpkg-deb --field "$deb" Suggests | grep -q 'hydrogen-drumkits' || { echo "the Hydrogen kits are not suggested" >&2; exit 1; }

echo "--- lintian"
# Errors fail; warnings are printed for the reader.
lintian --fail-on error --info "$deb"

dpkg-deb -x "$deb" "$work/root"
root="$work/root"
echo "--- files"
for f in usr/bin/tiskalon-studio usr/bin/tiskalon-render usr/bin/tiskalon-library-scan usr/bin/tiskalon-kit-import \
         usr/bin/tiskalon-timing usr/share/man/man1/tiskalon-timing.1.gz \
         usr/share/applications/tiskalon-studio.desktop \
         usr/share/metainfo/tiskalon-studio.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/tiskalon-studio.svg \
         usr/share/man/man1/tiskalon-studio.1.gz usr/share/man/man1/tiskalon-render.1.gz \
         usr/share/man/man1/tiskalon-library-scan.1.gz usr/share/man/man1/tiskalon-kit-import.1.gz \
         usr/share/doc/tiskalon-studio/copyright usr/share/doc/tiskalon-studio/changelog.gz; do
    [ -s "$root/$f" ] || { echo "missing from the package: /$f" >&2; exit 1; }
done
for size in 16 22 24 32 48 64 128 256 512; do
    icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/tiskalon-studio.png"
    file "$icon" | grep -q "PNG image data, $size x $size," || { echo "no ${size}px icon" >&2; exit 1; }
done
desktop-file-validate "$root/usr/share/applications/tiskalon-studio.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/tiskalon-studio.metainfo.xml"
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$root/usr/share/metainfo/tiskalon-studio.metainfo.xml" \
    || { echo "the metainfo does not state the licence" >&2; exit 1; }
grep -q '^License: GPL-3+$' "$root/usr/share/doc/tiskalon-studio/copyright" \
    || { echo "the copyright file does not state the licence" >&2; exit 1; }

echo "--- programs"
for p in tiskalon-studio tiskalon-render tiskalon-library-scan tiskalon-kit-import tiskalon-timing; do
    "$root/usr/bin/$p" --version | grep -qx "$p [0-9.]*" || { echo "$p --version" >&2; exit 1; }
    "$root/usr/bin/$p" --version | grep -q "GPLv3+" || { echo "$p --version does not state the licence" >&2; exit 1; }
    "$root/usr/bin/$p" --help >/dev/null
done
# One bass-drum note on channel 10, rendered from the unpacked program.
printf 'MThd\0\0\0\6\0\0\0\1\1\340MTrk\0\0\0\r\0\231\44\144\203\140\211\44\0\0\377\57\0' >"$work/kick.mid"
HOME="$work" "$root/usr/bin/tiskalon-render" --midi "$work/kick.mid" --out "$work/kick.wav" | tee "$work/render.txt"
grep -qx "hits=1" "$work/render.txt" && [ -s "$work/kick.wav" ] || { echo "the unpacked renderer did not render" >&2; exit 1; }
"$root/usr/bin/tiskalon-timing" "$work/kick.mid" | grep -q "^all hits=1 " || { echo "the unpacked timing tool did not score" >&2; exit 1; }
echo "package ok: $deb"
