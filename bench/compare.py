#!/usr/bin/env python3
"""Times whole runs of the reader and of its peers against the same Dovecot, side by side.

    bench/compare.py --build DIR --scratch DIR --view-state DIR --receive-state DIR [--runs N]
                     [--only view|receive] [--out FILE]

bench/run.sh prepares everything and calls this; see there. Each round runs every contender of a
group once, in an order that rotates from round to round, so that a slow spell of the (shared)
machine is spread over all of them. Every run goes through /usr/bin/time -v for its peak RSS. The
figures are medians; the ratios come from the medians of the same rounds.

Before the timed rounds a warm-up round checks that each contender did the job (the attachment's
bytes, the message's size, the number of rows), so a fast figure of a failed run cannot slip in.
"""
import argparse
import datetime
import filecmp
import os
import platform
import shutil
import statistics
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON = "/usr/bin/python3"


def server(state):
    def read(name):
        with open(os.path.join(state, name)) as f:
            return f.read().strip()

    return {"port": read("port"), "user": read("user"), "password": read("password")}


def free_port():
    """A TCP port on loopback that nothing listens on now."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def timed_run(name, argv, env, time_file, stdout, timeout):
    """Runs argv under /usr/bin/time -v: its wall-clock seconds, CPU seconds and peak RSS in KB."""
    start = time.perf_counter()
    result = subprocess.run(["/usr/bin/time", "-v", "-o", time_file] + argv, env=env, stdout=stdout,
                            stderr=subprocess.PIPE, timeout=timeout)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        raise SystemExit(f"{name} failed ({result.returncode}): {result.stderr.decode(errors='replace')}")
    rss = None
    cpu = 0.0
    with open(time_file) as f:
        for line in f:
            if "Maximum resident set size" in line:
                rss = int(line.rsplit(":", 1)[1])
            elif "User time (seconds)" in line or "System time (seconds)" in line:
                cpu += float(line.rsplit(":", 1)[1])
    return elapsed, cpu, rss


class Contender:
    def __init__(self, name, argv, server, stdout=None, tmpdir=None, check=None):
        self.name = name
        self.argv = argv
        self.server = server
        self.stdout = stdout
        self.tmpdir = tmpdir
        self.check = check
        self.seconds = []
        self.cpu_seconds = []
        self.rss_kb = []

    def run(self, scratch):
        env = dict(os.environ)
        env["MAILREADER_PASSWORD"] = self.server["password"]
        if self.tmpdir:
            shutil.rmtree(self.tmpdir, ignore_errors=True)
            os.makedirs(self.tmpdir)
            env["TMPDIR"] = self.tmpdir
        out = open(self.stdout, "wb") if self.stdout else subprocess.DEVNULL
        try:
            return timed_run(self.name, self.argv, env, os.path.join(scratch, "time.txt"), out, 300)
        finally:
            if self.stdout:
                out.close()

    def verify(self):
        if self.check:
            problem = self.check()
            if problem:
                raise SystemExit(f"{self.name}: {problem}")


def files_in(folder):
    return sorted(os.path.join(folder, f) for f in os.listdir(folder)) if os.path.isdir(folder) else []


def same_file(expected):
    def check_file(path):
        if not os.path.exists(path):
            return f"{path} is missing"
        if not filecmp.cmp(path, expected, shallow=False):
            return f"{path} differs from {expected}"
        return None

    return check_file


def groups(args):
    scratch = args.scratch
    data = os.path.join(scratch, "data")
    work = os.path.join(scratch, "work")
    os.makedirs(work, exist_ok=True)
    reader = os.path.join(args.build, "mailreader")
    bare = os.path.join(args.build, "bench", "bare_client")
    expected_attachment = os.path.join(data, "expected", "attachment.bin")
    result = {}

    if args.only in (None, "view"):
        v = server(args.view_state)
        login = ["--host", "127.0.0.1", "--port", v["port"], "--user", v["user"], "--auth", "user"]
        netrc = os.path.join(work, "netrc")
        with open(os.open(netrc, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
            f.write(f"machine 127.0.0.1 login {v['user']} password {v['password']}\n")
        big_size = os.path.getsize(files_in(os.path.join(data, "view"))[0])

        def reader_attachment(tmp, expected=expected_attachment):
            def check():
                stored = files_in(tmp)
                if len(stored) != 1:
                    return f"expected one stored attachment in {tmp}, found {len(stored)}"
                return same_file(expected)(stored[0])

            return check

        def size_at_least(path, size):
            return lambda: None if os.path.getsize(path) >= size else f"{path} holds {os.path.getsize(path)} bytes"

        tmp1 = os.path.join(work, "reader-tmp")
        result["view 50 MB multipart (message 1)"] = [
            Contender("mailreader --view 1", [reader] + login + ["--view", "1"], v,
                      stdout=os.path.join(work, "view1.txt"), tmpdir=tmp1, check=reader_attachment(tmp1)),
            Contender("curl RETR 1 to a file", ["curl", "-s", "--netrc-file", netrc,
                      f"pop3://127.0.0.1:{v['port']}/1", "-o", os.path.join(work, "curl1.eml")], v,
                      check=size_at_least(os.path.join(work, "curl1.eml"), big_size)),
            Contender("python poplib+email", [PYTHON, os.path.join(HERE, "py_view.py"), "127.0.0.1", v["port"],
                      v["user"], "1", os.path.join(work, "py1.bin")], v,
                      check=lambda: same_file(expected_attachment)(os.path.join(work, "py1.bin"))),
            Contender("mailreader --check", [reader] + login + ["--check"], v),
            Contender("full reading: mailreader --view 1 --reading full",
                      [reader] + login + ["--view", "1", "--reading", "full"], v,
                      stdout=os.path.join(work, "view1-full.txt"), tmpdir=tmp1, check=reader_attachment(tmp1)),
        ]
        tmp3 = os.path.join(work, "reader-tmp3")
        expected_small = os.path.join(data, "expected", "small-attachment.bin")
        result["view 5 MB multipart, a tenth of message 1's attachment (message 3)"] = [
            Contender("mailreader --view 3", [reader] + login + ["--view", "3"], v,
                      stdout=os.path.join(work, "view3.txt"), tmpdir=tmp3,
                      check=reader_attachment(tmp3, expected_small)),
            Contender("curl RETR 3 to a file", ["curl", "-s", "--netrc-file", netrc,
                      f"pop3://127.0.0.1:{v['port']}/3", "-o", os.path.join(work, "curl3.eml")], v),
        ]
        tmp2 = os.path.join(work, "reader-tmp2")
        result["view 5 MB quoted-printable (message 2)"] = [
            Contender("mailreader --view 2", [reader] + login + ["--view", "2"], v,
                      stdout=os.path.join(work, "view2.txt"), tmpdir=tmp2),
            Contender("full reading: mailreader --view 2 --reading full",
                      [reader] + login + ["--view", "2", "--reading", "full"], v,
                      stdout=os.path.join(work, "view2-full.txt"), tmpdir=tmp2),
            Contender("curl RETR 2 to a file", ["curl", "-s", "--netrc-file", netrc,
                      f"pop3://127.0.0.1:{v['port']}/2", "-o", os.path.join(work, "curl2.eml")], v),
            Contender("python poplib+email", [PYTHON, os.path.join(HERE, "py_view.py"), "127.0.0.1", v["port"],
                      v["user"], "2", os.path.join(work, "py2.bin")], v),
        ]

        tmp4 = os.path.join(work, "reader-tmp4")
        result["view 5 MB HTML-only (message 4)"] = [
            Contender("full reading: mailreader --view 4 --reading full",
                      [reader] + login + ["--view", "4", "--reading", "full"], v,
                      stdout=os.path.join(work, "view4-full.txt"), tmpdir=tmp4),
            Contender("mailreader --view 4", [reader] + login + ["--view", "4"], v,
                      stdout=os.path.join(work, "view4.txt"), tmpdir=tmp4),
            Contender("curl RETR 4 to a file", ["curl", "-s", "--netrc-file", netrc,
                      f"pop3://127.0.0.1:{v['port']}/4", "-o", os.path.join(work, "curl4.eml")], v),
        ]

    if args.only in (None, "receive"):
        r = server(args.receive_state)
        login = ["--host", "127.0.0.1", "--port", r["port"], "--user", r["user"], "--auth", "user"]
        count = len(files_in(os.path.join(data, "receive")))
        listing = os.path.join(work, "list.txt")

        def rows():
            with open(listing, "rb") as f:
                n = sum(1 for _ in f)
            return None if n == count else f"{n} rows for {count} messages"

        # Without the header cache the reader fetches every header, the work the bare client does;
        # bench/fast_receive.py measures the cache.
        result[f"receive {count} messages"] = [
            Contender("mailreader --list --no-cache", [reader] + login + ["--list", "--no-cache"], r, stdout=listing,
                      check=rows),
            Contender("bare TOP n 0 + LIST n", [bare, "127.0.0.1", r["port"], r["user"], "toplist"], r),
            Contender(f"bare {2 * count} NOOP", [bare, "127.0.0.1", r["port"], r["user"], "noop", str(2 * count)], r),
        ]
    return result


def median(values):
    return statistics.median(values) if values else float("nan")


def spread(values):
    """Half the distance between the quartiles, as a share of the median: how noisy the runs were."""
    if len(values) < 4:
        return float("nan")
    q = statistics.quantiles(values, n=4)
    return (q[2] - q[0]) / 2 / statistics.median(values)


def report(result, args, started):
    lines = []
    commit = subprocess.run(["git", "-C", HERE, "rev-parse", "--short", "HEAD"], capture_output=True,
                            text=True).stdout.strip()
    dirty = subprocess.run(["git", "-C", HERE, "status", "--porcelain", "--untracked-files=no"], capture_output=True,
                           text=True).stdout.strip()
    cpu = "?"
    try:
        with open("/proc/cpuinfo") as f:
            cpu = next(line.split(":", 1)[1].strip() for line in f if line.startswith("model name"))
    except (OSError, StopIteration):
        pass
    lines.append(f"- date: {started:%Y-%m-%d %H:%M} (local), {args.runs} rounds")
    lines.append(f"- commit: {commit}{' (with local changes)' if dirty else ''}")
    lines.append(f"- machine: {os.cpu_count()} cores, {cpu}, {platform.system()} {platform.release()}")
    with open("/proc/loadavg") as f:
        lines.append(f"- load average at the end: {' '.join(f.read().split()[:3])}")
    lines.append("")
    for group, contenders in result.items():
        lines.append(f"### {group}")
        lines.append("")
        lines.append("| run | median s | min s | max s | noise ± | CPU s (user+sys) | peak RSS MB |")
        lines.append("| --- | ---: | ---: | ---: | ---: | ---: | ---: |")
        for c in contenders:
            lines.append(f"| {c.name} | {median(c.seconds):.3f} | {min(c.seconds):.3f} | {max(c.seconds):.3f} | "
                         f"{spread(c.seconds) * 100:.0f} % | {median(c.cpu_seconds):.3f} | "
                         f"{median(c.rss_kb) / 1024:.1f} |")
        lines.append("")
    lines.append("### ratios (medians of the same rounds)")
    lines.append("")
    ratios = []

    def ratio(a, b):
        """The ratio of the medians, and the median of the ratios of each round (a and b ran in the
        same round, close in time, so a slow spell of the machine affects both alike)."""
        paired = median([x / y for x, y in zip(a.seconds, b.seconds)])
        return median(a.seconds) / median(b.seconds), paired

    def find(group_part, name_prefix):
        for group, contenders in result.items():
            if group_part in group:
                for c in contenders:
                    if c.name.startswith(name_prefix):
                        return c
        return None

    view1, curl1, py1, check = (find("50 MB", "mailreader --view"), find("50 MB", "curl"),
                                find("50 MB", "python"), find("50 MB", "mailreader --check"))
    def memory(a, b):
        difference = (median(a.rss_kb) - median(b.rss_kb)) / 1024
        return difference, difference

    if view1:
        ratios.append(("View 50 MB / curl raw RETR", ratio(view1, curl1), "≤ 1.00"))
        ratios.append(("Python / View 50 MB", ratio(py1, view1), "≥ 5"))
        ratios.append(("peak RSS View 50 MB − --check (MB)", memory(view1, check), "≤ 16"))
    full1 = find("50 MB", "full reading")
    if view1 and full1:
        ratios.append(("View 50 MB full reading / design", ratio(full1, view1), "≤ 1.10"))
        ratios.append(("peak RSS View 50 MB full reading − design (MB)", memory(full1, view1), "≤ 2"))
    view3 = find("message 3", "mailreader")
    if view1 and view3:
        ratios.append(("peak RSS View 50 MB − View 5 MB multipart (MB)", memory(view1, view3), "≈ 0"))
    view2, curl2, py2 = find("quoted", "mailreader"), find("quoted", "curl"), find("quoted", "python")
    if view2:
        ratios.append(("View 5 MB QP / curl raw RETR", ratio(view2, curl2), "≤ 1.2"))
        ratios.append(("Python / View 5 MB QP", ratio(py2, view2), ""))
        ratios.append(("peak RSS View 5 MB QP − --check (MB)", memory(view2, check), "≤ 6"))
    full2 = find("quoted", "full reading")
    if full2:
        ratios.append(("View 5 MB QP full reading / curl raw RETR", ratio(full2, curl2), "≤ 1.2"))
        ratios.append(("peak RSS View 5 MB QP full reading − --check (MB)", memory(full2, check), "≤ 6"))
    full4, view4, curl4 = find("HTML", "full reading"), find("HTML", "mailreader"), find("HTML", "curl")
    if full4:
        ratios.append(("View 5 MB HTML full reading / curl raw RETR", ratio(full4, curl4), "≤ 1.5"))
        ratios.append(("peak RSS View 5 MB HTML full reading − --check (MB)", memory(full4, check), ""))
    if view4:
        ratios.append(("View 5 MB HTML / curl raw RETR", ratio(view4, curl4), ""))
    listing, bare = find("receive", "mailreader"), find("receive", "bare TOP")
    noop = find("receive", "bare " + str(2 * len(files_in(os.path.join(args.scratch, "data", "receive")))))
    if listing:
        ratios.append(("Receive --list / bare TOP+LIST", ratio(listing, bare), "≤ 1.15"))
        ratios.append(("bare TOP+LIST / bare NOOP", ratio(bare, noop), ""))
    lines.append("| ratio | of the medians | median of each round's | target |")
    lines.append("| --- | ---: | ---: | --- |")
    for name, (value, paired), target in ratios:
        lines.append(f"| {name} | {value:.2f} | {paired:.2f} | {target} |")
    lines.append("")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--scratch", required=True)
    parser.add_argument("--view-state", required=True)
    parser.add_argument("--receive-state", required=True)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--only", choices=["view", "receive"])
    parser.add_argument("--out")
    args = parser.parse_args()
    started = datetime.datetime.now()

    result = groups(args)
    for group, contenders in result.items():
        # The view rounds leave gigabytes of written files behind. Their writeback would otherwise
        # land in the next group's rounds, on a 2-core machine, and hit hardest the contender that
        # spends the most CPU per round trip.
        os.sync()
        time.sleep(2)
        print(f"{group}: warm-up and checks", file=sys.stderr)
        for c in contenders:
            c.run(args.scratch)
            c.verify()
        for round_number in range(args.runs):
            shift = round_number % len(contenders)
            for c in contenders[shift:] + contenders[:shift]:
                seconds, cpu, rss = c.run(args.scratch)
                c.seconds.append(seconds)
                c.cpu_seconds.append(cpu)
                c.rss_kb.append(rss)
            print(f"{group}: round {round_number + 1}/{args.runs}", file=sys.stderr)

    text = report(result, args, started)
    print(text)
    if args.out:
        with open(args.out, "w") as f:
            f.write(text)


if __name__ == "__main__":
    main()
