#!/usr/bin/env python3
"""The peer of the reader's --list in Python's standard library, pipelined: log in with poplib, send
LIST and every "TOP n 0" in one batch (a thread writes while the replies are read), take Subject,
From and Date from each header as they stand (the first of each name, folded lines joined; nothing
decoded) and print them with the size, one line per message.

    py_list.py HOST PORT USER        (the password from MAILREADER_PASSWORD)
"""

import os
import poplib
import sys
import threading


def main():
    host, port, user = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    pop = poplib.POP3(host, port)
    pop.user(user)
    pop.pass_(os.environ["MAILREADER_PASSWORD"])
    count = pop.stat()[0]
    batch = b"LIST\r\n" + b"".join(b"TOP %d 0\r\n" % n for n in range(1, count + 1))
    writer = threading.Thread(target=pop.sock.sendall, args=(batch,))
    writer.start()
    sizes = {}
    for entry in pop._getlongresp()[1]:
        number, size = entry.split()[:2]
        sizes[int(number)] = int(size)
    out = sys.stdout.buffer
    for n in range(1, count + 1):
        fields = {}
        name = None
        for line in pop._getlongresp()[1]:
            if line[:1] in (b" ", b"\t") and name:
                fields[name] += line
                continue
            name, colon, value = line.partition(b":")
            name = name.strip().lower() if colon else None
            if name in (b"subject", b"from", b"date") and name not in fields:
                fields[name] = value.strip()
            else:
                name = None
        out.write(b"\t".join([fields.get(b"subject", b""), fields.get(b"from", b""), fields.get(b"date", b""),
                              b"%dk" % (sizes.get(n, 0) // 1024)]) + b"\n")
    writer.join()
    pop.quit()


if __name__ == "__main__":
    main()
