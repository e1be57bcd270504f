#!/usr/bin/env bash
# Checks the Windows build under Wine, as the test command's last stage:
#  1. the unit tests (tiskalon_tests.exe, in shards side by side), then the window
#     tests (tiskalon_gui_tests.exe: they look at their windows in snapshots,
#     which paint without waiting for the display's vertical blank);
#  2. the tools, with names that have accents on their command lines;
#  3. the program on the X server in DISPLAY: its window appears (screenshot),
#     "Probar pieza" sounds through Windows Audio into a file-backed device (a
#     private ~/.asoundrc for Wine's ALSA driver; its peak is measured), and it
#     exits with 0 when its window is closed;
#  4. the installer: installed silently, started from its Start-menu entry (its
#     window appears and closes), removed silently, the user's settings kept.
#
#   scripts/windows-check.sh [BUILD-DIR]    (default: build/windows, built by windows.sh --tests)
#
# Writes its logs, the screenshot and the sound to BUILD-DIR/check.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath "${1:-$root/build/windows}")"
app="$build/app"
out="$build/check"
jobs="${JOBS:-$(nproc)}"
[ -n "${DISPLAY:-}" ] || { echo "windows-check.sh: needs an X server in DISPLAY" >&2; exit 1; }
log() { echo "windows-check.sh: $*"; }

rm -rf "$out"
mkdir -p "$out/home"
# The peak reading below must tell a sound from near-silence, whatever sample format
# the device's file says it holds.
python3 "$root/scripts/windows-check.py" selftest "$out/selftest" || { log "the peak reading is wrong"; exit 1; }
# A Wine of its own: a private prefix, no dialogs offering Mono or Gecko, and a
# crash ends the process at once instead of waiting in the debugger.
export WINEPREFIX="$out/prefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"
# Wine's ALSA driver plays into the default ALSA device of HOME: a WAV file.
export HOME="$out/home"
cat >"$HOME/.asoundrc" <<EOF
pcm.!default {
    type file
    slave.pcm "null"
    file "$out/sound.wav"
    format "wav"
}
EOF
# Every wait on Wine is bounded: a Windows program that hangs (a test, the installer, the
# program not closing) ends the check with a message instead of holding the test command.
# limited SECONDS WHAT COMMAND...: the command's status; past the limit it is ended, and
# with it every program of the prefix.
limited() {
    local limit="$1" what="$2" code=0
    shift 2
    timeout -k 10 "$limit" "$@" || code=$?
    if [ $code -eq 124 ] || [ $code -eq 137 ]; then
        log "$what did not end within $limit s"
        wineserver -k 2>/dev/null || true
    fi
    return $code
}
# The prefix's programs (its services included) have ended.
settled() { limited 120 "the Wine server, after $1," wineserver -w || exit 1; }
# Nothing of the prefix outlives the check, whatever it ends on.
trap 'wineserver -k 2>/dev/null || true' EXIT
started=$SECONDS
limited 300 "wineboot" wineboot -i >"$out/wineboot.log" 2>&1
# The unit tests run without an audio device, as on Linux (where they find no
# JACK server): a running device would take the test hits they look at.
limited 120 "wine reg" wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /d "" /f >>"$out/wineboot.log" 2>&1
settled "wineboot"
log "Wine prefix ready in $((SECONDS - started)) s"

# The tests keep their files in folders of their own, as on Linux: the user's folders of
# the prefix (AppData, where the program keeps its settings, Documents, Music...) are as
# wineboot left them when the tests are done. Temp is the tests' to use.
users="$WINEPREFIX/drive_c/users"
users_listing() { (cd "$users" && find . -path './*/Temp' -prune -o -printf '%p %s %T@\n' | LC_ALL=C sort); }
users_listing >"$out/users-before.txt"
users_untouched() {
    users_listing >"$out/users-after.txt"
    if ! diff -u "$out/users-before.txt" "$out/users-after.txt" >"$out/users.diff"; then
        log "$1 changed the user's folders in the prefix:"
        grep '^[-+][^-+]' "$out/users.diff" | head -n 40
        exit 1
    fi
}

# --- 1. unit tests ----------------------------------------------------------
# Left out on Windows, and why:
skip=(
    # The files are checked by Debian's python3, a Linux program: started from a
    # Windows process it is handed Windows paths, and under Wine it never returns.
    SettingsFiles.WrittenFilesParseWithAnIndependentParser
    # Needs two sample files whose names differ only in case: one file on Windows.
    KitLoader.NameOrderIsCaseSensitiveCodePointOrder
    # Symbolic links: Windows makes them only with a privilege, Wine not at all.
    KitImport.PathsOutOfTheKitAreRefused
    KitPaths.SamePathMeansEqualPathsOrTheSameObject
    KitRootsFile.RoundTripAndReadingRules
    # They read what tiskalon-render.exe prints; under Wine the framework's
    # ChildProcess now and then returns nothing of a child that ends at once (seen
    # in 2 of 16 cases of one run, in another run's mixer case, in a third run's
    # mapping case, and in a fourth run's loop case).
    RenderToolSong.RejectsBadSongOptionsWithAClearMessage
    RenderToolSong.ALoopRendersForTheGivenSeconds
    RenderMixOptions.MixerFileAndPresetShapeTheRender
    RenderTool.MappingFileAndPedalFollowTheLiveInput
    # Starts this test program again as a recording child and reads its output:
    # under Wine none of the child's lines arrive.
    TakeCrash.KillNineKeepsEverythingUpToASecondBeforeTheKill
)
# Without Rubber Band (engine/fallback/) a stretched click may move by up to the
# fallback's search window (5 ms at 48 kHz); the test holds Rubber Band to 3 ms.
grep -q -- '-I.*engine/fallback' "$app/compile_commands.json" 2>/dev/null \
    && skip+=(BackingTrackPlayerKeepPitch.ClicksKeepTheSongsTimeOverAMinute)
filter="-$(IFS=:; echo "${skip[*]}")"
started=$SECONDS
shards=$jobs
pids=()
for ((i = 0; i < shards; i++)); do
    (cd "$app/tests" && limited 1800 "unit test shard $i" env GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i \
        wine ./tiskalon_tests.exe --gtest_filter="$filter" --gtest_brief=1 >"$out/tests-$i.log" 2>&1) &
    pids+=($!)
done
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done
passed=0 failed=0 skipped=0
for ((i = 0; i < shards; i++)); do
    # --gtest_brief prints one line per failed test and no list of them at the end.
    p="$(sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p' "$out/tests-$i.log")"
    k="$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) test.*/\1/p' "$out/tests-$i.log")"
    f="$(grep -c '^\[  FAILED  \] [A-Za-z_]' "$out/tests-$i.log" || true)"
    passed=$((passed + ${p:-0}))
    skipped=$((skipped + ${k:-0}))
    failed=$((failed + ${f:-0}))
    grep -q '^\[==========\] .* ran\.' "$out/tests-$i.log" \
        || { log "shard $i ended without a summary:"; tail -n 20 "$out/tests-$i.log"; status=1; }
done
total=$((passed + skipped + failed))
log "unit tests under Wine: $passed of $total passed, $skipped skipped by the tests themselves, $failed failed; ${#skip[@]} left out here; in $((SECONDS - started)) s"
if [ $status -ne 0 ] || [ $failed -ne 0 ]; then
    grep -h -A 15 '^\[  FAILED  \]\|Failure$' "$out"/tests-*.log | head -n 200
    exit 1
fi
users_untouched "the unit tests"

# --- 1b. window tests --------------------------------------------------------
# On the X server, one window at a time, without an audio device as the unit tests.
# The tests that need a JACK server, the ALSA device type or Debian's drum kits skip
# themselves here as on a Linux machine without them. Left out, and why:
gui_skip=(
    # Encodes its MP3 song with Debian's lame, a Linux program.
    LibraryPanelWindow.DroppedFolderIsListedChosenDrawnAndSeekedAndSurvivesARestart
)
started=$SECONDS
if ! (cd "$app/tests" && limited 1200 "the window tests" wine ./tiskalon_gui_tests.exe --gtest_filter="-$(IFS=:; echo "${gui_skip[*]}")" \
        --gtest_brief=1 >"$out/gui-tests.log" 2>&1); then
    grep -A 15 '^\[  FAILED  \]\|Failure$' "$out/gui-tests.log" | head -n 200
    log "window tests failed under Wine"
    exit 1
fi
passed="$(sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p' "$out/gui-tests.log")"
skipped="$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) test.*/\1/p' "$out/gui-tests.log")"
users_untouched "the window tests"
log "window tests under Wine: ${passed:-0} passed, ${skipped:-0} skipped by the tests themselves; ${#gui_skip[@]} left out here; in $((SECONDS - started)) s"

# --- 2. the tools, handed names with accents ------------------------------------
# Windows gives a program its arguments in the system code page; the tools read the
# wide command line instead and print UTF-8. Wine hands them this shell's UTF-8
# arguments as Windows would hand a user's.
started=$SECONDS
fixtures="$out/fixtures"
python3 "$root/scripts/windows-check.py" fixtures "$fixtures"
windows_path() { local p="${1//\//\\}"; echo "Z:$p"; }
tool_failed() { log "$1"; cat "$out/tool.log"; exit 1; }
(cd "$fixtures" && limited 120 "tiskalon-library-scan.exe" wine "$app/tools/tiskalon-library-scan.exe" "biblioteca ñ.xml" \
    "$(windows_path "$fixtures/Canción ñandú ¿sí.wav")") >"$out/tool.log" 2>&1 \
    || tool_failed "tiskalon-library-scan.exe failed"
grep -q '^1 songs in .*biblioteca ñ\.xml' "$out/tool.log" && grep -q '|  Canción ñandú ¿sí\.wav' "$out/tool.log" \
    || tool_failed "tiskalon-library-scan.exe did not find the song with accents"
(cd "$fixtures" && limited 120 "tiskalon-render.exe" wine "$app/tools/tiskalon-render.exe" --midi "ritmo ñ.mid" --out "tambor ñ.wav") >"$out/tool.log" 2>&1 \
    || tool_failed "tiskalon-render.exe failed"
[ -s "$fixtures/tambor ñ.wav" ] || tool_failed "tiskalon-render.exe wrote no 'tambor ñ.wav'"
(cd "$fixtures" && limited 120 "tiskalon-kit-import.exe" wine "$app/tools/tiskalon-kit-import.exe" "$(windows_path "$fixtures/Kit de Begoña/kit.sfz")" \
    "kits ó") >"$out/tool.log" 2>&1 || tool_failed "tiskalon-kit-import.exe failed"
[ -n "$(find "$fixtures/kits ó" -name '*.wav' -print -quit 2>/dev/null)" ] \
    || tool_failed "tiskalon-kit-import.exe wrote no kit into 'kits ó'"
log "the tools took and printed names with accents, in $((SECONDS - started)) s"

# --- 3. the program ---------------------------------------------------------
limited 120 "wine reg" wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /d alsa /f >>"$out/wineboot.log" 2>&1
settled "the tests"
started=$SECONDS
wine "$app/TiskalonStudio_artefacts/Release/tiskalon-studio.exe" >"$out/app.log" 2>&1 &
app_pid=$!
window=""
for _ in $(seq 600); do
    kill -0 "$app_pid" 2>/dev/null || { log "the program exited before showing its window"; cat "$out/app.log"; exit 1; }
    window="$(xdotool search --onlyvisible --name '^Tiskalon Studio$' 2>/dev/null | head -n 1 || true)"
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { log "no window titled 'Tiskalon Studio' appeared"; exit 1; }
log "window $window appeared after $((SECONDS - started)) s"
# Let the first paint and the audio device's start land.
sleep 4
import -window root "$out/window.png"

# "Probar pieza" is the light button at the foot of the inspector, the column on
# the right of the play page: found in the screenshot, clicked in its middle
# through the X server's test extension (Wine ignores clicks sent to a window).
eval "$(xdotool getwindowgeometry --shell "$window")"
read -r click_x click_y < <(python3 "$root/scripts/windows-check.py" button "$out/window.png" "$X" "$Y" "$WIDTH" "$HEIGHT")
log "window ${WIDTH}x${HEIGHT} at $X,$Y; clicking \"Probar pieza\" at $click_x,$click_y"
before="$(stat -c %s "$out/sound.wav" 2>/dev/null || echo 0)"
xdotool mousemove "$((X + click_x))" "$((Y + click_y))"
sleep 0.3
xdotool click 1
sleep 2
xdotool mousemove 5 5
sleep 0.5

# Closed through the window manager, as the title bar's close button would.
# exited PID WHAT: the process has ended within 30 s of the close request (it is ended otherwise).
exited() {
    local closed=$SECONDS
    while kill -0 "$1" 2>/dev/null; do
        if [ $((SECONDS - closed)) -ge 30 ]; then
            log "$2 did not exit within 30 s of the close request"
            kill "$1" 2>/dev/null || true
            return 1
        fi
        sleep 0.1
    done
    log "$2 exited $((SECONDS - closed)) s after the close request"
}
wmctrl -i -c "$window"
exited "$app_pid" "the program" || exit 1
set +e
wait "$app_pid"
code=$?
set -e
log "exit code $code"
[ "$code" -eq 0 ] || { cat "$out/app.log"; exit 1; }

[ -s "$out/sound.wav" ] || { log "the program opened no audio device: nothing was written to $out/sound.wav"; exit 1; }
peak="$(python3 "$root/scripts/windows-check.py" peak "$out/sound.wav" "$before")"
log "peak after the click $peak (the device wrote $(stat -c %s "$out/sound.wav") bytes)"
python3 -c "import sys; sys.exit(0 if float('$peak') > 0.01 else 1)" \
    || { log "\"Probar pieza\" made no sound"; exit 1; }

# --- 4. the installer -------------------------------------------------------
# As a user gets it: installed without a window, started from its Start-menu entry,
# its window checked, then removed; what stays is the user's settings only.
started=$SECONDS
setup="$(find "$build/dist" -maxdepth 1 -name '*-setup.exe' -print -quit)"
[ -n "$setup" ] || { log "no installer in $build/dist"; exit 1; }
programs="$WINEPREFIX/drive_c/Program Files/Tiskalon Studio"
shortcut='C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Tiskalon Studio.lnk'
settings_dir="$(find "$WINEPREFIX/drive_c/users" -maxdepth 4 -type d -path '*/AppData/Roaming' -print -quit)/Ombrelux"
limited 300 "the installer" wine "$setup" /S >"$out/install.log" 2>&1 || { log "the installer failed"; cat "$out/install.log"; exit 1; }
settled "the installer"
for f in tiskalon-studio.exe tiskalon-render.exe tiskalon-library-scan.exe tiskalon-kit-import.exe Desinstalar.exe; do
    [ -f "$programs/$f" ] || { log "the installer put no $f in $programs"; exit 1; }
done
[ -f "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tiskalon Studio.lnk" ] \
    || { log "the installer made no Start-menu entry"; exit 1; }
limited 120 "wine reg" wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tiskalon Studio' /v DisplayVersion \
    >>"$out/install.log" 2>&1 || { log "the installer left no entry in Apps & features"; exit 1; }
log "installed silently into $programs in $((SECONDS - started)) s"

started=$SECONDS
# "start" opens the shortcut as the Start menu does; it returns once the program runs.
limited 120 "wine start" wine start "$shortcut" >"$out/installed-app.log" 2>&1 || { log "the Start-menu entry did not start"; exit 1; }
window=""
for _ in $(seq 600); do
    window="$(xdotool search --onlyvisible --name '^Tiskalon Studio$' 2>/dev/null | head -n 1 || true)"
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { log "the Start-menu entry opened no window"; cat "$out/installed-app.log"; exit 1; }
sleep 2
import -window root "$out/installed-window.png"
log "the Start-menu entry opened window $window after $((SECONDS - started)) s"
# Its process, started by the Start menu's "start", not by this script.
installed_pid="$(pgrep -u "$(id -u)" -f -n 'Program Files.Tiskalon Studio.tiskalon-studio\.exe' || true)"
[ -n "$installed_pid" ] || { log "no process of the installed program"; exit 1; }
wmctrl -i -c "$window"
exited "$installed_pid" "the installed program" || exit 1
settled "the installed program"

started=$SECONDS
# The uninstaller runs a copy of itself from the temporary folder and returns at once;
# the Wine server's end is the copy's.
limited 300 "the uninstaller" wine "$programs/Desinstalar.exe" /S >"$out/uninstall.log" 2>&1 || { log "the uninstaller failed"; exit 1; }
settled "the uninstaller"
[ ! -e "$programs" ] || { log "the uninstaller left:"; find "$programs"; exit 1; }
[ ! -e "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tiskalon Studio.lnk" ] \
    || { log "the uninstaller left the Start-menu entry"; exit 1; }
if limited 120 "wine reg" wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tiskalon Studio' >>"$out/uninstall.log" 2>&1; then
    log "the uninstaller left the entry in Apps & features"
    exit 1
fi
[ -f "$settings_dir/audio-v4.xml" ] || { log "the settings in $settings_dir did not stay"; exit 1; }
log "uninstalled silently in $((SECONDS - started)) s: program, Start-menu entry and Apps & features entry gone, settings kept"
