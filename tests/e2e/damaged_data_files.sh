#!/usr/bin/env bash
# Starts the real application with damaged data folders, each time with a fresh HOME,
# and closes it through the window manager:
#  1. each of the six XML files of the data folder nested 60,000 levels deep (which
#     crashed the program at every start): the window comes, the file is moved aside
#     as ".bak" with a notice, and the program exits with 0;
#  2. every file the program reads at start a FIFO (practice-history.json as one froze
#     the window): the window comes and the program exits at once when closed; the
#     figures (launch to window, close to exit) are printed;
#  3. a scratch folder that a killed kit import left in the kits folder is gone after
#     a start;
#  4. tiskalon-kit-import on an .h2drumkit whose drumkit.xml nests 60,000 levels: it
#     refuses it with a message (exit 1, no crash) and leaves nothing in the kits folder.
#
#   tests/e2e/damaged_data_files.sh <build-dir>
#
# Uses the DISPLAY it is given; without one it starts its own Xvfb and openbox.
set -euo pipefail

build="$(cd "${1:?usage: damaged_data_files.sh <build-dir>}" && pwd)"
source "$(dirname "$0")/lib/app_window.sh"
app="$(find_app_executable)"
import_tool="$build/tools/tiskalon-kit-import"

require_tools wmctrl xdotool xdpyinfo python3

pids=()
home="$(mktemp -d "${TMPDIR:-/tmp}/tiskalon-e2e-damaged.XXXXXX")"
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$home"
}
trap cleanup EXIT
ensure_display damaged_data_files

data="$home/.config/Ombrelux"
log="$build/damaged_data_files-app.log"
: >"$log"
fail() { echo "damaged_data_files: $*" >&2; exit 1; }

nested() { # file root-tag
    python3 - "$1" "$2" <<'PY'
import sys
open(sys.argv[1], "w").write('<?xml version="1.0" encoding="UTF-8"?>\n<%s>' % sys.argv[2] + "<a>" * 60000 + "</a>" * 60000 + "</%s>\n" % sys.argv[2])
PY
}

now() { date +%s.%N; }
seconds() { python3 -c "import sys; print('%.2f' % (float(sys.argv[2]) - float(sys.argv[1])))" "$1" "$2"; }

# Runs the application until its window has settled, calls the check given as
# arguments while it runs, then closes it by window id and waits for exit 0.
run_app() {
    HOME="$home" "$app" >>"$log" 2>&1 &
    local app_pid=$!
    pids+=($app_pid)
    wait_for_app_window "$app_pid" >/dev/null || fail "no window (see $log)"
    sleep 1
    "$@"
    close_app_and_wait "$app_pid" || fail "did not exit"
    set +e
    wait "$app_pid"
    local status=$?
    set -e
    [ "$status" -eq 0 ] || fail "exit status $status (see $log)"
}

# 1. Each XML file nested 60,000 deep, alone in the data folder.
moved_aside() {
    [ -f "$data/$name.bak" ] || fail "$name: no $name.bak"
    [ "$(head -c 200 "$data/$name.bak" | grep -o '<a>' | head -1)" = "<a>" ] || fail "$name.bak is not the damaged file"
    if [ -e "$data/$name" ] && [ "$(stat -c %s "$data/$name")" -gt 100000 ]; then
        fail "$name still in place"
    fi
    grep -q "^$name estaba dañado: guardado como $name.bak" "$log" || fail "$name: no notice in $log"
}
for pair in audio-v4.xml:DEVICESETUP mixer-v5.xml:Mixer practice.xml:practice music-library.xml:library \
            kit-roots-v83.xml:KitRoots hydrogen-kits-v1.xml:HydrogenKits; do
    name="${pair%%:*}"
    rm -rf "$data"
    mkdir -p "$data"
    nested "$data/$name" "${pair#*:}"
    run_app moved_aside
    # What the program wrote at exit in its place reads as XML.
    if [ -e "$data/$name" ]; then
        python3 -c "import sys, xml.etree.ElementTree as ET; ET.parse(sys.argv[1])" "$data/$name" \
            || fail "$name written at exit does not parse"
    fi
done
echo "damaged_data_files: each of the six XML files nested 60,000 deep: moved aside with a notice, defaults used, exit 0"

# 2. Every file read at start a FIFO. Timed from outside: launch to window, and launch to
# exit with the close asked as soon as the window is there; the same with a fresh data
# folder for comparison.
timed_run() { # label
    local started shown ended app_pid status
    started="$(now)"
    HOME="$home" "$app" >>"$log" 2>&1 &
    app_pid=$!
    pids+=($app_pid)
    for _ in $(seq 600); do
        app_window_of "$app_pid" >/dev/null && break
        kill -0 "$app_pid" 2>/dev/null || fail "$1: exited before its window"
        sleep 0.05
    done
    shown="$(now)"
    app_window_of "$app_pid" >/dev/null || fail "$1: no window"
    # The close is asked again every 0.3 s: the framework replaces its first window once,
    # and a request sent to that one is lost.
    local window
    for tick in $(seq 300); do
        kill -0 "$app_pid" 2>/dev/null || break
        if [ $((tick % 3)) -eq 1 ]; then
            window="$(app_window_of "$app_pid" || true)"
            [ -n "$window" ] && wmctrl -i -c "$window"
        fi
        sleep 0.1
    done
    kill -0 "$app_pid" 2>/dev/null && fail "$1: did not exit within 30 s of the close request"
    ended="$(now)"
    set +e
    wait "$app_pid"
    status=$?
    set -e
    [ "$status" -eq 0 ] || fail "$1: exit status $status (see $log)"
    echo "damaged_data_files: $1: window after $(seconds "$started" "$shown") s, exit after $(seconds "$started" "$ended") s"
}
rm -rf "$data"
timed_run "fresh data folder"
rm -rf "$data"
mkdir -p "$data/presets" "$data/kits"
fifos=(practice-history.json audio-v4.xml mixer-v5.xml practice.xml music-library.xml kit-roots-v83.xml
       hydrogen-kits-v1.xml mapping-v2.json kit-v41.txt visual-v81.txt presets/mio.json)
for f in "${fifos[@]}"; do mkfifo "$data/$f"; done
timed_run "every file read at start a FIFO"
[ -p "$data/practice-history.json.bak" ] || fail "the history FIFO was not moved aside"

# 3. A scratch folder left by a killed import.
rm -rf "$data"
mkdir -p "$data/kits/.importando-0a1b/archivo/Kit" "$data/kits/Mio/01"
touch "$data/kits/.importando-0a1b/.en-uso" "$data/kits/.importando-0a1b/archivo/Kit/drumkit.xml"
run_app true
[ ! -e "$data/kits/.importando-0a1b" ] || fail "the scratch folder of a killed import is still there"
[ -d "$data/kits/Mio" ] || fail "a kit folder went with it"
echo "damaged_data_files: the scratch folder of a killed import is removed at start"

# 4. The nested .h2drumkit through the import tool.
if [ -x "$import_tool" ]; then
    rm -rf "$data"
    archive="$home/Hondo.h2drumkit"
    python3 - "$archive" <<'PY'
import io, sys, tarfile
data = ('<?xml version="1.0"?><drumkit_info><name>Hondo</name>' + '<instrumentList>' * 60000).encode()
with tarfile.open(sys.argv[1], "w:gz") as t:
    info = tarfile.TarInfo("Hondo/drumkit.xml"); info.size = len(data)
    t.addfile(info, io.BytesIO(data))
PY
    set +e
    output="$(HOME="$home" "$import_tool" "$archive" 2>&1)"
    status=$?
    set -e
    [ "$status" -eq 1 ] || fail "tiskalon-kit-import exit status $status: $output"
    grep -q "drumkit.xml no es un XML válido" <<<"$output" || fail "no message: $output"
    if [ -d "$data/kits" ] && [ -n "$(ls -A "$data/kits")" ]; then
        fail "left in the kits folder: $(ls -A "$data/kits")"
    fi
    echo "damaged_data_files: a nested .h2drumkit ($(stat -c %s "$archive") bytes) is refused by tiskalon-kit-import, nothing left"
fi
