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
source "$(dirname "$0")/lib/app_window.sh"
app="$(find_app_executable)"

require_tools wmctrl xdotool import xdpyinfo

pids=()
home="$(mktemp -d "${TMPDIR:-/tmp}/tiskalon-e2e-home.XXXXXX")"
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$home"
}
trap cleanup EXIT
ensure_display app_window

# A fresh HOME keeps the user's settings out of it; no audio server is needed.
HOME="$home" "$app" >"$build/app_window-app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)

window="$(wait_for_app_window "$app_pid")"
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
# close button would).
close_app_and_expect_success "$app_pid"
