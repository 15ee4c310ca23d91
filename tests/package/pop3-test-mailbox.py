#!/usr/bin/env python3
"""A POP3 server on loopback with a small mailbox, for the desktop tests of the window.

    pop3-test-mailbox.py PORTFILE LOGFILE

Listens on 127.0.0.1 at a port the system chooses, writes that port to PORTFILE, and serves one
client after another (any user and password) until it is ended. Every command it receives goes to
LOGFILE, a line each. The mailbox: a plain message, an HTML one with an attachment, and a third whose
RETR is never answered (the client waits until it gives up or closes the connection).
"""
import base64
import os
import socket
import sys

MESSAGES = [
    "From: Alice <alice@example.org>\r\nTo: me@example.org\r\nDate: Mon, 14 Dec 2026 09:30:00 +0000\r\n"
    "Subject: Agenda\r\n\r\nThe agenda for Monday.\r\n",
    "From: Bob <bob@example.org>\r\nTo: me@example.org\r\nCc: team@example.org\r\n"
    "Date: Tue, 15 Dec 2026 16:05:00 +0000\r\nSubject: Quarterly report\r\n"
    "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
    "--b\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
    "<html><body><h2>Quarterly report</h2><p>Sales rose by <b>12%</b>; the figures are "
    "<a href=\"https://example.org/report\">online</a> and attached.</p>"
    "<img src=\"http://127.0.0.1:9/track.png\"></body></html>\r\n"
    "--b\r\nContent-Type: application/pdf; name=\"report.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
    + base64.encodebytes(b"%PDF-1.4 " + bytes(range(256)) * 8).decode().replace("\n", "\r\n")
    + "--b--\r\n",
    "From: Carol <carol@example.org>\r\nTo: me@example.org\r\nDate: Wed, 16 Dec 2026 08:00:00 +0000\r\n"
    "Subject: Never arrives\r\n\r\nThis is never sent.\r\n",
]
MESSAGES = [m.encode() for m in MESSAGES]
STALLED = 3


def header(message):
    return message[: message.index(b"\r\n\r\n") + 4]


def serve(client, log):
    lines = client.makefile("rb")
    client.sendall(b"+OK ready\r\n")
    for line in lines:
        command = line.decode(errors="replace").strip()
        log.write(command.split(" ")[0] if command.upper().startswith("PASS") else command)
        log.write("\n")
        log.flush()
        words = command.upper().split()
        verb = words[0] if words else ""
        number = int(words[1]) if len(words) > 1 and words[1].isdigit() else 0
        if verb == "STAT":
            client.sendall(b"+OK %d %d\r\n" % (len(MESSAGES), sum(map(len, MESSAGES))))
        elif verb == "LIST" and 1 <= number <= len(MESSAGES):
            client.sendall(b"+OK %d %d\r\n" % (number, len(MESSAGES[number - 1])))
        elif verb in ("LIST", "UIDL", "CAPA") and not number:
            client.sendall(b"-ERR not here\r\n")
        elif verb == "TOP" and 1 <= number <= len(MESSAGES):
            client.sendall(b"+OK\r\n" + header(MESSAGES[number - 1]) + b".\r\n")
        elif verb == "RETR" and number == STALLED:
            pass
        elif verb == "RETR" and 1 <= number <= len(MESSAGES):
            client.sendall(b"+OK\r\n" + MESSAGES[number - 1] + b".\r\n")
        elif verb == "QUIT":
            client.sendall(b"+OK bye\r\n")
            break
        else:
            client.sendall(b"+OK\r\n")
    client.close()


def main():
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    with open(sys.argv[1] + ".tmp", "w") as f:
        f.write(str(listener.getsockname()[1]))
    os.rename(sys.argv[1] + ".tmp", sys.argv[1])
    with open(sys.argv[2], "a") as log:
        while True:
            client, _ = listener.accept()
            try:
                serve(client, log)
            except OSError:
                client.close()


main()
