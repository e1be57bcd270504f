#!/usr/bin/env bash
# Starts the application where it has no screen: with DISPLAY naming a display
# that no X server serves, and with no DISPLAY at all. Each run must end with
# exit code 1 and one line on the error output naming the DISPLAY variable,
# without a crash, a core dump or a window.
#
#   tests/e2e/no_display.sh <build-dir>
set -euo pipefail

build="$(cd "${1:?usage: no_display.sh <build-dir>}" && pwd)"
source "$(dirname "$0")/lib/app_window.sh"
app="$(find_app_executable)"
home="$(mktemp -d "${TMPDIR:-/tmp}/tiskalon-e2e-home.XXXXXX")"
trap 'rm -rf "$home"' EXIT

# A display number that no X server here answers on.
absent=77
while [ -e "/tmp/.X11-unix/X$absent" ] || [ -e "/tmp/.X$absent-lock" ]; do absent=$((absent + 1)); done

check() {
    local what="$1" rc=0
    shift
    (cd "$home" && ulimit -c unlimited && env "$@" HOME="$home" "$app" >"$home/out" 2>"$home/err") || rc=$?
    echo "$what: exit $rc, error output: $(cat "$home/err")"
    [ "$rc" -eq 1 ] || { echo "$what: expected exit code 1, got $rc" >&2; exit 1; }
    [ ! -s "$home/out" ] || { echo "$what: unexpected standard output" >&2; cat "$home/out" >&2; exit 1; }
    [ "$(wc -l <"$home/err")" -eq 1 ] || { echo "$what: expected exactly one line" >&2; exit 1; }
    grep -q 'DISPLAY' "$home/err" || { echo "$what: the line does not name DISPLAY" >&2; exit 1; }
    if compgen -G "$home/core*" >/dev/null; then echo "$what: left a core dump" >&2; exit 1; fi
    rm -f "$home/out" "$home/err"
}

check "DISPLAY=:$absent" DISPLAY=":$absent"
grep -q "':$absent'" <(env DISPLAY=":$absent" HOME="$home" "$app" 2>&1 || true) \
    || { echo "the line does not name the display :$absent" >&2; exit 1; }
check "DISPLAY unset" -u DISPLAY
check "DISPLAY empty" DISPLAY=
echo "no-display starts ok"
