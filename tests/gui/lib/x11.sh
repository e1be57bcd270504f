# Helpers for the scripts that drive the real program's windows with xdotool. Source
# it after tests/e2e/lib/app_window.sh.

# The window's inside on the screen: "x y width height". xwininfo, because xdotool
# reports a position shifted by the title bar under some window managers.
window_area() {
    xwininfo -id "$1" 2>/dev/null | awk '
        /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
        /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF }
        END { if (w == "") exit 1; print x, y, w, h }'
}

# The windows of process $1 (ids as wmctrl lists them, one a line).
windows_of() {
    wmctrl -lp 2>/dev/null | awk -v p="$1" '$3 == p { print $1 }'
}

# The window of process $1 titled exactly $2 (UTF-8 titles read with xdotool).
window_of_titled() {
    local candidate
    for candidate in $(windows_of "$1"); do
        if [ "$(xdotool getwindowname "$((candidate))" 2>/dev/null)" = "$2" ]; then
            echo "$candidate"
            return 0
        fi
    done
    return 1
}

# Sanitizer settings as the test command uses them, unless the caller set its own:
# the first report ends the program, so a run fails on it.
sanitizer_environment() {
    local root
    root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:suppressions=$root/tests/sanitizers/asan.supp}"
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1:suppressions=$root/tests/sanitizers/ubsan.supp}"
    export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/sanitizers/lsan.supp}"
}

# How many sanitizer reports the program's output (file $1) holds.
sanitizer_reports() {
    grep -cE 'ERROR: (Address|Leak|Thread|Memory)Sanitizer|runtime error:|WARNING: ThreadSanitizer' "$1" || true
}

# The attributes of a "practice.xml", in their order, on one line.
normalised_practice() {
    tr -s ' \r\n' ' ' <"$1" | sed -e 's/.*<practice //' -e 's/ *\/>.*//'
}
