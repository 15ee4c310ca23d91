#!/usr/bin/env python3
"""Receive in the window against --list of the same mailbox: 2,000 and 20,000 messages.

    bench/window_receive.py --build DIR --bench-bin DIR --scratch DIR [--runs N] [--counts 2000,20000]
                            [--out FILE]

DIR/mailreader is the reader; --bench-bin holds window_receive (the form on the Qt backend,
offscreen, design reading, no header cache: the seconds from the Receive click until the list shows
every row). The mailboxes repeat bench/make_data.py's receive set up to N messages, each served by a
private Dovecot (scripts/dovecot-test-server.sh), stopped at the end. "--list" is the whole run of
`mailreader --list --no-cache` (start, login, list, QUIT); the window's figure is its Receive alone.
Targets: the window's Receive of 2,000 within 1.5 x --list + 0.1 s, of 20,000 within 2 s.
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--bench-bin", required=True)
    parser.add_argument("--scratch", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--counts", default="2000,20000")
    parser.add_argument("--out")
    args = parser.parse_args()
    scratch = os.path.abspath(args.scratch)
    os.makedirs(scratch, exist_ok=True)
    subprocess.run([sys.executable, os.path.join(HERE, "make_data.py"), os.path.join(scratch, "data")], check=True,
                   stdout=subprocess.DEVNULL)
    source = os.path.join(scratch, "data", "receive")
    names = sorted(os.listdir(source))
    reader = os.path.join(os.path.abspath(args.build), "mailreader")
    window = os.path.join(os.path.abspath(args.bench_bin), "window_receive")

    lines = ["| messages | contender | median s | runs s | target |", "|---|---|---|---|---|"]
    states = []
    try:
        for count in [int(c) for c in args.counts.split(",")]:
            box = os.path.join(scratch, f"window-box{count}")
            if not os.path.isdir(box) or len(os.listdir(box)) != count:
                shutil.rmtree(box, ignore_errors=True)
                os.makedirs(box)
                for i in range(count):
                    shutil.copy(os.path.join(source, names[i % len(names)]), os.path.join(box, f"{i + 1:06}.eml"))
            state = os.path.join(scratch, f"window-state{count}")
            subprocess.run([os.path.join(ROOT, "scripts", "dovecot-test-server.sh"), "start", state, box], check=True,
                           stdout=subprocess.DEVNULL)
            states.append(state)
            server = compare.server(state)
            env = dict(os.environ, MAILREADER_PASSWORD=server["password"], XDG_CONFIG_HOME="/nonexistent",
                       QT_QPA_PLATFORM="offscreen")
            listing_argv = [reader, "--host", "127.0.0.1", "--port", server["port"], "--user", server["user"], "--auth", "user",
                            "--list", "--no-cache"]
            window_argv = [window, "127.0.0.1", server["port"], server["user"]]
            # One run of each first: Dovecot indexes the mailbox on its first session.
            subprocess.run(listing_argv, env=env, check=True, stdout=subprocess.DEVNULL)
            listing, windowed = [], []
            for _ in range(args.runs):
                started = time.monotonic()
                subprocess.run(listing_argv, env=env, check=True, stdout=subprocess.DEVNULL)
                listing.append(time.monotonic() - started)
                done = subprocess.run(window_argv, env=env, check=True, stdout=subprocess.PIPE, text=True)
                seconds, rows = done.stdout.split()
                if int(rows) != count:
                    raise SystemExit(f"window_receive listed {rows} rows of {count}")
                windowed.append(float(seconds))
            list_median = statistics.median(listing)
            window_median = statistics.median(windowed)
            target = 1.5 * list_median + 0.1 if count <= 2000 else 2.0
            verdict = "met" if window_median <= target else "missed"
            lines.append(f"| {count} | mailreader --list --no-cache | {list_median:.3f} | "
                         f"{' '.join(f'{s:.3f}' for s in listing)} | |")
            lines.append(f"| {count} | window Receive (offscreen) | {window_median:.3f} | "
                         f"{' '.join(f'{s:.3f}' for s in windowed)} | ≤ {target:.2f} s: {verdict} |")
    finally:
        for state in states:
            subprocess.run([os.path.join(ROOT, "scripts", "dovecot-test-server.sh"), "stop", state],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    report = "\n".join(["### window Receive against --list (design reading, no cache)", ""] + lines) + "\n"
    print(report)
    if args.out:
        with open(args.out, "w") as out:
            out.write(report)


if __name__ == "__main__":
    main()
