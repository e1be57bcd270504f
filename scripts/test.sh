#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite:
#  1. the release build (warnings are errors in our code) with unit and thread
#     tests, GUI tests in a real window under Xvfb, and end-to-end tests on a
#     JACK server with its dummy backend; the Debian package built from it and
#     checked (lintian, its files, the unpacked programs); then the soak, a long
#     offline render of dense random playing;
#  2. an AddressSanitizer + UndefinedBehaviorSanitizer build (clang) running the
#     unit and thread tests, the tests that destroy the play page while a control is
#     held or edited, random input on the real program's windows for a bounded time
#     (RANDOM_DRIVE_SECONDS), and every fuzz target for a bounded time;
#  3. a ThreadSanitizer build running the unit tests: nearly every one runs more
#     than one thread (the engine's read-ahead thread, kit loading workers, the
#     settings writer), the paced, real-time and scenario tests included;
#  4. the Windows build (MinGW cross compilers, static libraries built from
#     Debian's sources once per machine into ~/.cache/tiskalon-studio; all of it at
#     the lowest priority beside the stages before it): its unit
#     tests under Wine, and the program started under Wine on the X server (window, sound of
#     "Probar pieza" into a file, exit code); the zip and the installer.
# --quick runs stage 1 only.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
quick=0
[ "${1:-}" = "--quick" ] && quick=1
"$root/scripts/install-deps.sh" --test

jobs="${JOBS:-$(nproc)}"
stage() { echo; echo "=== $* ($(date -u +%H:%M:%S))"; }

stage "build: release"
build="$root/build/test"
# The Release configuration, the one users run (scripts/run.sh), so the tests and the
# package below cover the code as it ships.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTISKALON_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs"
# Every source of ours must carry the warning flags, or -Werror guards nothing.
python3 "$root/scripts/check-warning-flags.py" "$build" --werror
# The folders must stand in layers: no include up, no loop across folders.
python3 "$root/scripts/check-layers.py"

pids=()
cleanup() { for p in "${pids[@]}"; do kill -- "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

# The Windows build (its libraries, on a machine that has not built them yet, then the
# program, its tools and tests, the zip and the installer) is minutes of compiling that
# no stage before its check needs. It runs from here on at the lowest priority, beside
# the stages that mostly wait (the release tests play in real time through a JACK server
# and in windows, the random drive waits on the program): whatever a test needs, it gets
# first, and the build costs the run only what those stages leave of it. Its packages are
# installed now, so that nothing else meets apt's lock later.
# Its own session lets the cleanup end it whole; where the kernel schedules each session
# as a group (autogroup), the group's priority is lowered too: nice alone lowers it only
# within its session, and it took an equal share of the cores beside the test run.
if [ $quick -eq 0 ]; then
    "$root/scripts/install-deps.sh" --windows
    windows_log="$root/build/windows-build.log"
    setsid -w bash -c 'echo 19 >/proc/self/autogroup 2>/dev/null || true; exec nice -n 19 "$@"' lowest \
        "$root/scripts/windows.sh" --tests "$root/build/windows" >"$windows_log" 2>&1 &
    windows_build=$!
    pids+=("-$windows_build") # its whole process group
fi

# A private X server with a light window manager, and a JACK server whose
# dummy backend needs no sound card. Both end with this script.

# A display number nobody holds, so a run beside another X server (a second test run, a
# developer's own Xvfb) does not draw its windows on that one.
n=$((90 + RANDOM % 100))
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
display=":$n"
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >"$build/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >"$build/openbox.log" 2>&1 &
pids+=($!)

export JACK_NO_AUDIO_RESERVATION=1
export JACK_DEFAULT_SERVER="tiskalon-test-$$"
# A JACK server that was killed keeps its place in JACK's shared-memory registry, which
# holds only a few; once it is full no server starts ("Too many servers already active").
# With no server of ours running, what is left there is stale.
if ! pgrep -u "$(id -u)" -x 'jackd|jackdbus' >/dev/null; then
    uid="$(id -u)"
    find /dev/shm -maxdepth 1 -user "$uid" \( -name "jack-$uid-*" -o -name "jack_sem.${uid}_*" \
        -o -name "jack_db-$uid" -o -name jack-shm-registry \) -delete 2>/dev/null || true
fi
jackd --no-realtime -d dummy -r 48000 -p 256 >"$build/jackd.log" 2>&1 &
pids+=($!)
# The first client of a server that has just started can time out on a loaded machine
# (the first test's scan once found no server): go on once a client has connected.
if ! jack_wait -w -t 30 >/dev/null; then
    echo "the test JACK server did not start:" >&2
    cat "$build/jackd.log" >&2
    exit 1
fi

stage "tests: release"
(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 300 -E '^EngineSoak\.')

[ $quick -eq 1 ] && exit 0

# The Debian package from the same build, checked as a user's system would meet it.
stage "package"
deb="$("$root/scripts/package.sh" "$build" | tail -n 1)"
"$root/scripts/check-package.sh" "$deb"

# Dense random playing, rendered offline; TISKALON_SOAK_SECONDS=3600 for the full hour.
stage "soak: ${TISKALON_SOAK_SECONDS:=60} s simulated"
TISKALON_SOAK_SECONDS="$TISKALON_SOAK_SECONDS" "$build/tests/tiskalon_tests" --gtest_filter='EngineSoak.*'

# The sanitizer builds optimise less and keep only line tables: reports still name files
# and lines, and the instrumented framework compiles in a fraction of the time.
sanitizer_flags="-O1 -gline-tables-only -DNDEBUG"

stage "build: address + undefined sanitizers, fuzz targets"
asan="$root/build/asan"
CC=clang CXX=clang++ cmake -S "$root" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$sanitizer_flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$sanitizer_flags" \
    -DTISKALON_SANITIZE=address,undefined -DTISKALON_FUZZ=ON -DTISKALON_BUILD_BENCH=OFF -DTISKALON_WERROR=ON >/dev/null
cmake --build "$asan" -j "$jobs" --target tiskalon_tests fuzzers tiskalon_gui_tests TiskalonStudio
# clang warns about things gcc does not; its warnings are errors in our code too.
python3 "$root/scripts/check-warning-flags.py" "$asan" --werror

stage "tests: address + undefined sanitizers"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:suppressions=$root/tests/sanitizers/asan.supp"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/tests/sanitizers/ubsan.supp"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp"
(cd "$asan" && TISKALON_SOAK_SECONDS=20 ctest --output-on-failure -j "$jobs" --timeout 600 -L unit)
# The windows under the sanitizers: every slider of the tool windows, the tempo and loop
# window and the page held or being edited while the page is destroyed; then random
# input on the real program (longer by hand: tests/gui/random-drive.sh build/asan 1800).
(cd "$asan" && ctest --output-on-failure -j "$jobs" --timeout 600 -R 'CloseDuringDrag')
"$root/tests/gui/random-drive.sh" "$asan" "${RANDOM_DRIVE_SECONDS:-90}"

stage "fuzz"
"$root/scripts/fuzz.sh" "$asan"

stage "build: thread sanitizer"
tsan="$root/build/tsan"
CC=clang CXX=clang++ cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$sanitizer_flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$sanitizer_flags" \
    -DTISKALON_SANITIZE=thread -DTISKALON_BUILD_BENCH=OFF -DTISKALON_WERROR=ON >/dev/null
cmake --build "$tsan" -j "$jobs" --target tiskalon_tests

stage "tests: thread sanitizer"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitizers/tsan.supp"
# All of them rather than a list of the threaded ones, which a new test would miss; the
# single-threaded rest costs little (all of them took about 2 minutes on 2 jobs).
(cd "$tsan" && TISKALON_SOAK_SECONDS=20 ctest --output-on-failure -j "$jobs" --timeout 600 -L unit)

# The Windows build has run beside the stages above; what is left of it is waited for
# here (its own lines say what its parts took). The X server above is still running: the
# Windows program shows its window there.
stage "build: windows"
if ! wait "$windows_build"; then
    tail -n 60 "$windows_log" >&2
    echo "the Windows build failed" >&2
    exit 1
fi
grep '^windows.sh: ' "$windows_log"

stage "tests: windows under wine"
"$root/scripts/windows-check.sh" "$root/build/windows"

stage "done"
