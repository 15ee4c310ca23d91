#!/usr/bin/env python3
"""Writes the sample mailbox: one RFC 5322 file per message, CR LF line ends, so that the size a
POP3 server reports is the file's size. Run it again after changing a message here; the files are
committed so that tests and the demo do not need Python.

Usage: scripts/make-sample-mailbox.py [DIR]   (default tests/data/sample-mailbox)
"""
import base64
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "tests", "data", "sample-mailbox")


def big5_word(text):
    return "=?big5?B?" + base64.b64encode(text.encode("big5")).decode() + "?="


def message(headers, body_lines):
    lines = [f"{k}: {v}" for k, v in headers] + [""] + body_lines
    return ("\r\n".join(lines) + "\r\n").encode("latin-1")


def padded(headers, body_lines, size):
    """The message grown with filler body lines to exactly `size` bytes."""
    data = message(headers, body_lines)
    if len(data) > size:
        raise SystemExit(f"message longer than {size}")
    filler = []
    while len(data) < size:
        missing = size - len(message(headers, body_lines + filler)) - 2
        if missing < 0:
            filler[-1] = filler[-1][:missing]
        else:
            filler.append("x" * min(missing, 70))
        data = message(headers, body_lines + filler)
    return data


def b64_lines(data):
    text = base64.b64encode(data).decode()
    return [text[i:i + 76] for i in range(0, len(text), 76)]


def uue_block(name, data):
    lines = [f"begin 644 {name}"]
    for i in range(0, len(data), 45):
        chunk = data[i:i + 45]
        line = chr(32 + len(chunk))
        chunk += b"\0" * (-len(chunk) % 3)
        for j in range(0, len(chunk), 3):
            n = int.from_bytes(chunk[j:j + 3], "big")
            for shift in (18, 12, 6, 0):
                c = (n >> shift) & 63
                line += "`" if c == 0 else chr(32 + c)
        lines.append(line)
    lines += ["`", "end"]
    return lines


def date(day, time):
    return f"Tue, {day} Dec 2026 {time} +0800"


def common(n, subject, sender, when=None):
    h = [("Return-Path", "<sender@example.com>"), ("Message-ID", f"<sample{n}@example.com>")]
    if when:
        h.append(("Date", when))
    h += [("From", sender), ("To", "reader@example.com"), ("Subject", subject)]
    return h


def pdf_bytes():
    return b"%PDF-1.4\n" + bytes(range(256)) + b"\n%%EOF\n"


def every_byte():
    return bytes(range(256)) * 4


SENDER = "Alice <alice@example.com>"
BIG5_NAME = '"' + "陳大文".encode("big5").decode("latin-1") + '" <chen@example.com>'

messages = []

# 1: Big5 encoded-word subject and sender, exactly 1023 bytes (0k).
messages.append(padded(
    common(1, big5_word("會議通知"), big5_word("陳大文") + " <chen@example.com>", date(1, "09:15:00"))
    + [("MIME-Version", "1.0"), ("Content-Type", "text/plain; charset=big5")],
    ["Meeting at ten.".encode().decode(), ""], 1023))
# 2: plain ASCII subject, exactly 1024 bytes (1k).
messages.append(padded(common(2, "Plain ASCII subject", SENDER, date(2, "10:30:00")), ["Hello there."], 1024))
# 3: empty subject, exactly 2047 bytes (1k).
messages.append(padded(common(3, "", SENDER, date(3, "11:45:30")), ["No subject on this one."], 2047))
# 4: sender with a raw Big5 display name, two Big5 words in the subject.
messages.append(message(
    common(4, big5_word("測試郵件") + " " + big5_word("中文"), BIG5_NAME, date(4, "23:59:59"))
    + [("MIME-Version", "1.0"), ("Content-Type", "text/plain; charset=big5")],
    ["你好".encode("big5").decode("latin-1"), "..a line that began with a dot"]))
# 5: no Date field.
messages.append(message(common(5, "No date here", SENDER), ["This message carries no Date field."]))
# 6: multipart/mixed, a text part and a base64 attachment holding every byte value.
messages.append(message(
    common(6, "Report with attachment", SENDER, date(6, "08:00:00"))
    + [("MIME-Version", "1.0"), ("Content-Type", 'multipart/mixed; boundary="=_outer_6"')],
    ["This is a multi-part message in MIME format.", "--=_outer_6",
     "Content-Type: text/plain; charset=us-ascii", "", "The report is attached.", "",
     "--=_outer_6", "Content-Type: application/octet-stream; name=\"bytes.bin\"",
     "Content-Transfer-Encoding: base64", "Content-Disposition: attachment; filename=\"bytes.bin\"", ""]
    + b64_lines(every_byte()) + ["--=_outer_6--", ""]))
# 7: two attachments; the window shows the second.
messages.append(message(
    common(7, "Two attachments", SENDER, date(7, "12:00:00"))
    + [("MIME-Version", "1.0"), ("Content-Type", "multipart/mixed; boundary=two7")],
    ["--two7", "Content-Type: text/plain", "", "Two files follow.", "--two7",
     "Content-Type: text/plain; name=first.txt", "Content-Transfer-Encoding: base64",
     "Content-Disposition: attachment; filename=first.txt", ""] + b64_lines(b"first file\r\n")
    + ["--two7", "Content-Type: image/png; name=second.png", "Content-Transfer-Encoding: base64",
       "Content-Disposition: attachment; filename=second.png", ""] + b64_lines(b"\x89PNG\r\n\x1a\n" + bytes(64))
    + ["--two7--"]))
# 8: multipart/alternative inside multipart/mixed, with a PDF attachment.
messages.append(message(
    common(8, "Alternative inside mixed", SENDER, date(8, "15:20:00"))
    + [("MIME-Version", "1.0"), ("Content-Type", 'multipart/mixed; boundary="mixed8"')],
    ["--mixed8", 'Content-Type: multipart/alternative; boundary="alt8"', "", "--alt8",
     "Content-Type: text/plain; charset=us-ascii", "", "Plain version.", "--alt8",
     "Content-Type: text/html; charset=us-ascii", "", "<p>HTML version.</p>", "--alt8--", "",
     "--mixed8", "Content-Type: application/pdf; name=\"paper.pdf\"", "Content-Transfer-Encoding: base64",
     "Content-Disposition: attachment; filename=\"paper.pdf\"", ""] + b64_lines(pdf_bytes()) + ["--mixed8--"]))
# 9: single-part quoted-printable text.
messages.append(message(
    common(9, "=?ISO-8859-1?Q?Caf=E9_menu?=", SENDER, date(9, "07:05:00"))
    + [("MIME-Version", "1.0"), ("Content-Type", "text/plain; charset=iso-8859-1"),
       ("Content-Transfer-Encoding", "quoted-printable")],
    ["Caf=E9 au lait =3D 3 euros,", "a soft=", "ly broken line.", "..dot-stuffed line"]))
# 10: single-part base64 PDF.
messages.append(message(
    common(10, "Single-part PDF", SENDER, date(10, "16:40:00"))
    + [("MIME-Version", "1.0"), ("Content-Type", "application/pdf; name=x.pdf"),
       ("Content-Transfer-Encoding", "base64")],
    b64_lines(pdf_bytes())))
# 11: plain message with an inline UUE block.
messages.append(message(
    common(11, "UUE inside", SENDER, date(11, "18:00:00")),
    ["Here is the file:", ""] + uue_block("photo.jpg", bytes(range(200))) + ["", "Bye."]))

os.makedirs(OUT, exist_ok=True)
for old in os.listdir(OUT):
    if old.endswith(".eml"):
        os.remove(os.path.join(OUT, old))
for i, data in enumerate(messages, 1):
    with open(os.path.join(OUT, f"{i:02d}.eml"), "wb") as f:
        f.write(data)
print(f"wrote {len(messages)} messages to {os.path.normpath(OUT)}")
