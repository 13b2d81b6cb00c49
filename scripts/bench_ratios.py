#!/usr/bin/env python3
"""Prints the time ratio of every ours/<case> to its peer/<case> in a benchmark JSON file.

With repetitions (--benchmark_repetitions), the ratio of the two sides'
minima and of their medians, and each side's median time.

A case that could not run (Google Benchmark records its error) is listed with
its error and makes the exit status 1, so that a broken case is never read as
a missing one."""
import json
import re
import statistics
import sys

# What the library appends to a case's name for its settings (a fixed
# iteration count, manual time...): left out, so that ours/<case> and
# peer/<case> pair whatever settings either side runs with.
SETTINGS = re.compile(r"/(iterations|repeats|min_time|min_warmup_time|threads):[^/]+|/(manual_time|real_time|process_time)")
UNITS = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}


def duration(ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            return "%.4g %s" % (ns / scale, unit)
    return "%.4g ns" % ns


runs = json.load(open(sys.argv[1]))["benchmarks"]
times = {}
failed = []
for r in runs:
    if r.get("error_occurred"):
        failed.append((r["name"], r.get("error_message", "")))
        continue
    if r.get("run_type", "iteration") != "iteration":
        continue
    name = SETTINGS.sub("", r.get("run_name", r["name"]))
    times.setdefault(name, []).append(r["real_time"] * UNITS[r["time_unit"]])
pairs = [(n[5:], t, times.get("peer/" + n[5:])) for n, t in times.items() if n.startswith("ours/")]
pairs = [p for p in pairs if p[2]]
if pairs and max(len(t) for _, o, p in pairs for t in (o, p)) == 1:
    print("\n%-60s %10s" % ("case", "peer/ours"))
    for case, ours, peer in sorted(pairs):
        print("%-60s %9.2fx" % (case, peer[0] / ours[0]))
elif pairs:
    print("\n%-56s %8s %8s %12s %12s" % ("case", "minima", "medians", "ours", "peer"))
    for case, ours, peer in sorted(pairs):
        om, pm = statistics.median(ours), statistics.median(peer)
        print("%-56s %7.2fx %7.2fx %12s %12s" % (case, min(peer) / min(ours), pm / om, duration(om), duration(pm)))
if failed:
    print("\n%d case(s) could not run:" % len(failed))
    for name, why in failed:
        print("  %s: %s" % (name, why))
    sys.exit(1)
