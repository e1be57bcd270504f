#!/usr/bin/env bash
# Starts the real application in an X session, checks that its main window
# appears with the title "Tiskalon Studio", takes screenshots of the play tab,
# of the practice tab (after clicking "Practicar") and of the window shrunk
# below its design size, then closes the window through the window manager
# and checks that the process exits with 0.
#
#   tests/e2e/app_window.sh <build-dir>
#
# Uses the DISPLAY it is given; without one it starts its own Xvfb and openbox.
set -euo pipefail

build="$(cd "${1:?usage: app_window.sh <build-dir>}" && pwd)"
shopt -s nullglob
candidates=("$build"/TiskalonStudio_artefacts/*/tiskalon-studio)
shopt -u nullglob
[ ${#candidates[@]} -gt 0 ] || { echo "no tiskalon-studio under $build/TiskalonStudio_artefacts" >&2; exit 1; }
app="${candidates[0]}"

for tool in wmctrl xdotool import xdpyinfo; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh --test)" >&2; exit 1; }
done

pids=()
home="$(mktemp -d "${TMPDIR:-/tmp}/tiskalon-e2e-home.XXXXXX")"
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$home"
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
    display=":$((200 + RANDOM % 200))"
    Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >"$build/app_window-xvfb.log" 2>&1 &
    pids+=($!)
    export DISPLAY="$display"
    for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start" >&2; exit 1; }
    openbox >"$build/app_window-openbox.log" 2>&1 &
    pids+=($!)
    sleep 1
fi

# A fresh HOME keeps the user's settings out of it; no audio server is needed.
HOME="$home" "$app" >"$build/app_window-app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)

# The window is the one of our process (_NET_WM_PID in wmctrl -lp) whose title
# is exactly "Tiskalon Studio"; another test may have a window of that title
# open at the same time. wmctrl reads only _NET_WM_NAME or a Latin-1 WM_NAME,
# and the framework sets WM_NAME as UTF8_STRING, so wmctrl lists this title as
# "N/A"; xdotool reads it.
title="Tiskalon Studio"
window=""
for _ in $(seq 150); do
    for candidate in $(wmctrl -lp | awk -v p="$app_pid" '$3 == p { print $1 }'); do
        if [ "$(xdotool getwindowname "$((candidate))" 2>/dev/null)" = "$title" ]; then
            window="$candidate"
            break
        fi
    done
    # The window is recreated once while it is set up; take one that stays.
    if [ -n "$window" ]; then
        sleep 0.5
        [ "$(xdotool getwindowname "$((window))" 2>/dev/null)" = "$title" ] && break
        window=""
    fi
    kill -0 "$app_pid" 2>/dev/null || { echo "the application exited before showing its window" >&2; exit 1; }
    sleep 0.1
done
[ -n "$window" ] || { echo "no window titled '$title' appeared" >&2; wmctrl -lp >&2; exit 1; }
echo "window $window titled \"$(xdotool getwindowname "$((window))")\""

# Let the first paint land, then photograph the play tab.
sleep 1.5
import -window root "$build/app_window-play.png"

# Click "Practicar": the tab sits right of centre in the top bar. Its place in
# window coordinates follows the top-bar layout at the window's current scale.
eval "$(xdotool getwindowgeometry --shell "$((window))")"
scale="$(awk -v w="$WIDTH" -v h="$HEIGHT" 'BEGIN { s = w / 1120; if (h / 670 < s) s = h / 670; if (s > 1) s = 1; print s }')"
read -r click_x click_y < <(awk -v w="$WIDTH" -v s="$scale" 'BEGIN {
    lw = int (w / s + 0.5); inner = lw - 24; if (inner < 0) inner = 0
    brand = inner < 226 ? inner : 226
    b = int (lw / 3); if (b < 300) b = 300; if (b > 390) b = 390; if (inner - brand < b) b = inner - brand
    x0 = 12 + inner - b; c = int ((lw - 196) / 2); m = 12 + brand + 3
    if (c < m) tx = m; else { k = x0 - 203; if (k < m) k = m; tx = c < k ? c : k }
    printf "%d %d\n", (tx + 99 + 46) * s, (11 + 14) * s }')
echo "window ${WIDTH}x${HEIGHT} at scale $scale; clicking Practicar at $click_x,$click_y"
xdotool mousemove --window "$((window))" "$click_x" "$click_y" click 1
sleep 1
xdotool mousemove 5 5
sleep 0.5
import -window root "$build/app_window-practice.png"

# Shrink the window below the design size: the content scales down uniformly.
xdotool windowsize "$((window))" 880 540
sleep 1
import -window root "$build/app_window-scaled.png"

# Close through the window manager (_NET_CLOSE_WINDOW, as the title bar's
# close button would), addressed by id so that no other window is touched.
wmctrl -i -c "$window"
for _ in $(seq 100); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$app_pid" 2>/dev/null; then
    echo "the application did not exit within 10 s of the close request" >&2
    exit 1
fi
set +e
wait "$app_pid"
status=$?
set -e
echo "exit status $status"
[ "$status" -eq 0 ]
