#!/usr/bin/env python3
"""A cold Receive of a large mailbox over a link with delay: the reader's --list against the pipelined
floor (bench/bare_client) and Python's poplib pipelined (bench/py_list.py), then the system calls of a
cold list and the peak RSS of a list of a very large mailbox.

    bench/receive_scale.py --build DIR --bench-bin DIR --scratch DIR [--runs N] [--rtts 0,20,50]
                           [--counts 200,2000,20000] [--strace-count 20000] [--rss-count 100000]
                           [--out FILE]

DIR/mailreader is the reader; --bench-bin holds latency_proxy and bare_client. The mailboxes repeat
bench/make_data.py's receive set up to N messages, each served by a private Dovecot
(scripts/dovecot-test-server.sh, started with the first message; the others are written straight
into its maildir, which the server takes in at the next session: the script's copy of one file at a
time would take many minutes for 100,000). Rounds alternate the contenders; the figures are medians,
with the ratio to the floor also as the median of each round's own ratio. At a round trip of 0 the
clients connect directly; otherwise through latency_proxy, which delays each direction by half.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

import compare  # bench/, beside this script

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
PYTHON = compare.PYTHON


def start_box(scratch, source, names, count):
    """A private Dovecot serving count messages; returns its state folder."""
    first = os.path.join(scratch, f"scale-first{count}")
    shutil.rmtree(first, ignore_errors=True)
    os.makedirs(first)
    shutil.copy(os.path.join(source, names[0]), first)
    state = os.path.join(scratch, f"scale-state{count}")
    subprocess.run([os.path.join(ROOT, "scripts", "dovecot-test-server.sh"), "start", state, first], check=True,
                   stdout=subprocess.DEVNULL)
    with open(os.path.join(state, "runtime")) as f:
        cur = os.path.join(f.read().strip(), "home", "mailtest", "Maildir", "cur")
    owner = os.stat(os.path.join(cur, os.listdir(cur)[0]))
    contents = {}
    for n in range(2, count + 1):
        name = names[(n - 1) % len(names)]
        if name not in contents:
            with open(os.path.join(source, name), "rb") as f:
                contents[name] = f.read()
        # The name the start script gives message n: Dovecot numbers the messages in name order.
        path = os.path.join(cur, f"{1000000000 + n}.M{n}P1.mailreader-test:2,S")
        with open(path, "wb") as f:
            f.write(contents[name])
        os.chown(path, owner.st_uid, owner.st_gid)
    return state


def stop_box(state):
    subprocess.run([os.path.join(ROOT, "scripts", "dovecot-test-server.sh"), "stop", state],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def syscalls(argv, env, out):
    """strace -c of one run: calls by system call."""
    subprocess.run(["strace", "-f", "-c", "-o", out] + argv, env=env, stdout=subprocess.DEVNULL, check=True)
    calls = {}
    with open(out) as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 5 and re.fullmatch(r"[0-9.]+", fields[0]) and fields[-1] != "total":
                calls[fields[-1]] = int(fields[3])
    return calls


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--bench-bin", required=True)
    parser.add_argument("--scratch", required=True)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--rtts", default="0,20,50")
    parser.add_argument("--counts", default="200,2000,20000")
    parser.add_argument("--strace-count", type=int, default=20000)
    parser.add_argument("--rss-count", type=int, default=100000)
    parser.add_argument("--out")
    args = parser.parse_args()
    scratch = os.path.abspath(args.scratch)
    os.makedirs(scratch, exist_ok=True)
    subprocess.run([PYTHON, os.path.join(HERE, "make_data.py"), os.path.join(scratch, "data")], check=True,
                   stdout=subprocess.DEVNULL)
    source = os.path.join(scratch, "data", "receive")
    names = sorted(os.listdir(source))
    reader = os.path.join(os.path.abspath(args.build), "mailreader")
    proxy = os.path.join(os.path.abspath(args.bench_bin), "latency_proxy")
    bare = os.path.join(os.path.abspath(args.bench_bin), "bare_client")
    rtts = [float(r) for r in args.rtts.split(",")]
    counts = [int(c) for c in args.counts.split(",")]
    cold_home = os.path.join(scratch, "scale-cache-cold")
    warm_home = os.path.join(scratch, "scale-cache-warm")

    table = ["| messages | round trip ms | contender | median s | ratio to floor (of medians) | "
             "ratio to floor (by rounds) | CPU s | peak RSS MB |", "|---|---|---|---|---|---|---|---|"]
    report = []
    processes = []
    states = []

    def contenders(server, port, env):
        def reader_argv(extra=()):
            return [reader, "--host", "127.0.0.1", "--port", port, "--user", server["user"], "--auth", "user", "--list", *extra]

        def cold():
            shutil.rmtree(cold_home, ignore_errors=True)
            return compare.timed_run(reader, reader_argv(), dict(env, XDG_CACHE_HOME=cold_home),
                                     time_file, subprocess.DEVNULL, 900)

        def run(argv, run_env):
            return lambda: compare.timed_run(argv[0], argv, run_env, time_file, subprocess.DEVNULL, 900)

        return {
            "reader --list, cold cache": cold,
            "reader --list, warm cache": run(reader_argv(), dict(env, XDG_CACHE_HOME=warm_home)),
            "bare pipelined TOP+LIST (floor)": run([bare, "127.0.0.1", port, server["user"], "pipelined"], env),
            "python poplib pipelined": run([PYTHON, os.path.join(HERE, "py_list.py"), "127.0.0.1", port,
                                            server["user"]], env),
        }

    time_file = os.path.join(os.environ.get("TMPDIR", "/tmp"), "receive-scale-time.txt")
    try:
        for count in sorted(set(counts + [args.strace_count, args.rss_count])):
            state = start_box(scratch, source, names, count)
            states.append(state)
            server = compare.server(state)
            env = dict(os.environ, MAILREADER_PASSWORD=server["password"], XDG_CONFIG_HOME="/nonexistent")
            # Dovecot indexes the mailbox on its first session.
            subprocess.run([reader, "--host", "127.0.0.1", "--port", server["port"], "--user", server["user"], "--auth", "user",
                            "--list", "--no-cache"], env=env, stdout=subprocess.DEVNULL, check=True)
            if count in counts:
                for rtt in rtts:
                    port = server["port"]
                    if rtt > 0:
                        port = str(compare.free_port())
                        processes.append(subprocess.Popen([proxy, port, server["port"], str(rtt / 2)]))
                        time.sleep(0.3)
                    shutil.rmtree(warm_home, ignore_errors=True)
                    subprocess.run([reader, "--host", "127.0.0.1", "--port", port, "--user", server["user"], "--auth", "user",
                                    "--list"], env=dict(env, XDG_CACHE_HOME=warm_home), stdout=subprocess.DEVNULL,
                                   check=True)
                    runs = contenders(server, port, env)
                    results = {name: [] for name in runs}
                    for _ in range(args.runs):
                        for name, run in runs.items():
                            results[name].append(run())
                    floor_name = "bare pipelined TOP+LIST (floor)"
                    floor = statistics.median(s for s, _, _ in results[floor_name])
                    for name, rounds in results.items():
                        median = statistics.median(s for s, _, _ in rounds)
                        by_rounds = statistics.median(r[0] / f[0] for r, f in zip(rounds, results[floor_name]))
                        cpu = statistics.median(c for _, c, _ in rounds)
                        rss = max(m for _, _, m in rounds) / 1024
                        table.append(f"| {count} | {rtt:g} | {name} | {median:.3f} | {median / floor:.2f} | "
                                     f"{by_rounds:.2f} | {cpu:.2f} | {rss:.1f} |")
                    for p in processes:
                        p.kill()
                        p.wait()
                    processes.clear()
            if count == args.strace_count:
                report += ["", f"### system calls of a cold list of {count} messages (strace -c, round trip 0)", "",
                           "| contender | total | write | sendto | read | recvfrom | poll |", "|---|---|---|---|---|---|---|"]
                shutil.rmtree(cold_home, ignore_errors=True)
                for name, argv, run_env in [
                        ("reader --list, cold cache", [reader, "--host", "127.0.0.1", "--port", server["port"],
                                                       "--user", server["user"], "--auth", "user", "--list"],
                         dict(env, XDG_CACHE_HOME=cold_home)),
                        ("bare pipelined TOP+LIST (floor)", [bare, "127.0.0.1", server["port"], server["user"],
                                                             "pipelined"], env)]:
                    calls = syscalls(argv, run_env, os.path.join(scratch, "scale-strace.txt"))
                    report.append(f"| {name} | {sum(calls.values())} | " + " | ".join(
                        str(calls.get(c, 0)) for c in ("write", "sendto", "read", "recvfrom", "poll")) + " |")
            if count == args.rss_count:
                report += ["", f"### peak RSS of a list of {count} messages (round trip 0, one run each)", "",
                           "| contender | s | CPU s | peak RSS MB |", "|---|---|---|---|"]
                shutil.rmtree(cold_home, ignore_errors=True)
                reader_argv = [reader, "--host", "127.0.0.1", "--port", server["port"], "--user", server["user"], "--auth", "user",
                               "--list"]
                for name, argv, run_env in [
                        ("reader --list --no-cache", reader_argv + ["--no-cache"], env),
                        ("reader --list, cold cache", reader_argv, dict(env, XDG_CACHE_HOME=cold_home)),
                        ("reader --list, warm cache", reader_argv, dict(env, XDG_CACHE_HOME=cold_home)),
                        ("bare pipelined TOP+LIST (floor)", [bare, "127.0.0.1", server["port"], server["user"],
                                                             "pipelined"], env),
                        ("python poplib pipelined", [PYTHON, os.path.join(HERE, "py_list.py"), "127.0.0.1",
                                                     server["port"], server["user"]], env)]:
                    seconds, cpu, rss = compare.timed_run(argv[0], argv, run_env, time_file, subprocess.DEVNULL, 900)
                    report.append(f"| {name} | {seconds:.2f} | {cpu:.2f} | {rss / 1024:.1f} |")
            stop_box(state)
            states.remove(state)
    finally:
        for p in processes:
            p.kill()
        for state in states:
            stop_box(state)
    text = "\n".join(["### cold --list against the floor and Python", ""] + table + report) + "\n"
    print(text)
    if args.out:
        with open(args.out, "w") as f:
            f.write(text)


if __name__ == "__main__":
    main()
