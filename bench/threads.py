"""Throughput of parse_string on short inputs from N threads that share one grammar, N threads
that each build their own, and N processes that each build their own, on a free-threaded
interpreter.

    bash bench/threads.sh [--markdown] [--quick] [--cpu] [--counts 1,2,4,8] [--rounds 3]

runs it on the free-threaded build that `bash scripts/test.sh` leaves in build/ft (it builds
and installs nothing). Two workloads: arithmetic expressions through a recursive grammar of
one `Forward`, and small JSON documents through a JSON grammar of eight elements with one
`Forward`. Every worker makes its own copies of the inputs (so no worker touches another's
strings), waits at a barrier, then calls `parse_string` on each input in turn for a fixed
number of calls, dropping each result; it calls through the bound method taken once, as a
hot loop does (--attribute looks the method up on the grammar at every call instead, which
adds the interpreter's own reference counting of the shared grammar object). A cell is the
calls per second of all the workers together, from the first worker's start to the last
one's end, best of the rounds (with --cpu: the calls per second of the CPU time the workers
spent in their calls, which other work on a busy machine moves less; a cost that only shows
as waiting, such as a cache line passed from core to core, still counts, since a core that
waits for a line runs the thread meanwhile); the cyclic garbage collector is off while the
workers run (in every mode alike) unless --gc is given. Each cell also shows its ratio to one
worker of the same mode, and the last column puts threads sharing one grammar beside
processes.
"""
import argparse
import gc
import json
import multiprocessing
import os
import random
import sys
import threading
import time

import vantorel as v

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from ratios import arithmetic_grammar, expression_text, json_grammar  # noqa: E402 - the ratio benchmark's grammars
from ratios import machine as ratios_machine  # noqa: E402


def make_exprs(count):
    """Arithmetic expressions of 3 to 7 operands (2 or 3 inside parentheses), groups nested up
    to two deep: about 60 characters."""
    rng = random.Random(1907)
    return [expression_text(rng, operands=(3, 7), inner=(2, 3), max_depth=2) for _ in range(count)]


# ---------------------------------------------------------------------------------------------
# The JSON inputs (the grammar is the ratio benchmark's)

WORDS = ["id", "name", "status", "items", "price", "tags", "ok", "user", "count", "note", "é"]


def json_value(rng, depth):
    r = rng.random()
    if depth < 3 and r < 0.25:
        return {rng.choice(WORDS) + str(i): json_value(rng, depth + 1) for i in range(rng.randint(1, 4))}
    if depth < 3 and r < 0.4:
        return [json_value(rng, depth + 1) for _ in range(rng.randint(0, 4))]
    if r < 0.65:
        return rng.choice(WORDS) * rng.randint(1, 3)
    if r < 0.9:
        return rng.choice([rng.randint(-999, 99999), round(rng.uniform(-100, 100), 3)])
    return rng.choice([True, False, None])


def make_json_docs(count):
    """Small JSON documents (objects of a few members, nested up to three levels)."""
    rng = random.Random(19)
    return [json.dumps({f"k{i}": json_value(rng, 1) for i in range(rng.randint(2, 5))}, ensure_ascii=False)
            for _ in range(count)]


WORKLOADS = {
    "arithmetic": ("arithmetic `Forward` grammar", arithmetic_grammar, lambda: make_exprs(2000)),
    "json": ("JSON `Forward` grammar", json_grammar, lambda: make_json_docs(2000)),
}


# ---------------------------------------------------------------------------------------------
# Workers

def run_calls(grammar, texts, calls):
    """`calls` calls of grammar.parse_string over texts, in turn, through the bound method
    taken once (as a hot loop does)."""
    parse = grammar.parse_string
    full, rest = divmod(calls, len(texts))
    for _ in range(full):
        for t in texts:
            parse(t)
    for t in texts[:rest]:
        parse(t)


def run_calls_by_attribute(grammar, texts, calls):
    """The same, looking the method up on the grammar at every call: the interpreter then
    counts a reference to the grammar object on each call, which threads sharing it write
    to a cache line they share."""
    full, rest = divmod(calls, len(texts))
    for _ in range(full):
        for t in texts:
            grammar.parse_string(t)
    for t in texts[:rest]:
        grammar.parse_string(t)


CALLERS = {False: run_calls, True: run_calls_by_attribute}


def own_copies(texts):
    """Copies of the texts made by the calling worker (each a new object it owns)."""
    return [(t + " ")[:-1] for t in texts]


def worker(workload, shared_grammar, calls, by_attribute, barrier, spans, index):
    texts = own_copies(WORKLOADS[workload][2]())
    grammar = shared_grammar if shared_grammar is not None else WORKLOADS[workload][1]()
    call = CALLERS[by_attribute]
    call(grammar, texts[:50], 200)  # warm up
    barrier.wait()
    start = time.perf_counter()
    cpu = time.thread_time()
    call(grammar, texts, calls)
    spans[index] = (start, time.perf_counter(), time.thread_time() - cpu)


def process_worker(workload, calls, by_attribute, barrier, queue, use_gc):
    if not use_gc:
        gc.disable()
    spans = [None]
    worker(workload, None, calls, by_attribute, barrier, spans, 0)
    queue.put(spans[0])


def throughput(spans, calls):
    """Calls per second of all the workers together, and calls per second of the CPU time
    that the workers spent in them."""
    start = min(s for s, _, _ in spans)
    end = max(e for _, e, _ in spans)
    cpu = sum(c for _, _, c in spans)
    return len(spans) * calls / (end - start), len(spans) * calls / cpu


def run_threads(workload, n, calls, shared, by_attribute, use_gc):
    grammar = WORKLOADS[workload][1]() if shared else None
    barrier = threading.Barrier(n)
    spans = [None] * n
    threads = [threading.Thread(target=worker, args=(workload, grammar, calls, by_attribute, barrier, spans, i))
               for i in range(n)]
    if not use_gc:
        gc.disable()
    try:
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    finally:
        gc.enable()
    return throughput(spans, calls)


def run_processes(context, workload, n, calls, by_attribute, use_gc):
    barrier = context.Barrier(n)
    queue = context.Queue()
    procs = [context.Process(target=process_worker, args=(workload, calls, by_attribute, barrier, queue, use_gc))
             for _ in range(n)]
    for p in procs:
        p.start()
    spans = [queue.get() for _ in procs]
    for p in procs:
        p.join()
        if p.exitcode != 0:
            raise RuntimeError(f"a worker process ended with status {p.exitcode}")
    return throughput(spans, calls)


MODES = ("threads, one shared grammar", "threads, a grammar each", "processes")


def measure(context, workload, n, calls, rounds, by_attribute, use_gc, per_cpu):
    """Best calls per second (of the elapsed time, or with per_cpu of the CPU time) of each
    mode over the rounds, the modes interleaved."""
    which = 1 if per_cpu else 0
    best = [0.0, 0.0, 0.0]
    for _ in range(rounds):
        best[0] = max(best[0], run_threads(workload, n, calls, True, by_attribute, use_gc)[which])
        best[1] = max(best[1], run_threads(workload, n, calls, False, by_attribute, use_gc)[which])
        best[2] = max(best[2], run_processes(context, workload, n, calls, by_attribute, use_gc)[which])
    return best


def machine():
    gil = getattr(sys, "_is_gil_enabled", lambda: True)()
    return ratios_machine() + ("; the GIL on" if gil else "; free-threaded")


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--counts", default="1,2,4,8", help="the numbers of workers (default 1,2,4,8)")
    parser.add_argument("--rounds", type=int, default=3, help="rounds per cell, the best kept (default 3)")
    parser.add_argument("--calls", type=int, default=0,
                        help="calls per worker (default 300,000 arithmetic, 150,000 JSON)")
    parser.add_argument("--only", choices=sorted(WORKLOADS), help="one workload")
    parser.add_argument("--quick", action="store_true", help="a tenth of the calls, one round (a smoke run)")
    parser.add_argument("--markdown", action="store_true", help="print the table in Markdown")
    parser.add_argument("--gc", action="store_true", help="keep the cyclic garbage collector on")
    parser.add_argument("--attribute", action="store_true",
                        help="call grammar.parse_string(t) each time instead of a bound method taken once")
    parser.add_argument("--cpu", action="store_true",
                        help="calls per second of the CPU time the workers spent (less moved by a busy machine)")
    args = parser.parse_args(argv)
    counts = [int(c) for c in args.counts.split(",") if c]
    rounds = 1 if args.quick else args.rounds
    if getattr(sys, "_is_gil_enabled", lambda: True)():
        print("# warning: this interpreter runs with the GIL: threads cannot run in parallel", file=sys.stderr)
    context = multiprocessing.get_context("spawn")

    print(f"# {machine()}")
    measured = "the CPU time the workers spent" if args.cpu else "elapsed time"
    print(f"# calls per second of {measured}, all workers together (best of {rounds}), the ratio to one worker of "
          f"the same mode in brackets; the cyclic collector {'on' if args.gc else 'off'}; "
          + ("grammar.parse_string(t) at every call" if args.attribute else "a bound method taken once"))
    if args.markdown:
        print("| workload | N | " + " | ".join(MODES) + " | shared threads / processes |")
        print("|---|---|---|---|---|---|")
    else:
        print(f"{'workload':<11} {'N':>2}  " + "  ".join(f"{m:>27}" for m in MODES) + "  shared/processes")
    for name, (label, _, _) in WORKLOADS.items():
        if args.only and name != args.only:
            continue
        calls = args.calls or (300_000 if name == "arithmetic" else 150_000)
        if args.quick:
            calls //= 10
        one = None
        for n in counts:
            best = measure(context, name, n, calls, rounds, args.attribute, args.gc, args.cpu)
            if one is None:
                one = best if n == 1 else measure(context, name, 1, calls, rounds, args.attribute, args.gc, args.cpu)
            cells = [f"{b / 1e3:,.0f}k ({b / o:.2f}×)" for b, o in zip(best, one)]
            ratio = f"{best[0] / best[2]:.2f}×"
            if args.markdown:
                print(f"| {label} | {n} | " + " | ".join(cells) + f" | {ratio} |")
            else:
                print(f"{name:<11} {n:>2}  " + "  ".join(f"{c:>27}" for c in cells) + f"  {ratio:>16}")
            sys.stdout.flush()


if __name__ == "__main__":
    main(sys.argv[1:])
