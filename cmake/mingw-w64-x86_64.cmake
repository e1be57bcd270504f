# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 toolchain (the
# POSIX-threads flavour: std::thread and std::mutex need it).
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DTISKALON_WINDOWS_PREFIX=<deps> ...
#
# TISKALON_WINDOWS_PREFIX is where scripts/windows.sh installed the static
# libraries built for Windows; pkg-config looks there and in the toolchain's own
# folder (zlib), never in the build machine's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TISKALON_MINGW x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${TISKALON_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TISKALON_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TISKALON_MINGW}-windres)
set(CMAKE_AR ${TISKALON_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${TISKALON_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

# The prefix reaches try_compile projects too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TISKALON_WINDOWS_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${TISKALON_MINGW} ${TISKALON_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every library is linked statically, the compiler's runtime too, so the
# program runs without DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

if(TISKALON_WINDOWS_PREFIX)
    set(ENV{PKG_CONFIG_LIBDIR} "${TISKALON_WINDOWS_PREFIX}/lib/pkgconfig:/usr/${TISKALON_MINGW}/lib/pkgconfig")
    set(ENV{PKG_CONFIG_PATH} "")
    set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
    # Static libraries need their own dependencies named too (Libs.private).
    set(PKG_CONFIG_ARGN --static)
endif()
