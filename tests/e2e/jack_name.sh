#!/usr/bin/env bash
# Starts the real application on a JACK server of its own (dummy backend) and
# checks how it presents itself to the desktop: its ports are listed in the
# JACK graph under "Tiskalon Studio" and connected to the system playback
# ports; a second instance gets JACK's unique variant of the name and keeps
# running; the window's WM_CLASS is the desktop entry's StartupWMClass, so a
# dock ties the running window to its launcher; the entry passes
# desktop-file-validate.
#
#   tests/e2e/jack_name.sh <build-dir>
set -euo pipefail

build="$(cd "${1:?usage: jack_name.sh <build-dir>}" && pwd)"
source "$(dirname "$0")/lib/app_window.sh"
app="$(find_app_executable)"
entry="$(dirname "$0")/../../resources/tiskalon-studio.desktop"

require_tools jackd jack_lsp xprop desktop-file-validate wmctrl xdotool

pids=()
home="$(mktemp -d "${TMPDIR:-/tmp}/tiskalon-e2e-home.XXXXXX")"
second_home="$(mktemp -d "${TMPDIR:-/tmp}/tiskalon-e2e-home.XXXXXX")"
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$home" "$second_home"
}
trap cleanup EXIT
ensure_display jack_name

desktop-file-validate "$entry"
wm_class="$(sed -n 's/^StartupWMClass=//p' "$entry")"
[ -n "$wm_class" ] || { echo "the desktop entry has no StartupWMClass" >&2; exit 1; }

# A server of this test's own, so no other test's clients are in its graph.
export JACK_NO_AUDIO_RESERVATION=1
export JACK_DEFAULT_SERVER="tiskalon-jack-name-$$"
unset JACK_NO_START_SERVER
jackd --no-realtime -d dummy -r 48000 -p 256 >"$build/jack_name-jackd.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done

HOME="$home" "$app" >"$build/jack_name-app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)
window="$(wait_for_app_window "$app_pid")"

# Ports appear once the device has started; give a loaded machine some time.
for _ in $(seq 100); do jack_lsp | grep -qx "Tiskalon Studio:out_2" && break; sleep 0.1; done
jack_lsp -c >"$build/jack_name-ports.txt"
cat "$build/jack_name-ports.txt"
grep -qx "Tiskalon Studio:out_1" "$build/jack_name-ports.txt"
grep -qx "Tiskalon Studio:out_2" "$build/jack_name-ports.txt"
# jack_lsp -c lists each port's connections indented under it.
for n in 1 2; do
    awk -v port="Tiskalon Studio:out_$n" -v peer="system:playback_$n" '
        $0 == port { inside = 1; next } /^[^ \t]/ { inside = 0 }
        inside && $1 == peer { found = 1 } END { exit found ? 0 : 1 }' "$build/jack_name-ports.txt" \
        || { echo "out_$n is not connected to system:playback_$n" >&2; exit 1; }
done

# WM_CLASS = "instance", "class": both must be the entry's StartupWMClass.
class_line="$(xprop -id "$((window))" WM_CLASS)"
echo "$class_line"
[ "$class_line" = "WM_CLASS(STRING) = \"$wm_class\", \"$wm_class\"" ]

# A second instance: JACK gives it a unique variant of the name; both keep running.
HOME="$second_home" "$app" >"$build/jack_name-second.log" 2>&1 &
second_pid=$!
pids+=($second_pid)
wait_for_app_window "$second_pid" >/dev/null
for _ in $(seq 100); do jack_lsp | grep -q "^Tiskalon Studio-.*:out_1$" && break; sleep 0.1; done
jack_lsp | grep "^Tiskalon Studio-.*:out_1$"
kill -0 "$app_pid" && kill -0 "$second_pid"

close_app_and_wait "$second_pid"
close_app_and_expect_success "$app_pid"
