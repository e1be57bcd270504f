#!/usr/bin/env python3
"""Fails when a file of ours is compiled without the warning flags.

Reads a build folder's compile_commands.json and checks that every source of the
project (everything under the source tree except the build folders, also when a
unity build compiles it as part of a group) is compiled with -Wall -Wextra, and
with -Werror when the build asks for it. A new target or source that misses the
flags would otherwise let warnings through unseen.

Usage: check-warning-flags.py <build folder> [--werror]
"""
import json
import os
import shlex
import sys


def unity_members(source: str) -> list:
    """The files a unity build compiles in the group source CMake wrote, else nothing."""
    if os.sep + "Unity" + os.sep not in source or not source.endswith(".cxx"):
        return []
    with open(source, encoding="utf-8") as f:
        return [os.path.realpath(line.split('"')[1]) for line in f if line.startswith("#include \"")]


def main() -> int:
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    build = os.path.realpath(sys.argv[1])
    required = ["-Wall", "-Wextra"] + (["-Werror"] if "--werror" in sys.argv[2:] else [])
    root = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))

    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        commands = json.load(f)

    ours, missing = 0, []
    for entry in commands:
        source = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        arguments = entry.get("arguments") or shlex.split(entry["command"])
        absent = [flag for flag in required if flag not in arguments]
        for included in unity_members(source) or [source]:
            relative = os.path.relpath(included, root)
            if relative.startswith("..") or relative.split(os.sep)[0].startswith("build"):
                continue  # the framework's module sources and generated files
            ours += 1
            if absent:
                missing.append(f"{relative}: no {' '.join(absent)}")

    if ours == 0:
        print("warning flags: no project sources in compile_commands.json")
        return 1
    for line in sorted(set(missing)):
        print("warning flags:", line)
    if missing:
        return 1
    print(f"warning flags: {' '.join(required)} on all {ours} compiled project sources")
    return 0


if __name__ == "__main__":
    sys.exit(main())
