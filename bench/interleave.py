#!/usr/bin/env python3
"""Runs benchmark binaries in turn, several rounds, and prints the median of each case.

On a shared machine one run says little: the load of others moves the figures by tens of
percent. Taking the builds in turn, round after round, exposes them to the same
disturbances, and the median of the rounds is what is compared.

    bench/interleave.py --runs 7 --filter 'EngineCallback/voices:(0|4)/frames:64' \\
        before=/path/to/old/tiskalon_bench after=build/test/bench/tiskalon_bench

Each binary is a Google Benchmark executable; every round runs each once with the filter.
The figure is the benchmark's time (manual time where the case sets it), in its own unit,
and the realtime_factor counter where the case has one.
"""

import argparse
import json
import statistics
import subprocess
import sys
import tempfile


def run_once(binary, pattern, extra):
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run([binary, "--benchmark_filter=" + pattern, "--benchmark_out=" + out.name,
                        "--benchmark_out_format=json"] + extra,
                       check=True, stdout=subprocess.DEVNULL)
        with open(out.name) as f:
            data = json.load(f)
    results = {}
    for b in data["benchmarks"]:
        if b.get("run_type", "iteration") != "iteration" or b.get("error_occurred"):
            continue
        results[b["name"]] = (b["real_time"], b["time_unit"], b.get("realtime_factor"))
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--filter", required=True)
    parser.add_argument("--min-time", default=None, help="passed on as --benchmark_min_time")
    parser.add_argument("builds", nargs="+", help="label=binary")
    args = parser.parse_args()

    builds = [b.split("=", 1) for b in args.builds]
    extra = ["--benchmark_min_time=" + args.min_time] if args.min_time else []
    times = {}   # (case, label) -> [time]
    factors = {}
    units = {}
    cases = []
    for r in range(args.runs):
        for label, binary in builds:
            for name, (t, unit, factor) in run_once(binary, args.filter, extra).items():
                if name not in cases:
                    cases.append(name)
                times.setdefault((name, label), []).append(t)
                units[name] = unit
                if factor is not None:
                    factors.setdefault((name, label), []).append(factor)
        print("round %d of %d done" % (r + 1, args.runs), file=sys.stderr)

    labels = [label for label, _ in builds]
    print("median of %d interleaved runs" % args.runs)
    for name in cases:
        row = [name]
        medians = []
        for label in labels:
            ts = times.get((name, label))
            if not ts:
                row.append("%s: -" % label)
                medians.append(None)
                continue
            m = statistics.median(ts)
            medians.append(m)
            text = "%s: %.4g %s (%.4g..%.4g)" % (label, m, units[name], min(ts), max(ts))
            fs = factors.get((name, label))
            if fs:
                text += " rt %.0fx" % statistics.median(fs)
            row.append(text)
        if len(medians) >= 2 and medians[0] and medians[-1]:
            row.append("%s/%s time %.2f" % (labels[-1], labels[0], medians[-1] / medians[0]))
        print("  ".join(row))


if __name__ == "__main__":
    main()
