#!/usr/bin/env python3
"""The peer of the reader's View in Python's standard library: fetch message N with poplib, parse it
with email, and store what the reader stores: the attachment's decoded bytes in OUT_FILE, the text
parts' decoded bytes in OUT_FILE.txt.

    MAILREADER_PASSWORD=... bench/py_view.py HOST PORT USER N OUT_FILE

Written the way such a script usually is: the whole message in memory, parsed in one piece.
"""
import email
import os
import poplib
import sys


def main():
    if len(sys.argv) != 6:
        raise SystemExit(__doc__)
    host, port, user, number, out = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4]), sys.argv[5]
    pop = poplib.POP3(host, port)
    pop.user(user)
    pop.pass_(os.environ["MAILREADER_PASSWORD"])
    _, lines, _ = pop.retr(number)
    pop.quit()

    message = email.message_from_bytes(b"\r\n".join(lines))
    with open(out, "wb") as attachment, open(out + ".txt", "wb") as text:
        for part in message.walk():
            if part.is_multipart():
                continue
            payload = part.get_payload(decode=True)
            if part.get_filename() or part.get_content_disposition() == "attachment":
                attachment.write(payload)
            else:
                text.write(payload)


if __name__ == "__main__":
    main()
