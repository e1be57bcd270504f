# Helpers shared by the end-to-end scripts that drive the real application's
# window. Source it; it expects `build` (the build folder) and a `pids` array
# that the caller's cleanup kills.

# The built executable, whatever the configuration folder is called.
find_app_executable() {
    local candidates
    shopt -s nullglob
    candidates=("$build"/TiskalonStudio_artefacts/*/tiskalon-studio)
    shopt -u nullglob
    [ ${#candidates[@]} -gt 0 ] || { echo "no tiskalon-studio under $build/TiskalonStudio_artefacts" >&2; return 1; }
    echo "${candidates[0]}"
}

# Stops the script, naming the first of these commands that is not installed.
require_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh --test)" >&2; exit 1; }
    done
}

# Without a DISPLAY, a private Xvfb with openbox, so the script also runs alone.
ensure_display() {
    local name="$1"
    [ -n "${DISPLAY:-}" ] && return 0
    local display=":$((200 + RANDOM % 300))"
    Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >"$build/$name-xvfb.log" 2>&1 &
    pids+=($!)
    export DISPLAY="$display"
    for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start" >&2; return 1; }
    openbox >"$build/$name-openbox.log" 2>&1 &
    pids+=($!)
    sleep 1
}

# The JACK server the caller runs (the test command starts one), else one of our own named
# after the script $1; the machine allows only a few servers at a time.
ensure_jack() {
    local name="$1"
    export JACK_NO_AUDIO_RESERVATION=1
    if ! jack_lsp >/dev/null 2>&1; then
        export JACK_DEFAULT_SERVER="tiskalon-$name-$$"
        unset JACK_NO_START_SERVER
        jackd --no-realtime -d dummy -r 48000 -p 256 >"$build/$name-jackd.log" 2>&1 &
        pids+=($!)
        for _ in $(seq 100); do jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done
    fi
    jack_lsp >/dev/null 2>&1 || { echo "no JACK server could be reached or started" >&2; cat "$build/$name-jackd.log" >&2; exit 1; }
}

# The window of process $1 (_NET_WM_PID, as wmctrl -lp lists it) whose title is
# exactly "Tiskalon Studio". wmctrl reads only _NET_WM_NAME or a Latin-1
# WM_NAME and the framework sets WM_NAME as UTF8_STRING, so the title is read
# with xdotool. Another test may show a window of that title at the same time.
app_window_of() {
    local candidate
    for candidate in $(wmctrl -lp 2>/dev/null | awk -v p="$1" '$3 == p { print $1 }'); do
        if [ "$(xdotool getwindowname "$((candidate))" 2>/dev/null)" = "Tiskalon Studio" ]; then
            echo "$candidate"
            return 0
        fi
    done
    return 1
}

# Waits up to 30 s for the window of process $1 and prints its id. The
# framework recreates the window once while it is set up, later on a loaded
# machine, so only a window that stays the same for 2 s counts.
wait_for_app_window() {
    local pid="$1" window="" stable=0 now
    for _ in $(seq 300); do
        kill -0 "$pid" 2>/dev/null || { echo "the application exited before showing its window" >&2; return 1; }
        now="$(app_window_of "$pid" || true)"
        if [ -n "$now" ] && [ "$now" = "$window" ]; then
            stable=$((stable + 1))
            [ $stable -ge 20 ] && { echo "$window"; return 0; }
        else
            window="$now"
            stable=0
        fi
        sleep 0.1
    done
    echo "no window titled 'Tiskalon Studio' appeared" >&2
    wmctrl -lp >&2 || true
    return 1
}

# Asks the window manager to close the window of process $1 and waits up to
# 30 s for the process to end; the request is sent again to whatever window
# the process shows, in case the one first asked was replaced meanwhile.
close_app_and_wait() {
    local pid="$1" window
    for attempt in $(seq 10); do
        window="$(app_window_of "$pid" || true)"
        [ -n "$window" ] && wmctrl -i -c "$window"
        for _ in $(seq 30); do
            kill -0 "$pid" 2>/dev/null || return 0
            sleep 0.1
        done
    done
    echo "the application did not exit within 30 s of the close request" >&2
    return 1
}

# Closes the window of process $1 as the title bar's close button would (by id, so no
# other window is touched) and checks that the program then exits with 0.
close_app_and_expect_success() {
    local pid="$1" status
    close_app_and_wait "$pid" || return 1
    set +e
    wait "$pid"
    status=$?
    set -e
    echo "exit status $status"
    [ "$status" -eq 0 ]
}

# A click at window-relative x y, and a moment for the program to take it.
click() {
    xdotool mousemove --window "$1" "$2" "$3" click 1
    sleep 0.3
}

# On the play page at 1120 x 670 (the design size, 50 px of top bar), window $1: opens
# "Tempo y loop" (at the right of the player block's first row) and switches "Metronomo"
# on; `tempo` is then that window.
switch_metronome_on() {
    click "$1" 1041 558
    tempo=""
    for _ in $(seq 50); do
        tempo="$(xdotool search --name "^Tempo, loop y metronomo$" 2>/dev/null | head -n 1 || true)"
        [ -n "$tempo" ] && break
        sleep 0.1
    done
    [ -n "$tempo" ] || { echo "the tempo and loop window did not open" >&2; exit 1; }
    # The window is mapped, placed and sized by the window manager before it takes clicks: on
    # a loaded machine it was once still a small window in the corner a second after it
    # showed, and the click missed "Metronomo".
    local geometry width height
    for _ in $(seq 100); do
        geometry="$(xwininfo -id "$tempo" 2>/dev/null || true)"
        width="$(awk '/Width:/ { print $2 }' <<<"$geometry")"
        height="$(awk '/Height:/ { print $2 }' <<<"$geometry")"
        grep -q "IsViewable" <<<"$geometry" && [ "${width:-0}" -ge 300 ] && [ "${height:-0}" -ge 240 ] && break
        sleep 0.1
    done
    sleep 1
    click "$tempo" 30 216 # "Metronomo", row 7
}
