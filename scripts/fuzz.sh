#!/usr/bin/env bash
# Runs every fuzz target in a build folder for a bounded time on its seed
# corpus, FUZZ_JOBS targets at a time (default: one per core). New inputs go to
# a scratch copy, so the tree stays clean; crashes are kept in the build folder
# to be added as regression seeds under tests/fuzz/corpus/<name>/.
# FUZZ_SEED fixes libFuzzer's random seed (0, the default, picks a new one each run).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$1"
seconds="${FUZZ_SECONDS:-30}"
jobs="${FUZZ_JOBS:-$(nproc)}"
seed="${FUZZ_SEED:-0}"

# The longest input each target is given: past each reader's own size limit, so that the
# fuzzer reaches what the limit lets through (libFuzzer's default is about 4 KB).
max_len() {
    case "$1" in
        settings_files) echo 70000 ;;               # presets: 65535 bytes
        MappingFile) echo 270000 ;;                 # the mapping file: 262144 bytes
        pads_file) echo 270000 ;;                   # its companion: 262144 bytes
        song_formats|song_tags|kit_wav) echo 300000 ;;
        *) echo 140000 ;;
    esac
}

run_one() {
    local target="$1" name="$2" work="$3"
    "$target" -seed="$seed" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -max_len="$(max_len "$name")" -artifact_prefix="$work/crashes/" "$work/corpus" >"$work/log.txt" 2>&1
}

names=()
pids=()
for target in "$build"/tests/fuzz_*; do
    [ -x "$target" ] || continue
    name="$(basename "$target")"; name="${name#fuzz_}"
    work="$build/fuzz-work/$name"
    rm -rf "$work"; mkdir -p "$work/corpus" "$work/crashes"
    [ -d "$root/tests/fuzz/corpus/$name" ] && cp -r "$root/tests/fuzz/corpus/$name/." "$work/corpus/"
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 0.2; done
    echo "fuzz: $name for ${seconds}s"
    run_one "$target" "$name" "$work" &
    names+=("$name")
    pids+=($!)
done

status=0
for i in "${!names[@]}"; do
    name="${names[$i]}"
    work="$build/fuzz-work/$name"
    if ! wait "${pids[$i]}"; then
        echo "fuzz: $name FAILED; last lines of $work/log.txt:"
        tail -40 "$work/log.txt"
        status=1
    else
        echo "fuzz: $name passed: $(grep -E "^#[0-9]+.*DONE" "$work/log.txt" | tail -1 || true)" \
             "$(grep -E "^stat::(number_of_executed_units|average_exec_per_sec)" "$work/log.txt" | tr '\n' ' ' || true)"
    fi
done
[ ${#names[@]} -gt 0 ] || { echo "fuzz: no targets in $build/tests"; status=1; }
exit $status
