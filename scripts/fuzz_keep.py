#!/usr/bin/env python3
"""Picks the soaked inputs a target keeps beside its hand-made seeds.

Usage: fuzz_keep.py CONTROL HAND_DIR SEEDS_DIR COUNT MAX_BYTES

CONTROL is the control file of a libFuzzer merge over HAND_DIR and the soaked
corpus: the list of inputs, then per input its features ("FT i f..."). The
inputs of HAND_DIR count as covered; of the others, at most COUNT inputs of at
most MAX_BYTES each are taken one by one, each time the one that adds the most
features not yet covered (the shorter on a tie), and copied to SEEDS_DIR as
"soak-<first 12 hex digits of its SHA-1>".
"""
import hashlib
import os
import shutil
import sys


def read_control(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = f.read().split("\n")
    count = int(lines[0])
    files = lines[2:2 + count]
    features = {}
    for line in lines[2 + count:]:
        parts = line.split()
        if len(parts) >= 2 and parts[0] == "FT":
            features[int(parts[1])] = set(int(x) for x in parts[2:])
    return files, features


def main():
    control, hand, seeds, count, max_bytes = sys.argv[1:6]
    count, max_bytes = int(count), int(max_bytes)
    files, features = read_control(control)
    hand = os.path.abspath(hand) + os.sep
    covered = set()
    candidates = []
    for i, path in enumerate(files):
        ft = features.get(i, set())
        if os.path.abspath(path).startswith(hand):
            covered |= ft
        elif os.path.getsize(path) <= max_bytes:
            candidates.append((path, ft, os.path.getsize(path)))
    for _ in range(count):
        best = None
        for c in candidates:
            gain = len(c[1] - covered)
            if gain and (best is None or (gain, -c[2]) > (best[0], -best[1][2])):
                best = (gain, c)
        if best is None:
            break
        path, ft, _ = best[1]
        covered |= ft
        candidates.remove(best[1])
        with open(path, "rb") as f:
            digest = hashlib.sha1(f.read()).hexdigest()[:12]
        shutil.copyfile(path, os.path.join(seeds, "soak-" + digest))


if __name__ == "__main__":
    main()
