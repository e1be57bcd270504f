#!/usr/bin/env bash
# Cross-builds Tiskalon Studio for 64-bit Windows with Debian's MinGW-w64
# toolchain, everything linked statically (no DLLs to ship):
#
#   scripts/windows.sh [--deps-only | --tests] [BUILD-DIR]    (default: build/windows)
#
#  1. installs the Debian packages that are missing (the cross compilers,
#     Wine, NSIS, ...);
#  2. once per version of this script: fetches the libraries' Debian source
#     packages through a private apt configuration (deb-src entries for the
#     archives this machine already uses; nothing in /etc changes) and builds
#     them as static libraries into ~/.cache/tiskalon-studio/windows-deps/prefix
#     (TISKALON_WINDOWS_DEPS), once per machine;
#  3. builds the program and its tools (--tests: and the unit tests) in
#     BUILD-DIR/app, and the zip and installer for users in BUILD-DIR/dist.
#
# TISKALON_WINDOWS_DEPS=DIR keeps the built libraries in DIR instead, to share
# them between build folders.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mode=all
case "${1:-}" in
    --deps-only) mode=deps; shift ;;
    --tests) mode=tests; shift ;;
esac
build="$(realpath -m "${1:-$root/build/windows}")"
jobs="${JOBS:-$(nproc)}"
host=x86_64-w64-mingw32
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
log() { echo "windows.sh: $*" >&2; }

# --- 1. packages ------------------------------------------------------------
"$root/scripts/install-deps.sh" --windows

# --- 2. static libraries ----------------------------------------------------
# They live in the user's cache, not in the build tree: built once on a machine, they
# serve every clone and every fresh build tree there (most of this stage's cost).
deps="$(realpath -m "${TISKALON_WINDOWS_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/tiskalon-studio/windows-deps}")"
prefix="$deps/prefix"
# The libraries are rebuilt whenever this script, the toolchain file or the cross
# compiler changes.
key="$( (cat "$0" "$toolchain"; "$host-g++-posix" --version) | sha256sum | cut -c1-16)"

# Source packages, by the name of their Debian source package.
sources=(zlib libogg libvorbis flac libpng1.6 libjpeg-turbo taglib mpg123 rubberband freetype libsoxr libarchive opus opusfile googletest)

apt_options=()
# Some mirrors leave out the upstream signatures (*.asc) a .dsc lists, and
# dpkg-source then refuses to unpack. apt has checked the .dsc against the signed
# index; the files that are there are checked against the .dsc here and unpacked
# as dpkg-source would (upstream tarball, Debian folder, Debian's patches).
unpack_without_signatures() {
    local name="$1" v="$2"
    local dsc="$deps/src/${name}_${v#*:}.dsc"
    [ -f "$dsc" ] || return 1
    local sum size file orig="" debian=""
    while read -r sum size file; do
        case "$file" in *.asc) continue ;; esac
        [ -f "$deps/src/$file" ] || return 1
        [ "$(sha256sum "$deps/src/$file" | cut -d' ' -f1)" = "$sum" ] || return 1
        case "$file" in *.orig.tar.*) orig="$file" ;; *.debian.tar.*) debian="$file" ;; esac
    done < <(sed -n '/^Checksums-Sha256:/,/^[^ ]/{/^ /p}' "$dsc")
    [ -n "$orig" ] && [ -n "$debian" ] || return 1
    local upstream="${v#*:}"; upstream="${upstream%-*}"
    local dir="$deps/src/$name-$upstream"
    rm -rf "$dir" && mkdir -p "$dir"
    tar -xf "$deps/src/$orig" -C "$dir" --strip-components=1
    tar -xf "$deps/src/$debian" -C "$dir"
    if [ -f "$dir/debian/patches/series" ]; then
        local patch
        while read -r patch _; do
            case "$patch" in ''|'#'*) continue ;; esac
            patch -d "$dir" -p1 -s <"$dir/debian/patches/$patch" || return 1
        done <"$dir/debian/patches/series"
    fi
}
fetch_sources() {
    local apt="$deps/apt"
    mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/parts"
    : >"$apt/sources.list"
    # deb-src twins of the machine's own deb entries, in both apt formats.
    local f
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >>"$apt/sources.list"
    done
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        sed 's/^Types:.*/Types: deb-src/' "$f" >"$apt/parts/$(basename "$f")"
    done
    apt_options=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/parts"
                 -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache"
                 -o "Debug::NoLocking=1" -o "APT::Sandbox::User=$(id -un)")
    apt-get "${apt_options[@]}" -q update >/dev/null
    mkdir -p "$deps/src"
    local name
    for name in "${sources[@]}"; do
        [ -n "$(find "$deps/src" -maxdepth 1 -type d -name "$name-[0-9]*" -print -quit)" ] && continue
        # The version the Linux build uses where the archive still has it...
        local version v
        version="$(dpkg-query -W -f='${source:Package}=${source:Version}\n' 2>/dev/null | grep "^$name=" | sort -u | head -n 1 || true)"
        version="${version#*=}"
        # Else the nearest one the archive serves (an index may name a version whose
        # files its mirror does not hold yet).
        local got=""
        for v in $version $(apt-cache "${apt_options[@]}" showsrc "$name" 2>/dev/null | sed -n 's/^Version: //p' | sort -Vru); do
            if (cd "$deps/src" && apt-get "${apt_options[@]}" -q source "$name=$v" >/dev/null 2>&1) \
                || unpack_without_signatures "$name" "$v"; then
                got="$v"
                break
            fi
            rm -f "$deps/src/${name}_"*
        done
        if [ -z "$got" ]; then
            # Rubber Band only serves keep-pitch playback: without it the program
            # builds with its simpler stretcher (engine/fallback/).
            [ "$name" = rubberband ] && { log "source rubberband not served by the archive: building without it"; continue; }
            log "apt-get source $name failed"
            exit 1
        fi
        if [ "$got" = "$version" ]; then
            log "source $name $got"
        else
            log "source $name $got (the archive does not serve ${version:-the installed version})"
        fi
    done
}
srcdir() { find "$deps/src" -maxdepth 1 -type d -name "$1-[0-9]*" -print -quit; }
srcversion() { local d; d="$(basename "$(srcdir "$1")")"; echo "${d#"$1"-}"; }

cmake_dep() {
    local name="$1"; shift
    local src; src="$(srcdir "$name")"
    local sub="${CMAKE_SUBDIR:-}"
    cmake -S "$src/$sub" -B "$deps/build/$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DTISKALON_WINDOWS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF \
        -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
        -DZLIB_LIBRARY="/usr/$host/lib/libz.a" -DZLIB_INCLUDE_DIR="/usr/$host/include" \
        -DCMAKE_POLICY_DEFAULT_CMP0077=NEW -Wno-dev "$@" >"$deps/build/$name.log" 2>&1 \
        || { tail -n 30 "$deps/build/$name.log"; exit 1; }
    cmake --build "$deps/build/$name" -j "$jobs" --target "${CMAKE_TARGET:-install}" >>"$deps/build/$name.log" 2>&1 \
        || { tail -n 30 "$deps/build/$name.log"; exit 1; }
}

autotools_dep() {
    local name="$1"; shift
    local src; src="$(srcdir "$name")"
    mkdir -p "$deps/build/$name"
    (cd "$deps/build/$name" && CC="ccache $host-gcc-posix" CXX="ccache $host-g++-posix" \
        "$src/configure" --host=$host --prefix="$prefix" --enable-static --disable-shared "$@" \
        && make -j "$jobs" && make install) >"$deps/build/$name.log" 2>&1 \
        || { tail -n 30 "$deps/build/$name.log"; exit 1; }
}

pc_file() { # name, version, cflags, libs
    cat >"$prefix/lib/pkgconfig/$1.pc" <<EOF
prefix=$prefix
Name: $1
Description: $1 (static, for Windows)
Version: $2
Cflags: -I\${prefix}/include $3
Libs: -L\${prefix}/lib $4
EOF
}

build_deps() {
    local started=$SECONDS
    rm -rf "$prefix" "$deps/build"
    mkdir -p "$prefix/lib/pkgconfig" "$prefix/include" "$deps/build"
    fetch_sources
    log "sources fetched in $((SECONDS - started)) s"

    # zlib comes built from Debian's MinGW package; its source is fetched for the record
    # (and the licence) only.
    cmake_dep libogg -DINSTALL_DOCS=OFF
    cmake_dep libvorbis
    # MinGW has no stack protector library by default; the users must not expect DLL imports.
    cmake_dep flac -DWITH_STACK_PROTECTOR=OFF -DWITH_OGG=ON -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
        -DBUILD_DOCS=OFF -DBUILD_CXXLIBS=OFF -DINSTALL_MANPAGES=OFF -DINSTALL_PKGCONFIG_MODULES=ON
    sed -i 's/^Cflags: \(.*\)$/Cflags: \1 -DFLAC__NO_DLL/' "$prefix/lib/pkgconfig/flac.pc"
    cmake_dep libpng1.6 -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
    cmake_dep libjpeg-turbo -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF
    # The framework's JPEG code includes the library's internals, and its own
    # Windows headers define the type jconfig.h guards against redefining.
    cp "$(srcdir libjpeg-turbo)/jpegint.h" "$prefix/include/"
    sed -i '/__RPCNDR_H__/,/#endif/{/__RPCNDR_H__/d;/#endif/d}' "$prefix/include/jconfig.h"
    cmake_dep taglib -DBUILD_EXAMPLES=OFF -DBUILD_BINDINGS=OFF -DWITH_ZLIB=ON \
        -DCMAKE_CXX_FLAGS="-I/usr/include/utf8cpp"
    sed -i 's/^Cflags: \(.*\)$/Cflags: \1 -DTAGLIB_STATIC/' "$prefix/lib/pkgconfig/taglib.pc"
    autotools_dep mpg123 --disable-components --enable-libmpg123 --with-cpu=x86-64
    grep -q shlwapi "$prefix/lib/pkgconfig/libmpg123.pc" \
        || sed -i 's/^Libs: \(.*\)$/Libs: \1 -lshlwapi/' "$prefix/lib/pkgconfig/libmpg123.pc"
    # Rubber Band's single-file build: its own FFT and resampler, no other libraries.
    local rb; rb="$(srcdir rubberband)"
    if [ -n "$rb" ]; then
        mkdir -p "$deps/build/rubberband" "$prefix/include/rubberband"
        ccache $host-g++-posix -O2 -std=c++14 -DNDEBUG -c "$rb/single/RubberBandSingle.cpp" -o "$deps/build/rubberband/rb.o"
        $host-gcc-ar-posix rcs "$prefix/lib/librubberband.a" "$deps/build/rubberband/rb.o"
        cp "$rb"/rubberband/*.h "$prefix/include/rubberband/"
        pc_file rubberband "$(srcversion rubberband)" "" "-lrubberband"
    fi
    # With the shared zlib: FreeType's own copy exports the same names.
    cmake_dep freetype -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_BROTLI=ON \
        -DFT_DISABLE_PNG=ON -DFT_REQUIRE_ZLIB=ON
    # libsoxr writes no pkg-config file on Windows.
    cmake_dep libsoxr -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DWITH_OPENMP=OFF -DWITH_LSR_BINDINGS=OFF
    pc_file soxr "$(srcversion libsoxr)" "" "-lsoxr"
    # .h2drumkit files are gzip-compressed tar: zlib is all libarchive needs here.
    # Its checks that run a test program cannot run here (and CMake 3.25 crashes
    # on them without an emulator): each is taken as failed. It always builds a
    # DLL beside the static library: only the static one is built and installed.
    CMAKE_TARGET=archive_static cmake_dep libarchive -DCMAKE_CROSSCOMPILING_EMULATOR=/bin/false \
        -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_TEST=OFF \
        -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF -DENABLE_LIBB2=OFF -DENABLE_LZ4=OFF \
        -DENABLE_LZO=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_BZip2=OFF -DENABLE_LIBXML2=OFF \
        -DENABLE_EXPAT=OFF -DENABLE_PCREPOSIX=OFF -DENABLE_PCRE2POSIX=OFF -DENABLE_ICONV=OFF \
        -DENABLE_ACL=OFF -DENABLE_XATTR=OFF -DENABLE_CNG=OFF -DENABLE_WERROR=OFF
    cp "$deps/build/libarchive/libarchive/libarchive_static.a" "$prefix/lib/libarchive.a"
    cp "$(srcdir libarchive)"/libarchive/archive{,_entry}.h "$prefix/include/"
    pc_file libarchive "$(srcversion libarchive)" "-DLIBARCHIVE_STATIC" "-larchive -lz -lbcrypt"
    # Song folders' Opus stems: the codec, then the file reader over it (no network streams).
    # (Debian's opus source lacks a file its CMake build includes: both build with autotools.)
    # Its configure turns on _FORTIFY_SOURCE, whose checked calls MinGW has no library for.
    autotools_dep opus --disable-doc --disable-extra-programs --disable-stack-protector CPPFLAGS=-D_FORTIFY_SOURCE=0
    PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" autotools_dep opusfile --disable-http --disable-examples --disable-doc
    cmake_dep googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=OFF

    # The licences of what the program links, for the download.
    mkdir -p "$prefix/licences"
    local name
    for name in "${sources[@]}"; do
        [ "$name" = googletest ] || [ -z "$(srcdir "$name")" ] && continue
        cp "$(srcdir "$name")/debian/copyright" "$prefix/licences/$name.txt"
    done
    echo "$key" >"$prefix/.key"
    log "dependencies built in $((SECONDS - started)) s"
}

if [ "$(cat "$prefix/.key" 2>/dev/null)" != "$key" ]; then
    build_deps
else
    log "dependencies up to date in $prefix"
fi
[ "$mode" = deps ] && exit 0

# --- 3. the program ---------------------------------------------------------
app="$build/app"
started=$SECONDS
tests=OFF
[ "$mode" = tests ] && tests=ON
cmake -S "$root" -B "$app" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTISKALON_WINDOWS_PREFIX="$prefix" \
    -DJUCE_DIR="$(dirname "$(dpkg -L juce-modules-source | grep '/JUCEConfig.cmake$' | head -n 1)")" \
    -DCMAKE_BUILD_TYPE=Release -DTISKALON_WERROR=ON -DTISKALON_BUILD_TESTS=$tests -DTISKALON_BUILD_BENCH=OFF >/dev/null
targets=(TiskalonStudio tiskalon-render tiskalon-library-scan tiskalon-kit-import)
[ "$mode" = tests ] && targets+=(tiskalon_tests)
cmake --build "$app" -j "$jobs" --target "${targets[@]}"
log "program built in $((SECONDS - started)) s"

# --- 4. the download --------------------------------------------------------
# A zip to unpack anywhere and an installer with a Start-menu entry and an
# uninstaller, both with the program, its tools, the README and the licences
# (ours and those of the libraries linked into it).
version="$(sed -n 's/^project(TiskalonStudio VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
name="TiskalonStudio-$version-windows-x64"
dist="$build/dist"
rm -rf "$dist" && mkdir -p "$dist/$name/licences"
cp "$app/TiskalonStudio_artefacts/Release/tiskalon-studio.exe" "$dist/$name/"
for tool in tiskalon-render tiskalon-library-scan tiskalon-kit-import; do
    cp "$app/tools/$tool.exe" "$dist/$name/"
done
$host-strip "$dist/$name"/*.exe
# Windows editors expect CRLF line ends in text files.
sed 's/$/\r/' "$root/README.md" >"$dist/$name/README.txt"
sed 's/$/\r/' "$root/LICENSE" >"$dist/$name/LICENSE.txt"
sed 's/$/\r/' "$root/resources/package/copyright" >"$dist/$name/copyright.txt"
for f in "$prefix"/licences/*.txt; do
    sed 's/$/\r/' "$f" >"$dist/$name/licences/$(basename "$f")"
done
(cd "$dist" && zip -q -r -9 "$name.zip" "$name")
makensis -V2 -DVERSION="$version" -DSOURCE="$dist/$name" -DOUTFILE="$dist/$name-setup.exe" \
    "$root/resources/windows/installer.nsi" >"$dist/makensis.log"
log "download: $dist/$name.zip ($(du -k "$dist/$name.zip" | cut -f1) KiB), $dist/$name-setup.exe ($(du -k "$dist/$name-setup.exe" | cut -f1) KiB)"
