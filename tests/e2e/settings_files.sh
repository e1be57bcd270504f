#!/usr/bin/env bash
# Starts the real application twice with a fresh HOME and closes it through the
# window manager each time:
#  1. with no data folder: nothing is written while it runs; at exit it writes
#     "practice.xml", "mixer-v5.xml" and "audio-v4.xml" ("visual-v81.txt" only
#     when the view is toggled),
#     which Python's own XML parser reads with exactly the expected elements,
#     attributes and default values;
#  2. with a changed drum volume and "Pedal CC4" off in "audio-v4.xml", and a
#     mix entry in "mixer-v5.xml": both come back unchanged at the next exit.
#
#   tests/e2e/settings_files.sh <build-dir>
#
# Uses the DISPLAY it is given; without one it starts its own Xvfb and openbox.
set -euo pipefail

build="$(cd "${1:?usage: settings_files.sh <build-dir>}" && pwd)"
source "$(dirname "$0")/lib/app_window.sh"
app="$(find_app_executable)"

require_tools wmctrl xdotool xdpyinfo python3

pids=()
home="$(mktemp -d "${TMPDIR:-/tmp}/tiskalon-e2e-settings.XXXXXX")"
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$home"
}
trap cleanup EXIT
ensure_display settings_files

data="$home/.config/Ombrelux"

# Runs the application until its window has settled, calls the check given as
# arguments while it runs, then closes it by window id and waits for exit 0.
run_app() {
    HOME="$home" "$app" >>"$build/settings_files-app.log" 2>&1 &
    local app_pid=$!
    pids+=($app_pid)
    local window
    window="$(wait_for_app_window "$app_pid")"
    sleep 1
    "$@"
    close_app_and_wait "$app_pid"
    set +e
    wait "$app_pid"
    local status=$?
    set -e
    [ "$status" -eq 0 ] || { echo "exit status $status" >&2; exit 1; }
}

nothing_written() {
    if [ -e "$data" ]; then
        echo "written at start:" >&2
        ls -la "$data" >&2
        exit 1
    fi
}

# 1. First start.
run_app nothing_written
python3 - "$data" <<'PY'
import os, sys, xml.etree.ElementTree as ET
data = sys.argv[1]
def fail(msg):
    print("settings_files:", msg); sys.exit(1)
files = set(os.listdir(data))
if not {"audio-v4.xml", "mixer-v5.xml", "practice.xml"} <= files or "visual-v81.txt" in files:
    fail("files at exit: %r" % sorted(files))

common = ["id","gain","pan","mute","solo","low","mid","high","lowHz","midHz","highHz","pitch",
          "threshold","ratio","reverb","bypass","compress","limiter"]
cy = ["cyCurve","cyAttack","cySustain","cyHard","cyNormalize","cyOverlap"]
defaults = {"gain": 1, "pan": 0, "mute": 0, "solo": 0, "low": 0, "mid": 0, "high": 0, "lowHz": 100,
            "midHz": 2000, "highHz": 8000, "pitch": 0, "threshold": -18, "ratio": 3, "reverb": 0,
            "bypass": 0, "compress": 0, "limiter": 1, "cyCurve": 0.65, "cyAttack": 1.1, "cySustain": 1.0,
            "cyHard": 75, "cyNormalize": 1, "cyOverlap": 1}
mixer = ET.parse(data + "/mixer-v5.xml").getroot()
if mixer.tag != "Mixer" or mixer.attrib or [k.tag for k in mixer] != ["Kit"] or mixer[0].attrib != {"kit": ""}:
    fail("mixer document")
for i, c in enumerate(mixer[0]):
    if c.tag != "Channel" or list(c.attrib) != common + (cy if i < 2 else []) or c.get("id") != str(i):
        fail("channel %d: %r" % (i, c.attrib))
    for name in list(c.attrib)[1:]:
        if abs(float(c.get(name)) - defaults[name]) > 1e-6:
            fail("channel %d %s=%s" % (i, name, c.get(name)))
if len(mixer[0]) != 10:
    fail("channel count")

audio = ET.parse(data + "/audio-v4.xml").getroot()
if audio.tag != "DEVICESETUP" or audio.get("master") != "0.35" or audio.get("hiHatCC4") != "1":
    fail("audio %r" % audio.attrib)

practice = ET.parse(data + "/practice.xml").getroot()
if practice.tag != "practice" or len(practice) or practice.attrib != {
        "speed": "100.0", "bpm": "120.0", "volume": "0.25", "count": "1", "signature": "4",
        "metroFollow": "0", "accent": "1", "keepPitch": "0", "drumStemsMuted": "0"}:
    fail("practice %r" % practice.attrib)

# What the user would change: the drum volume, "Pedal CC4" and the snare's level.
audio.set("master", "0.8")
audio.set("hiHatCC4", "0")
ET.ElementTree(audio).write(data + "/audio-v4.xml", encoding="UTF-8", xml_declaration=True)
mixer[0][6].set("gain", "0.5")
ET.ElementTree(mixer).write(data + "/mixer-v5.xml", encoding="UTF-8", xml_declaration=True)
PY

# 2. Second start: the changed values survive a run of the application.
run_app true
python3 - "$data" <<'PY'
import sys, xml.etree.ElementTree as ET
data = sys.argv[1]
audio = ET.parse(data + "/audio-v4.xml").getroot()
if audio.get("master") != "0.8" or audio.get("hiHatCC4") != "0":
    print("settings_files: audio after restart %r" % audio.attrib); sys.exit(1)
mixer = ET.parse(data + "/mixer-v5.xml").getroot()
kits = [k for k in mixer if k.get("kit") == ""]
if len(kits) != 1 or kits[0][6].get("gain") != "0.5":
    print("settings_files: mixer after restart"); sys.exit(1)
PY
echo "settings files: defaults at first start, nothing written at start, values kept across runs"
