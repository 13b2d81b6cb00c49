#!/usr/bin/env python3
"""Prints the time ratio of every ours/<case> to its peer/<case> in a benchmark JSON file.

A case that could not run (Google Benchmark records its error) is listed with
its error and makes the exit status 1, so that a broken case is never read as
a missing one."""
import json
import re
import sys

# What the library appends to a case's name for its settings (a fixed
# iteration count, manual time...): left out, so that ours/<case> and
# peer/<case> pair whatever settings either side runs with.
SETTINGS = re.compile(r"/(iterations|repeats|min_time|min_warmup_time|threads):[^/]+|/(manual_time|real_time|process_time)")

runs = json.load(open(sys.argv[1]))["benchmarks"]
times = {}
failed = []
for r in runs:
    if r.get("error_occurred"):
        failed.append((r["name"], r.get("error_message", "")))
        continue
    if r.get("run_type", "iteration") != "iteration":
        continue
    times[SETTINGS.sub("", r["name"])] = r["real_time"] * {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[r["time_unit"]]
pairs = [(n[5:], t, times.get("peer/" + n[5:])) for n, t in times.items() if n.startswith("ours/")]
pairs = [p for p in pairs if p[2]]
if pairs:
    print("\n%-60s %10s" % ("case", "peer/ours"))
    for case, ours, peer in sorted(pairs):
        print("%-60s %9.2fx" % (case, peer / ours))
if failed:
    print("\n%d case(s) could not run:" % len(failed))
    for name, why in failed:
        print("  %s: %s" % (name, why))
    sys.exit(1)
