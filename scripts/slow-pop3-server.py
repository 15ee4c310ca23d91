#!/usr/bin/env python3
"""A POP3 server on loopback with one large message that it sends slowly, for pictures of the window
during a long View: scripts/screenshot.sh --long-view starts it.

    slow-pop3-server.py PORTFILE [BYTES_PER_SECOND]

Listens on 127.0.0.1 at a port the system chooses, writes that port to PORTFILE, serves one client
(any user and password), and ends when that client goes.
"""
import base64
import socket
import sys
import time

rate = int(sys.argv[2]) if len(sys.argv) > 2 else 40000
attachment = base64.encodebytes(bytes(range(256)) * 1600).decode().replace("\n", "\r\n")
message = (
    "From: =?big5?B?s6+kaqTl?= <chen@example.com>\r\n"
    "Date: Tue, 15 Dec 2026 10:00:00 +0800\r\n"
    "Subject: =?big5?B?qXWr17P4p2k=?=\r\n"
    "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
    "--b\r\nContent-Type: text/plain\r\n\r\nThe quarterly report is attached.\r\n"
    "--b\r\nContent-Type: application/pdf; name=\"report.pdf\"\r\n"
    "Content-Transfer-Encoding: base64\r\n\r\n" + attachment + "--b--\r\n"
).encode()
header = message[: message.index(b"\r\n\r\n") + 4]

listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(1)
with open(sys.argv[1], "w") as f:
    f.write(str(listener.getsockname()[1]))
client, _ = listener.accept()
lines = client.makefile("rb")
client.sendall(b"+OK ready\r\n")
for line in lines:
    command = line.decode(errors="replace").strip().upper()
    if command.startswith("STAT"):
        client.sendall(b"+OK 1 %d\r\n" % len(message))
    elif command.startswith("LIST"):
        client.sendall(b"+OK 1 %d\r\n" % len(message))
    elif command.startswith("TOP"):
        client.sendall(b"+OK\r\n" + header + b".\r\n")
    elif command.startswith("RETR"):
        client.sendall(b"+OK\r\n")
        for start in range(0, len(message), rate // 10):
            client.sendall(message[start : start + rate // 10])
            time.sleep(0.1)
        client.sendall(b".\r\n")
    elif command.startswith("QUIT"):
        client.sendall(b"+OK bye\r\n")
        break
    else:
        client.sendall(b"+OK\r\n")
client.close()
