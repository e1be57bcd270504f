#!/usr/bin/env bash
# Closes the real program through the window manager while the speed slider of
# "Tempo, loop y metronomo" is held under the mouse, and checks that it exits with
# 0, that no sanitizer reported anything, and that "practice.xml" still holds the
# values it had before the drag (the speed applies only when the slider is let go).
#
#   tests/gui/close-while-holding.sh <build-dir> [runs]
#
# Works on any build folder (Release, or the address + undefined sanitizer build);
# uses the DISPLAY it is given, else starts its own Xvfb and openbox. The window is
# set to 1360 x 780 and "Tempo y loop" is found from the window's bottom-right
# corner, where the transport row ends.
set -euo pipefail

build="$(cd "${1:?usage: close-while-holding.sh <build-dir> [runs]}" && pwd)"
runs="${2:-1}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../e2e/lib/app_window.sh"
source "$here/lib/x11.sh"
app="$(find_app_executable)"

pids=()
homes=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    xdotool mouseup 1 2>/dev/null || true
    for h in "${homes[@]}"; do rm -rf "$h"; done
}
trap cleanup EXIT
ensure_display close_while_holding
sanitizer_environment

stored='<practice speed="80.0" bpm="133.0" volume="0.4" count="5" signature="3" metroFollow="1" accent="0" keepPitch="0"/>'

for run in $(seq "$runs"); do
    home="$(mktemp -d "${TMPDIR:-/tmp}/tiskalon-hold-home.XXXXXX")"
    homes+=("$home")
    mkdir -p "$home/.config/Ombrelux"
    printf '<?xml version="1.0" encoding="UTF-8"?>\n\n%s\n' "$stored" >"$home/.config/Ombrelux/practice.xml"
    before="$(normalised_practice "$home/.config/Ombrelux/practice.xml")"

    log="$build/close_while_holding-$run.log"
    HOME="$home" "$app" >"$log" 2>&1 &
    app_pid=$!
    pids+=($app_pid)

    main="$(wait_for_app_window "$app_pid")"
    xdotool windowsize "$((main))" 1360 780
    sleep 1
    read -r mx my mw mh < <(window_area "$main")
    xdotool mousemove $((mx + mw - 80)) $((my + mh - 88)) click 1

    practice=""
    for _ in $(seq 100); do
        practice="$(window_of_titled "$app_pid" "Tempo, loop y metronomo" || true)"
        [ -n "$practice" ] && break
        sleep 0.1
    done
    [ -n "$practice" ] || { echo "\"Tempo y loop\" did not open its window" >&2; exit 1; }
    sleep 0.5

    # The speed row: 10 px in, 28 high, its text box the first 170 px; press on the
    # track, drag towards 150 % and keep the button down.
    read -r px py _ _ < <(window_area "$practice")
    xdotool mousemove $((px + 270)) $((py + 24)) mousedown 1
    sleep 0.3
    xdotool mousemove $((px + 300)) $((py + 24))
    sleep 0.3
    xdotool mousemove $((px + 330)) $((py + 24))
    sleep 0.5
    import -window root "$build/close_while_holding-held.png" 2>/dev/null || true

    wmctrl -i -c "$main"
    set +e
    for _ in $(seq 300); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
    wait "$app_pid"
    status=$?
    set -e
    xdotool mouseup 1

    after="$(normalised_practice "$home/.config/Ombrelux/practice.xml")"
    reports="$(sanitizer_reports "$log")"
    echo "run $run: exit status $status, sanitizer reports $reports, practice.xml: $after"
    [ "$status" -eq 0 ] || { cat "$log" >&2; exit 1; }
    [ "$reports" -eq 0 ] || { cat "$log" >&2; exit 1; }
    [ "$after" = "$before" ] || { echo "practice.xml changed: was $before" >&2; exit 1; }
done
