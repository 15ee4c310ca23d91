#!/usr/bin/env python3
"""Receive over a link with delay: the reader's --list against a pipelined and a sequential bare
client, cold cache and warm, through bench/latency_proxy at several round trips.

    bench/fast_receive.py --build DIR --bench-bin DIR --scratch DIR [--runs N] [--rtts 0,2,20,50]
                          [--counts 200,2000] [--sequential-limit SECONDS] [--out FILE]

DIR/mailreader is the reader; --bench-bin holds latency_proxy and bare_client. The mailboxes are the
first N messages of bench/make_data.py's receive set, each served by a private Dovecot
(scripts/dovecot-test-server.sh). Rounds alternate the contenders; the figures are medians. At a
round trip of 0 the clients connect directly. "no PIPELINING" runs through a proxy that takes the
word out of Dovecot's CAPA answer, so the reader fetches one TOP at a time. The sequential bare
client is skipped where one run would take longer than --sequential-limit (its time is then 2n
round trips and is shown as an estimate).
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

import compare  # bench/, beside this script

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def timed(argv, env):
    time_file = os.path.join(os.environ.get("TMPDIR", "/tmp"), "fast-receive-time.txt")
    elapsed, _, rss = compare.timed_run(argv[0], argv, env, time_file, subprocess.DEVNULL, 900)
    return elapsed, rss


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--bench-bin", required=True)
    parser.add_argument("--scratch", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--rtts", default="0,2,20,50")
    parser.add_argument("--counts", default="200,2000")
    parser.add_argument("--sequential-limit", type=float, default=20.0)
    parser.add_argument("--out")
    args = parser.parse_args()
    scratch = os.path.abspath(args.scratch)
    os.makedirs(scratch, exist_ok=True)
    subprocess.run([sys.executable, os.path.join(HERE, "make_data.py"), os.path.join(scratch, "data")], check=True,
                   stdout=subprocess.DEVNULL)
    source = os.path.join(scratch, "data", "receive")
    names = sorted(os.listdir(source))
    reader = os.path.join(os.path.abspath(args.build), "mailreader")
    proxy = os.path.join(os.path.abspath(args.bench_bin), "latency_proxy")
    bare = os.path.join(os.path.abspath(args.bench_bin), "bare_client")
    rtts = [float(r) for r in args.rtts.split(",")]
    counts = [int(c) for c in args.counts.split(",")]

    lines = ["| messages | round trip ms | contender | median s | ratio to pipelined floor | "
             "ratio to sequential bare | peak RSS MB |", "|---|---|---|---|---|---|---|"]
    processes = []
    states = []
    try:
        for count in counts:
            box = os.path.join(scratch, f"box{count}")
            shutil.rmtree(box, ignore_errors=True)
            os.makedirs(box)
            for name in names[:count]:
                shutil.copy(os.path.join(source, name), box)
            state = os.path.join(scratch, f"state{count}")
            subprocess.run([os.path.join(ROOT, "scripts", "dovecot-test-server.sh"), "start", state, box], check=True,
                           stdout=subprocess.DEVNULL)
            states.append(state)
            server = compare.server(state)
            env = dict(os.environ)
            env["MAILREADER_PASSWORD"] = server["password"]
            env["XDG_CONFIG_HOME"] = "/nonexistent"
            for rtt in rtts:
                ports = {}
                for hide in (False, True):
                    if rtt == 0 and not hide:
                        ports[hide] = server["port"]
                        continue
                    port = compare.free_port()
                    argv = [proxy, str(port), server["port"], str(rtt / 2)] + (["--hide-pipelining"] if hide else [])
                    processes.append(subprocess.Popen(argv))
                    ports[hide] = str(port)
                time.sleep(0.3)
                cold_home = os.path.join(scratch, "cache-cold")
                warm_home = os.path.join(scratch, "cache-warm")
                def reader_argv(port):
                    return [reader, "--host", "127.0.0.1", "--port", port, "--user", server["user"], "--auth", "user", "--list"]
                def cold():
                    shutil.rmtree(cold_home, ignore_errors=True)
                    return timed(reader_argv(ports[False]), dict(env, XDG_CACHE_HOME=cold_home))
                # The cache is kept by server, port and user: each port's is warmed by a run of its own.
                shutil.rmtree(warm_home, ignore_errors=True)
                for hide in (False, True):
                    timed(reader_argv(ports[hide]), dict(env, XDG_CACHE_HOME=warm_home))
                contenders = {
                    "reader --list --no-cache": lambda: timed(reader_argv(ports[False]) + ["--no-cache"], env),
                    "reader --list, cold cache": cold,
                    "reader --list, warm cache": lambda: timed(reader_argv(ports[False]),
                                                               dict(env, XDG_CACHE_HOME=warm_home)),
                    "reader --list, warm cache, no PIPELINING": lambda: timed(reader_argv(ports[True]),
                                                                              dict(env, XDG_CACHE_HOME=warm_home)),
                    "bare pipelined TOP+LIST (floor)": lambda: timed(
                        [bare, "127.0.0.1", ports[False], server["user"], "pipelined"], env),
                }
                sequential_estimate = 2 * count * rtt / 1000
                if sequential_estimate <= args.sequential_limit:
                    contenders["bare sequential TOP+LIST"] = lambda: timed(
                        [bare, "127.0.0.1", ports[False], server["user"], "toplist"], env)
                results = {name: [] for name in contenders}
                for _ in range(args.runs):
                    for name, run in contenders.items():
                        results[name].append(run())
                medians = {name: statistics.median(s for s, _ in runs) for name, runs in results.items()}
                floor = medians["bare pipelined TOP+LIST (floor)"]
                sequential = medians.get("bare sequential TOP+LIST")
                for name, runs in results.items():
                    to_sequential = f"{medians[name] / sequential:.2f}" if sequential else \
                        f"~{medians[name] / sequential_estimate:.3f} (est.)"
                    rss = max(r for _, r in runs) / 1024
                    lines.append(f"| {count} | {rtt:g} | {name} | {medians[name]:.3f} | "
                                 f"{medians[name] / floor:.2f} | {to_sequential} | {rss:.1f} |")
                for p in processes:
                    p.kill()
                    p.wait()
                processes.clear()
    finally:
        for p in processes:
            p.kill()
        for state in states:
            subprocess.run([os.path.join(ROOT, "scripts", "dovecot-test-server.sh"), "stop", state],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    text = "\n".join(lines) + "\n"
    print(text)
    if args.out:
        with open(args.out, "w") as f:
            f.write(text)


if __name__ == "__main__":
    main()
