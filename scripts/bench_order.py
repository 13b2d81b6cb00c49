#!/usr/bin/env python3
"""Checks that every benchmark case does the same work in any order.

Runs the benchmark set once in a random order in one process, then each case
alone in a process of its own, one iteration a case (or the count a case
fixes for itself), and fails on a case whose counters (bytes written,
entities, shards, hits, ...) or error differ between the two: a case that
depends on what another left behind in the game or the engine. Counters that
report a time or a rate differ from run to run and are not compared.

Usage: bench_order.py <tavro_bench> [--filter REGEX] [--skip REGEX] [--jobs N]
"""
import argparse
import concurrent.futures
import json
import os
import re
import subprocess
import sys
import tempfile

# the fields every run reports, and the counters that measure time or rate
RUN_FIELDS = {
    'name', 'family_index', 'per_family_instance_index', 'run_name', 'run_type', 'repetitions',
    'repetition_index', 'threads', 'iterations', 'real_time', 'cpu_time', 'time_unit', 'label',
    'error_occurred', 'error_message', 'aggregate_name', 'aggregate_unit',
}
TIMED = re.compile(r'_us$|_per_|per[_-]|/s$|_s$|time|Time|worst|percent|FLOP|realtime|tics_per_frame')
# counters that are no case's work: the vector set's inserts a second; the heap's
# high-water mark, which depends on the blocks earlier cases left free; the
# server's compressed snapshot bytes, which depend on the game id the server
# draws at each spawn from its last one and the clock; and the quality a
# yardstick library measures on itself (soxr's filter differs run to run)
NOT_WORK = re.compile(r'^(inserts|peak_kib|bytes/snapshot)$')
PEER_NOT_WORK = re.compile(r'_db$')

# a single iteration as the case's own minimum: any one takes longer
ONE_ITERATION = ['--benchmark_min_time=0.000000001']


def posix_escape(name):
    return re.sub(r'([.\[\](){}*+?|^$\\])', r'\\\1', name)


def run(bench, flags):
    """The runs of one benchmark process as name -> {counter: value}."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, 'runs.json')
        proc = subprocess.run([bench] + ONE_ITERATION + flags +
                              ['--benchmark_out=' + out, '--benchmark_out_format=json'],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if not os.path.exists(out):
            sys.exit('bench_order: %s %s wrote no results (exit %d):\n%s' %
                     (bench, ' '.join(flags), proc.returncode, proc.stdout[-4000:]))
        with open(out) as f:
            runs = json.load(f)['benchmarks']
    return [(r['name'], work(r)) for r in runs if r.get('run_type') == 'iteration']


def work(r):
    peer = r['name'].startswith('peer/')
    counters = {k: v for k, v in r.items() if k not in RUN_FIELDS and not TIMED.search(k)
                and not NOT_WORK.search(k) and not (peer and PEER_NOT_WORK.search(k))}
    if r.get('error_occurred'):
        counters['error'] = r.get('error_message', '')
    return counters


def alone(bench, name):
    runs = run(bench, ['--benchmark_filter=^%s$' % posix_escape(name)])
    return dict(runs).get(name)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('bench')
    ap.add_argument('--filter', default='.', help='the cases to run (regex)')
    ap.add_argument('--skip', default='', help='cases left out of those (regex)')
    ap.add_argument('--jobs', type=int, default=4)
    args = ap.parse_args()

    listed = subprocess.run([args.bench, '--benchmark_list_tests', '--benchmark_filter=' + args.filter],
                            stdout=subprocess.PIPE, text=True, check=True).stdout.split()
    cases = [n for n in listed if not (args.skip and re.search(args.skip, n))]
    if not cases:
        sys.exit('bench_order: no cases to run')
    shuffled = run(args.bench, ['--benchmark_enable_random_interleaving=true',
                                '--benchmark_filter=^(%s)$' % '|'.join(map(posix_escape, cases))])
    missing = set(cases) - {n for n, _ in shuffled}
    if missing:
        sys.exit('bench_order: cases that reported nothing: ' + ', '.join(sorted(missing)))
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        single = dict(zip([n for n, _ in shuffled],
                          pool.map(lambda n: alone(args.bench, n[0]), shuffled)))

    order = [n for n, _ in shuffled]
    bad = 0
    for i, (name, got) in enumerate(shuffled):
        want = single[name]
        if got == want:
            continue
        bad += 1
        print('bench_order: %s (case %d of the shuffled run): %s, alone %s' % (name, i + 1, got, want))
    if bad:
        print('bench_order: the shuffled order:\n  ' + '\n  '.join(order))
    print('bench_order: %d of %d cases did the same work as alone' % (len(shuffled) - bad, len(shuffled)))
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
