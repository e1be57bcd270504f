#!/usr/bin/env bash
# Drives the real program with random input for a bounded time: clicks, double and
# right clicks, drags (some of them still held while the main window is closed),
# wheel turns, keys and typed text, resizes of the main window and closes of any of
# its windows, on every window the program shows. When the main window has been
# closed the program must exit with 0; it is then started again on the same data
# folder until the time is up. Any sanitizer report, a crash or a non-zero exit fails
# the run; a program that does not exit within 60 s of a close is counted, named and
# ended. Meant for the address + undefined
# sanitizer build (the first report ends the program there), but runs on any build.
#
#   tests/gui/random-drive.sh <build-dir> [seconds=60] [seed]
#
# Uses the DISPLAY it is given, else starts its own Xvfb and openbox. The program's
# output goes to <build-dir>/random-drive-<start>.log. Timing makes runs differ even
# with one seed; the seed only varies the mix.
set -euo pipefail

build="$(cd "${1:?usage: random-drive.sh <build-dir> [seconds] [seed]}" && pwd)"
seconds="${2:-60}"
seed="${3:-$$}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../e2e/lib/app_window.sh"
source "$here/lib/x11.sh"
app="$(find_app_executable)"

require_tools wmctrl xdotool xwininfo xdpyinfo

pids=()
home="$(mktemp -d "${TMPDIR:-/tmp}/tiskalon-drive-home.XXXXXX")"
cleanup() {
    xdotool mouseup 1 2>/dev/null || true
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$home"
}
trap cleanup EXIT
ensure_display random_drive
sanitizer_environment

# "Carpeta kits" shows a folder in the desktop's file browser: not here.
mkdir -p "$home/bin"
printf '#!/bin/sh\nexit 0\n' >"$home/bin/xdg-open"
chmod +x "$home/bin/xdg-open"
export PATH="$home/bin:$PATH"

RANDOM="$seed"
keys=(Tab shift+Tab Return Escape space BackSpace Delete Left Right Up Down Home End Page_Up Page_Down
      a m z 0 1 5 9 minus period ctrl+a ctrl+c ctrl+v ctrl+z)
words=("120" "0.5" "-3" "150" "Rock" "ñandú" "1e9" "abc" "" "99999")

end=$((SECONDS + seconds))
actions=0
starts=0
hangs=0
app_pid=""
main=""
log=""

fail() {
    echo "random drive FAILED after $actions actions, start $starts (seed $seed): $*" >&2
    [ -n "$log" ] && tail -n 60 "$log" >&2
    exit 1
}

start_app() {
    starts=$((starts + 1))
    log="$build/random-drive-$starts.log"
    (cd "$home" && HOME="$home" exec "$app") >"$log" 2>&1 &
    app_pid=$!
    pids+=($app_pid)
    main="$(wait_for_app_window "$app_pid")" || fail "the window did not appear"
}

# Waits for the program to end after its main window was closed; checks how it ended.
expect_exit() {
    local status
    for _ in $(seq 600); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$app_pid" 2>/dev/null; then
        # Not a sanitizer finding, but worth a look: counted, named and ended.
        [ "$(sanitizer_reports "$log")" -eq 0 ] || fail "sanitizer report"
        hangs=$((hangs + 1))
        echo "the program did not exit within 60 s of the close (start $starts, $log); ended" >&2
        kill -9 "$app_pid" 2>/dev/null || true
        wait "$app_pid" 2>/dev/null || true
        app_pid=""
        return 0
    fi
    set +e
    wait "$app_pid"
    status=$?
    set -e
    xdotool mouseup 1 2>/dev/null || true
    [ "$(sanitizer_reports "$log")" -eq 0 ] || fail "sanitizer report"
    [ "$status" -eq 0 ] || fail "exit status $status"
    app_pid=""
}

close_main() {
    local w
    for _ in $(seq 10); do
        w="$(app_window_of "$app_pid" || true)"
        [ -n "$w" ] && wmctrl -i -c "$w" 2>/dev/null
        for _ in $(seq 20); do kill -0 "$app_pid" 2>/dev/null || return 0; sleep 0.1; done
    done
}

# A random point inside one of the program's windows, into px and py; counts the
# actions per window title.
declare -A per_window=()
random_point() {
    local ws w x y width height title
    mapfile -t ws < <(windows_of "$app_pid")
    [ ${#ws[@]} -gt 0 ] || return 1
    w="${ws[RANDOM % ${#ws[@]}]}"
    read -r x y width height < <(window_area "$w") || return 1
    [ "$width" -gt 2 ] && [ "$height" -gt 2 ] || return 1
    px=$((x + 1 + RANDOM % (width - 2)))
    py=$((y + 1 + RANDOM % (height - 2)))
    title="$(xdotool getwindowname "$((w))" 2>/dev/null || echo '?')"
    per_window["$title"]=$((${per_window["$title"]:-0} + 1))
}

# Where the buttons that open windows and switch pages sit in the main window at
# 1360 x 780: "from dx dy", measured from the window's top-left (tl), top-right (tr)
# or bottom-right (br) corner. Random clicks alone seldom hit them. If the layout
# moves, these clicks land on other controls: the drive only reaches less.
openers=("tr -383 67" "tr -302 67" "tr -216 67" "tr -138 67" "tr -55 67" # view, mixer, effects, presets, cymbals
         "tr -72 25" "br 80 88" "br 193 88"                             # audio, tempo and loop, songs
         "tl 632 25" "tl 727 25")                                        # the "Tocar" and "Practicar" tabs

open_something() {
    local from dx dy left top width height
    x windowsize "$((main))" 1360 780
    sleep 0.3
    read -r left top width height < <(window_area "$main") || return 0
    read -r from dx dy <<<"${openers[RANDOM % ${#openers[@]}]}"
    case "$from" in
        tl) x mousemove $((left + dx)) $((top + dy)) click 1 ;;
        tr) x mousemove $((left + width + dx)) $((top + dy)) click 1 ;;
        br) x mousemove $((left + width - dx)) $((top + height - dy)) click 1 ;;
    esac
}

pause() { sleep "0.0$((RANDOM % 10))"; }

# xdotool on a window that has just gone away fails; that is no fault of the program.
x() { xdotool "$@" 2>/dev/null || true; }

act() {
    local roll=$((RANDOM % 1000)) x y ws w
    random_point || return 0
    x=$px
    y=$py
    if [ $roll -lt 80 ]; then
        open_something
    elif [ $roll -lt 300 ]; then
        x mousemove "$x" "$y" click 1
    elif [ $roll -lt 340 ]; then
        x mousemove "$x" "$y" click --repeat 2 --delay 60 1
    elif [ $roll -lt 370 ]; then
        x mousemove "$x" "$y" click 3
    elif [ $roll -lt 500 ]; then
        x mousemove "$x" "$y" mousedown 1
        for _ in 1 2 3; do
            pause
            x mousemove "$((x + RANDOM % 161 - 80))" "$((y + RANDOM % 121 - 60))"
        done
        x mouseup 1
    elif [ $roll -lt 600 ]; then
        x mousemove "$x" "$y" click --repeat $((1 + RANDOM % 4)) $((4 + RANDOM % 2))
    elif [ $roll -lt 760 ]; then
        x key --clearmodifiers "${keys[RANDOM % ${#keys[@]}]}"
    elif [ $roll -lt 810 ]; then
        x type --delay 20 -- "${words[RANDOM % ${#words[@]}]}"
    elif [ $roll -lt 870 ]; then
        x windowsize "$((main))" $((500 + RANDOM % 1100)) $((350 + RANDOM % 650))
    elif [ $roll -lt 970 ]; then
        # Close one of the other windows (the tool windows, the file dialogs).
        mapfile -t ws < <(windows_of "$app_pid")
        if [ ${#ws[@]} -gt 0 ]; then
            w="${ws[RANDOM % ${#ws[@]}]}"
            [ "$w" != "$(app_window_of "$app_pid" || true)" ] && wmctrl -i -c "$w" 2>/dev/null || true
        fi
    elif [ $roll -lt 990 ]; then
        # Hold the button down somewhere, then close the program.
        x mousemove "$x" "$y" mousedown 1
        pause
        x mousemove "$((x + RANDOM % 41 - 20))" "$y"
        close_main
        expect_exit
    else
        close_main
        expect_exit
    fi
    actions=$((actions + 1))
}

while [ $SECONDS -lt $end ]; do
    [ -z "$app_pid" ] && start_app
    act
    pause
    if [ -n "$app_pid" ] && ! kill -0 "$app_pid" 2>/dev/null; then
        expect_exit # it ended by itself (a crash, a report, or a close through the keyboard)
    fi
done

if [ -n "$app_pid" ]; then
    close_main
    expect_exit
fi
echo "random drive: ${seconds} s, $actions actions, $starts starts, 0 sanitizer reports, $hangs closes that did not end within 60 s (seed $seed)"
for title in "${!per_window[@]}"; do echo "  ${per_window[$title]} actions in \"$title\""; done | sort -rn
