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


def utf8_word(text):
    return "=?UTF-8?B?" + base64.b64encode(text.encode()).decode() + "?="


def raw(text, charset="utf-8"):
    """Text as the bytes of a charset, carried through message()'s Latin-1 encoding unchanged."""
    return text.encode(charset).decode("latin-1")


def qp_utf8(text):
    return "".join(c if c.isascii() and c not in "=" else "".join(f"={b:02X}" for b in c.encode()) for c in text)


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

# 12: UTF-8 subject with an emoji, UTF-8 sender and 8-bit UTF-8 body.
messages.append(message(
    common(12, utf8_word("週報 📊 第 50 週"), utf8_word("李文斌") + " <li@example.cn>", date(12, "09:00:00"))
    + [("MIME-Version", "1.0"), ("Content-Type", "text/plain; charset=UTF-8"),
       ("Content-Transfer-Encoding", "8bit")],
    [raw("本週進度良好 ✅"), raw("简体中文也可以。")]))
# 13: GB2312 subject and body.
messages.append(message(
    common(13, "=?GB2312?B?" + base64.b64encode("会议纪要".encode("gb2312")).decode() + "?=", SENDER,
           date(13, "10:00:00"))
    + [("MIME-Version", "1.0"), ("Content-Type", "text/plain; charset=GB2312"),
       ("Content-Transfer-Encoding", "8bit")],
    [raw("请查收会议纪要。", "gb2312")]))
# 14: an attachment whose Chinese file name is given in RFC 2231 form, split in two sections.
messages.append(message(
    common(14, "RFC 2231 file name", SENDER, date(14, "11:00:00"))
    + [("MIME-Version", "1.0"), ("Content-Type", "multipart/mixed; boundary=r2231")],
    ["--r2231", "Content-Type: text/plain; charset=us-ascii", "", "The budget is attached.", "--r2231",
     "Content-Type: application/vnd.ms-excel", "Content-Transfer-Encoding: base64",
     "Content-Disposition: attachment;",
     " filename*0*=UTF-8''" + "".join(f"%{b:02X}" for b in "預算".encode()) + ";",
     " filename*1*=" + "".join(f"%{b:02X}" for b in "表.xls".encode()), ""]
    + b64_lines(b"\xd0\xcf\x11\xe0 budget") + ["--r2231--"]))
# 15: HTML only, quoted-printable UTF-8.
messages.append(message(
    common(15, "HTML only", SENDER, date(15, "12:00:00"))
    + [("MIME-Version", "1.0"), ("Content-Type", "text/html; charset=UTF-8"),
       ("Content-Transfer-Encoding", "quoted-printable")],
    ["<html><head><style>p { margin: 0 }</style></head><body>",
     qp_utf8("<h1>通知</h1><p>Tea &amp; cake at <b>four</b>.<br>Room 5.</p>"),
     "<script>track()</script></body></html>"]))
# 16: a signed message forwarding another one: the text, the forwarded message and the signature.
messages.append(message(
    common(16, "Fwd: signed report", SENDER, date(16, "13:00:00"))
    + [("MIME-Version", "1.0"),
       ("Content-Type", 'multipart/signed; micalg=pgp-sha256; protocol="application/pgp-signature"; boundary=sig16')],
    ["--sig16", "Content-Type: multipart/mixed; boundary=mix16", "", "--mix16",
     "Content-Type: text/plain; charset=us-ascii", "", "Forwarding the report.", "--mix16",
     "Content-Type: message/rfc822", "", "From: Bob <bob@example.com>", "Subject: report", "", "Numbers inside.",
     "--mix16--", "--sig16", "Content-Type: application/pgp-signature", "", "-----BEGIN PGP SIGNATURE-----",
     "iQEzBAEBCAAdFiEE", "-----END PGP SIGNATURE-----", "--sig16--"]))

os.makedirs(OUT, exist_ok=True)
for old in os.listdir(OUT):
    if old.endswith(".eml"):
        os.remove(os.path.join(OUT, old))
for i, data in enumerate(messages, 1):
    with open(os.path.join(OUT, f"{i:02d}.eml"), "wb") as f:
        f.write(data)
print(f"wrote {len(messages)} messages to {os.path.normpath(OUT)}")
