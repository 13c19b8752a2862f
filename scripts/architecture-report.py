#!/usr/bin/env python3
"""Prints the include graph between top-level folders and between the engine's layers,
and the longest functions.

Usage: scripts/architecture-report.py [repo-root] [how-many-functions]
Needs universal-ctags (JSON output) and git.
"""
import collections, json, os, re, subprocess, sys

root = sys.argv[1] if len(sys.argv) > 1 else "."
most = int(sys.argv[2]) if len(sys.argv) > 2 else 10
files = subprocess.run(["git", "-C", root, "ls-files", "*.cpp", "*.h", "*.inc"],
                       capture_output=True, text=True, check=True).stdout.split()
folders = {f.split("/")[0] for f in files if "/" in f}
include = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
edges = collections.Counter()
for f in files:
    src = f.split("/")[0]
    if "/" not in f:
        continue
    with open(os.path.join(root, f), encoding="utf-8", errors="replace") as fh:
        for line in fh:
            m = include.match(line)
            if not m:
                continue
            dst = m.group(1).split("/")[0]
            if dst in folders and dst != src:
                edges[(src, dst)] += 1
print("Include graph between folders (from -> to: #include lines)")
for (a, b), n in sorted(edges.items()):
    back = " (cycle)" if (b, a) in edges and not a.startswith("tests") and not b.startswith("tests") else ""
    print(f"  {a} -> {b}: {n}{back}")

# The engine's layers: its sub-folders (scene/, trace/, bench/) and the files at its top.
def engine_layer(path):
    parts = path.split("/")
    return "engine/" + parts[1] if len(parts) > 2 else "engine"
layers = collections.Counter()
for f in files:
    if not f.startswith("engine/"):
        continue
    with open(os.path.join(root, f), encoding="utf-8", errors="replace") as fh:
        for line in fh:
            m = include.match(line)
            if m and m.group(1).startswith("engine/"):
                a, b = engine_layer(f), engine_layer(m.group(1))
                if a != b:
                    layers[(a, b)] += 1
print("\nInclude graph between the engine's layers (from -> to: #include lines)")
for (a, b), n in sorted(layers.items()):
    back = " (cycle)" if (b, a) in layers else ""
    print(f"  {a} -> {b}: {n}{back}")

out = subprocess.run(["ctags", "--output-format=json", "--fields=+ne", "--kinds-C++=f",
                      "--language-force=C++", "-f", "-"] +
                     [os.path.join(root, f) for f in files if f.endswith(".cpp")],
                     capture_output=True, text=True).stdout
funcs = []
for line in out.splitlines():
    t = json.loads(line)
    if "end" in t and "line" in t:
        funcs.append((t["end"] - t["line"] + 1, os.path.relpath(t["path"], root), t["line"],
                      t.get("scope", "") + ("::" if t.get("scope") else "") + t["name"]))
funcs.sort(key=lambda x: -x[0])
print(f"\nLongest functions (lines, file:line, name), tests excluded")
shown = 0
for n, path, line, name in funcs:
    if path.startswith("tests/"):
        continue
    print(f"  {n:4d}  {path}:{line}  {name}")
    shown += 1
    if shown == most:
        break
