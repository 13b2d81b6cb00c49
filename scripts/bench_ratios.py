#!/usr/bin/env python3
"""Prints the time ratio of every ours/<case> to its peer/<case> in a benchmark JSON file."""
import json
import sys

runs = json.load(open(sys.argv[1]))["benchmarks"]
times = {}
for r in runs:
    if r.get("run_type", "iteration") != "iteration":
        continue
    times[r["name"]] = r["real_time"] * {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[r["time_unit"]]
pairs = [(n[5:], t, times.get("peer/" + n[5:])) for n, t in times.items() if n.startswith("ours/")]
pairs = [p for p in pairs if p[2]]
if pairs:
    print("\n%-60s %10s" % ("case", "peer/ours"))
    for case, ours, peer in sorted(pairs):
        print("%-60s %9.2fx" % (case, peer / ours))
