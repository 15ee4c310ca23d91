#!/usr/bin/env python3
"""Writes the benchmark mailboxes into a scratch folder (never into the repository).

    bench/make_data.py OUT_DIR

OUT_DIR/view/     1: a multipart/mixed message of about 50 MB: a short text part and a 38 MB
                     binary attachment in base64 lines of 76 characters
                  2: a text message of about 5 MB in quoted-printable
                  3: message 1 with a tenth of its attachment (3.8 MB), to show that the reader's
                     memory does not grow with the attachment
                  4: an HTML-only message of about 5 MB in quoted-printable Big5: a newsletter's
                     table rows with links, styles and entities, which the view turns into text
OUT_DIR/receive/  2000 messages of 2 to 4 KB with varied headers and encoded words
OUT_DIR/expected/ what a correct reader makes of them: attachment.bin and small-attachment.bin
                  (the attachments' bytes)

Every file ends its lines with CR LF, so the size a POP3 server reports is the file's size. The
content comes from a seeded generator: the same run makes the same bytes, so figures of two runs
are comparable. Files already there with the right size are kept, since writing 55 MB again would
only slow a repeated run.
"""
import base64
import os
import random
import sys

ATTACHMENT_SIZE = 38_000_000
SMALL_ATTACHMENT_SIZE = 3_800_000
QP_SIZE = 5_000_000
HTML_SIZE = 5_000_000
MAILBOX_COUNT = 2000


def crlf(lines):
    return ("\r\n".join(lines) + "\r\n").encode("latin-1")


def b_word(text, charset):
    return f"=?{charset}?B?" + base64.b64encode(text.encode(charset)).decode() + "?="


def q_word(text, charset):
    out = []
    for byte in text.encode(charset):
        c = chr(byte)
        if c.isascii() and c.isalnum():
            out.append(c)
        elif c == " ":
            out.append("_")
        else:
            out.append(f"={byte:02X}")
    return f"=?{charset}?Q?" + "".join(out) + "?="


def write_if_changed(path, data):
    if os.path.exists(path) and os.path.getsize(path) == len(data):
        return
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".tmp", path)


def big_multipart(rng, attachment):
    boundary = "----=_Part_bench_0123456789"
    head = [
        "Return-Path: <sender@example.org>",
        "From: =?big5?B?" + base64.b64encode("測試寄件者".encode("big5")).decode() + "?= <sender@example.org>",
        "To: reader@example.net",
        "Subject: " + b_word("大型附件測試", "big5"),
        "Date: Tue, 15 Dec 2026 09:30:00 +0800",
        "Message-ID: <bench-big-1@example.org>",
        "MIME-Version: 1.0",
        f'Content-Type: multipart/mixed; boundary="{boundary}"',
        "",
        "This is a multi-part message in MIME format.",
        "",
        f"--{boundary}",
        "Content-Type: text/plain; charset=big5",
        "Content-Transfer-Encoding: 7bit",
        "",
        "A short text part in front of a large binary attachment.",
        "It is read into the body view; the attachment goes to a file.",
        "",
        f"--{boundary}",
        'Content-Type: application/octet-stream; name="data.bin"',
        "Content-Transfer-Encoding: base64",
        'Content-Disposition: attachment; filename="data.bin"',
        "",
    ]
    encoded = base64.b64encode(attachment)
    body = b"\r\n".join(encoded[i:i + 76] for i in range(0, len(encoded), 76))
    tail = ["", f"--{boundary}--", ""]
    return crlf(head)[:-2] + b"\r\n" + body + b"\r\n" + crlf(tail)[:-2]


def qp_line(rng, words):
    """One encoded line of at most 76 characters, ending in a soft break now and then."""
    out = []
    length = 0
    while True:
        if rng.random() < 0.15:
            piece = "".join(f"={b:02X}" for b in rng.choice(words["big5"]))
        else:
            piece = rng.choice(words["ascii"])
        piece += " "
        if length + len(piece) > 72:
            break
        out.append(piece)
        length += len(piece)
    line = "".join(out).rstrip(" ")
    return line + ("=" if rng.random() < 0.3 else "")


def qp_message(rng):
    words = {
        "ascii": "the quick brown fox jumps over lazy dog mail reader line text 2026 test, value; a+b".split(),
        "big5": [w.encode("big5") for w in ["中文", "測試", "郵件", "內容", "附件", "信箱", "主旨", "日期"]],
    }
    head = [
        "From: Text Sender <text@example.org>",
        "To: reader@example.net",
        "Subject: " + q_word("Quoted-printable Große Nachricht", "iso-8859-1"),
        "Date: Wed, 16 Dec 2026 10:00:00 +0000",
        "Message-ID: <bench-qp-2@example.org>",
        "MIME-Version: 1.0",
        "Content-Type: text/plain; charset=big5",
        "Content-Transfer-Encoding: quoted-printable",
        "",
    ]
    data = bytearray(crlf(head))
    lines = []
    size = len(data)
    while size < QP_SIZE:
        line = qp_line(rng, words) if rng.random() > 0.05 else ""
        lines.append(line)
        size += len(line) + 2
    data += crlf(lines)
    return bytes(data)


def qp_encode_line(raw):
    """One line of bytes in quoted-printable, broken with soft line breaks before 76 characters."""
    out, length = [], 0
    for byte in raw:
        c = chr(byte)
        piece = c if (33 <= byte <= 126 and c != "=") or c == " " else f"={byte:02X}"
        if length + len(piece) > 73:
            out.append("=\r\n")
            length = 0
        out.append(piece)
        length += len(piece)
    return "".join(out)


def html_message(rng):
    words = ["中文", "測試", "郵件", "內容", "附件", "信箱", "主旨", "日期", "the", "reader", "mail", "news"]
    head = [
        "From: Newsletter <news@example.org>",
        "To: reader@example.net",
        "Subject: " + b_word("每週新聞", "big5"),
        "Date: Wed, 16 Dec 2026 11:00:00 +0000",
        "Message-ID: <bench-html-4@example.org>",
        "MIME-Version: 1.0",
        "Content-Type: text/html; charset=big5",
        "Content-Transfer-Encoding: quoted-printable",
        "",
    ]
    data = bytearray(crlf(head))
    lines = ['<html><head><meta http-equiv="Content-Type" content="text/html; charset=big5">'
             "<style>td{padding:4px;font-family:Arial} .x{margin:0}</style></head><body><table>"]
    size = len(data)
    n = 0
    while size < HTML_SIZE:
        text = " ".join(rng.choice(words) for _ in range(12))
        n += 1
        line = (f'<tr><td style="color:#333"><p class="x">{text} &mdash; <a href="https://example.org/item?id={n}'
                f'&amp;ref=mail">item {n}</a> <b>new</b>&nbsp;today.<br>{text}</p></td>'
                '<td><img src="x.png" alt="" width="1"></td></tr>')
        encoded = qp_encode_line(line.encode("big5"))
        lines.append(encoded)
        size += len(encoded) + 2
    lines.append("</table></body></html>")
    data += "\r\n".join(lines).encode("ascii") + b"\r\n"
    return bytes(data)


FIRST = ["Alice", "Bob", "Carol", "Dave", "Eve", "Mallory", "Trent", "Peggy", "Victor", "Walter"]
LAST = ["Chen", "Lin", "Wang", "Smith", "Müller", "García", "Tanaka", "Kim", "Nguyen", "Dubois"]
BIG5_NAMES = ["王小明", "陳大文", "林美玲", "張志豪", "李淑芬"]
BIG5_SUBJECTS = ["會議通知", "月報表", "系統維護公告", "請查收附件", "週末聚餐"]
SUBJECTS = ["Quarterly report", "Re: lunch on Friday?", "Build failed on main", "Invoice 2026-0042",
            "Fwd: travel plans", "Your order has shipped", "Meeting notes", "[list] weekly digest"]
ZONES = ["+0800", "-0500", "+0000", "+0530", "-0800", "GMT", "EST", "+0100"]
DAYS = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"]
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]


def address(rng):
    first, last = rng.choice(FIRST), rng.choice(LAST)
    mail = f"{first.lower()}.{rng.randrange(1000)}@example{rng.randrange(20)}.com"
    style = rng.randrange(5)
    if style == 0:
        return mail
    if style == 1:
        return f'"{last}, {first}" <{mail}>'
    if style == 2:
        return f"{b_word(rng.choice(BIG5_NAMES), 'big5')} <{mail}>"
    if style == 3:
        return f"{q_word(first + ' ' + last, 'utf-8')} <{mail}>"
    return f"{first} {last} <{mail}> (comment {rng.randrange(99)})"


def subject(rng):
    style = rng.randrange(4)
    if style == 0:
        return rng.choice(SUBJECTS)
    if style == 1:
        return b_word(rng.choice(BIG5_SUBJECTS), "big5")
    if style == 2:
        return "Re: " + b_word(rng.choice(BIG5_SUBJECTS), "big5") + " " + rng.choice(SUBJECTS)
    return q_word(rng.choice(SUBJECTS) + " — ünïcödé", "utf-8")


def date(rng):
    day = rng.randrange(1, 29)
    text = f"{day} {rng.choice(MONTHS)} {rng.randrange(2019, 2027)} {rng.randrange(24):02}:{rng.randrange(60):02}"
    if rng.random() < 0.8:
        text += f":{rng.randrange(60):02}"
    text += " " + rng.choice(ZONES)
    return (rng.choice(DAYS) + ", " if rng.random() < 0.7 else "") + text


def small_message(rng, n):
    head = [f"Received: from relay{i}.example.com (relay{i}.example.com [192.0.2.{i}]) by mx.example.net "
            f"with ESMTP id {rng.randrange(16**8):08X}; {date(rng)}" for i in range(rng.randrange(1, 5))]
    head += [
        f"From: {address(rng)}",
        "To: " + ", ".join(address(rng) for _ in range(rng.randrange(1, 4))),
    ]
    if rng.random() < 0.5:
        head.append("Cc: " + ",\r\n\t".join(address(rng) for _ in range(rng.randrange(1, 4))))
    head += [
        f"Subject: {subject(rng)}",
        f"Date: {date(rng)}",
        f"Message-ID: <bench-{n}.{rng.randrange(10**9)}@example.org>",
        "MIME-Version: 1.0",
        "Content-Type: text/plain; charset=big5",
        "Content-Transfer-Encoding: 8bit",
    ]
    if rng.random() < 0.3:
        head.append(f"X-Mailer: Bench Mailer {rng.randrange(10)}.{rng.randrange(10)}")
    head.append("")
    size = rng.randrange(2048, 4097)
    data = crlf(head)
    body = []
    filler = "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incidunt"
    while len(data) + len(crlf(body)) < size - 90:
        body.append(filler[: rng.randrange(40, 80)])
    return data + crlf(body)


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    out = sys.argv[1]
    for sub in ("view", "receive", "expected"):
        os.makedirs(os.path.join(out, sub), exist_ok=True)

    rng = random.Random(20261215)
    attachment = rng.randbytes(ATTACHMENT_SIZE)
    write_if_changed(os.path.join(out, "expected", "attachment.bin"), attachment)
    write_if_changed(os.path.join(out, "view", "1-big-multipart.eml"), big_multipart(rng, attachment))
    write_if_changed(os.path.join(out, "view", "2-quoted-printable.eml"), qp_message(rng))
    small = attachment[:SMALL_ATTACHMENT_SIZE]
    write_if_changed(os.path.join(out, "expected", "small-attachment.bin"), small)
    write_if_changed(os.path.join(out, "view", "3-small-multipart.eml"), big_multipart(rng, small))
    # A generator of its own, so that the mailbox below stays as it was.
    write_if_changed(os.path.join(out, "view", "4-html.eml"), html_message(random.Random(20261216)))
    for n in range(1, MAILBOX_COUNT + 1):
        write_if_changed(os.path.join(out, "receive", f"{n:05}.eml"), small_message(rng, n))


if __name__ == "__main__":
    main()
