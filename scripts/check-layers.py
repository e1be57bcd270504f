#!/usr/bin/env python3
"""Checks that the source folders stand in layers.

Each folder may include only from its own layer or the layers below it, and no two files
of different folders may depend on each other in a loop. A file here is a unit: a .cpp
with the .h of the same name; unit A depends on unit B when A's .cpp or .h includes B's
header. Tests, benchmarks and tools may include anything and are not units.

  scripts/check-layers.py [--graph]     exit 1 on any arrow up or loop across folders;
                                        --graph prints every folder-to-folder arrow
"""
import os
import re
import sys
from collections import defaultdict

# From the ground up. A folder of one layer may include its layer's others.
LAYERS = [
    ["core"],
    ["theme"],
    ["midi"],
    ["engine"],
    ["settings"],
    ["kits", "library", "practice"],
    ["session"],
    ["render"],
    ["ui"],
    ["app"],
]
TOP = {"tests", "bench", "tools"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_of(path):
    return path.split("/", 1)[0]


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    os.chdir(root)
    level = {f: i for i, layer in enumerate(LAYERS) for f in layer}

    units = defaultdict(set)  # unit -> files
    for folder in level:
        for base, _, files in os.walk(folder):
            for name in files:
                if name.endswith((".cpp", ".h")):
                    path = os.path.join(base, name)
                    units[os.path.splitext(path)[0]].add(path)

    problems = []
    arrows = defaultdict(set)
    depends = defaultdict(set)
    for unit, files in units.items():
        for path in files:
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for inc in INCLUDE.findall(text):
                target = os.path.splitext(inc)[0]
                if target not in units:
                    continue  # a generated or system header
                a, b = folder_of(unit), folder_of(target)
                if target != unit:
                    depends[unit].add(target)
                if a == b:
                    continue
                arrows[(a, b)].add(f"{path} -> {inc}")
                if level[b] > level[a]:  # neighbours of one layer may include each other
                    problems.append(f"up: {path} includes {inc} ({a} stands below {b})")

    # Loops of units across folders (Tarjan's strongly connected components).
    index, low, on_stack, stack, loops = {}, {}, set(), [], []
    counter = [0]

    def visit(v):
        work = [(v, iter(sorted(depends[v])))]
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        while work:
            node, children = work[-1]
            advanced = False
            for w in children:
                if w not in index:
                    index[w] = low[w] = counter[0]
                    counter[0] += 1
                    stack.append(w)
                    on_stack.add(w)
                    work.append((w, iter(sorted(depends[w]))))
                    advanced = True
                    break
                if w in on_stack:
                    low[node] = min(low[node], index[w])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    w = stack.pop()
                    on_stack.discard(w)
                    component.append(w)
                    if w == node:
                        break
                if len({folder_of(u) for u in component}) > 1:
                    loops.append(sorted(component))

    for u in sorted(units):
        if u not in index:
            visit(u)
    for loop in loops:
        problems.append("loop across folders: " + ", ".join(loop))

    if "--graph" in sys.argv:
        for (a, b), why in sorted(arrows.items()):
            print(f"{a} -> {b}: {len(why)}")
    for p in problems:
        print(p)
    print(f"{len(units)} units in {len(level)} folders; "
          f"{sum(1 for p in problems if p.startswith('up'))} arrows up, {len(loops)} loops across folders")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
