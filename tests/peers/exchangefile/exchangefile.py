#!/usr/bin/env python3
"""An independent reader and writer of the settings exchange file dialect.

Written from the format's definition only: version line "1000", a line of
quoted column names, then one row a line; CR LF after every line; texts in
double quotes with every code outside 32..126 and the double quote, slash
and backslash as a backslash and three decimal digits; numbers bare;
#TRUE#/#FALSE#/#NULL#; dates as #yyyy-mm-dd hh:mm:ss#.

  exchangefile.py read FILE N        rows of N fields as JSON (raw field texts)
  exchangefile.py decode FILE N      the same with every text field unescaped
  exchangefile.py write FILE         JSON [[kind, value], ...] rows from stdin
  exchangefile.py hostile CASE FILE  writes one of the malformed files below
"""
import json
import sys


def escape(text):
    out = []
    for ch in text:
        try:
            code = ch.encode("cp1252")[0] if ord(ch) > 127 else ord(ch)
            single = True
        except UnicodeEncodeError:
            single = False
        if not single:
            out.append(ch)  # travels as its UTF-8 bytes
        elif 32 <= code <= 126 and ch not in '"/\\':
            out.append(ch)
        else:
            out.append("\\%03d" % code)
    return "".join(out)


def unescape(text):
    out = []
    i = 0
    while i < len(text):
        ch = text[i]
        if ch == "\\" and i + 3 < len(text) + 0 and text[i + 1:i + 4].isdigit() and len(text[i + 1:i + 4]) == 3:
            code = int(text[i + 1:i + 4])
            out.append(bytes([code]).decode("cp1252", errors="replace") if code < 256 else ch)
            if code < 256:
                i += 4
                continue
        out.append(ch)
        i += 1
    return "".join(out)


def encode_text(text):
    """Windows-1252 where the code page holds the character, else UTF-8."""
    out = bytearray()
    for ch in text:
        try:
            out += ch.encode("cp1252")
        except UnicodeEncodeError:
            out += ch.encode("utf-8")
    return bytes(out)


def field_bytes(kind, value):
    if kind == "text":
        return b'"' + encode_text(escape(value or "")) + b'"'
    if kind == "raw":
        return b'"' + encode_text(value or "") + b'"'
    if kind == "number":
        if value is None:
            return b"#NULL#"
        return repr(value).encode() if isinstance(value, float) else str(value).encode()
    if kind == "yesno":
        if value is None:
            return b"#NULL#"
        return b"#TRUE#" if value else b"#FALSE#"
    if kind == "date":
        return b"#NULL#" if value is None else b"#" + value.encode() + b"#"
    if kind == "bare":
        return str(value).encode()
    raise ValueError(kind)


def write(path, rows):
    with open(path, "wb") as f:
        f.write(b"1000\r\n")
        for row in rows:
            f.write(b",".join(field_bytes(k, v) for k, v in row) + b"\r\n")


def decode_bytes(raw):
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return raw.decode("cp1252", errors="replace")


class Reader:
    """A row is the next N fields of the stream, whatever the line ends."""

    def __init__(self, data):
        self.data = data
        self.pos = 0

    def first_line(self):
        end = self.data.find(b"\n")
        line = self.data[: end if end >= 0 else len(self.data)]
        self.pos = end + 1 if end >= 0 else len(self.data)
        return decode_bytes(line.rstrip(b"\r"))

    def at_end(self):
        return self.pos >= len(self.data)

    def _line_end(self, c):
        if c == 13 and self.pos < len(self.data) and self.data[self.pos] == 10:
            self.pos += 1

    def field(self):
        d = self.data
        while self.pos < len(d) and d[self.pos] in (32, 9):
            self.pos += 1
        if self.pos >= len(d):
            raise EOFError("end of file inside a row")
        start = self.pos
        if d[self.pos] == 34:
            close = d.find(b'"', self.pos + 1)
            close = len(d) if close < 0 else close
            value = d[self.pos + 1:close]
            self.pos = close + 1
            while self.pos < len(d):
                c = d[self.pos]
                self.pos += 1
                if c in (44, 10):
                    break
                if c == 13:
                    self._line_end(c)
                    break
            return decode_bytes(value)
        while self.pos < len(d):
            c = d[self.pos]
            self.pos += 1
            if c in (44, 10):
                return decode_bytes(d[start:self.pos - 1])
            if c == 13:
                value = d[start:self.pos - 1]
                self._line_end(c)
                return decode_bytes(value)
        return decode_bytes(d[start:])

    def row(self, n):
        return [self.field() for _ in range(n)]


def leading_number(text):
    t = text.lstrip(" ")
    num = ""
    for ch in t:
        if ch.isdigit() or (ch in "+-" and not num) or (ch == "." and "." not in num):
            num += ch
        else:
            break
    try:
        return float(num)
    except ValueError:
        return 0.0


def read(path, n, decode):
    with open(path, "rb") as f:
        r = Reader(f.read())
    version = r.first_line()
    rows = []
    error = None
    if leading_number(version) != 1000:
        error = "version"
    else:
        while not r.at_end():
            try:
                row = r.row(n)
            except EOFError:
                error = "eof"
                break
            if decode:
                row = [unescape(x) if not x.startswith("#") else x for x in row]
            rows.append(row)
    json.dump({"version": version, "rows": rows, "error": error}, sys.stdout, ensure_ascii=False)


HEADER = b'"carrier","limit"\r\n'


def hostile(case, path):
    cases = {
        # A doubled quote ends the field at the first quote; the rest up to
        # the comma is dropped.
        "doubled_quotes": b'1000\r\n' + HEADER + b'"a""b",1\r\n"c",2\r\n',
        "after_quote": b'1000\r\n' + HEADER + b'"a"junk,1\r\n"c",2\r\n',
        "raw_crlf": b'1000\r\n' + HEADER + b'"a\r\nb",1\r\n"c",2\r\n',
        "short_line": b'1000\r\n' + HEADER + b'"a"\r\n1\r\n"c",2\r\n',
        "cut_in_row": b'1000\r\n' + HEADER + b'"a",1\r\n"c",',
        "nul_bytes": b'1000\r\n' + HEADER + b'"a\x00b",1\r\n"c",2\r\n',
        "formula": b'1000\r\n' + HEADER + b'"=HYPERLINK(\\034x\\034)",1\r\n"+1 555",2\r\n',
        "version_999": b'999\r\n' + HEADER + b'"a",1\r\n',
        "version_empty": b'\r\n' + HEADER + b'"a",1\r\n',
        "version_quoted": b'"1000"\r\n' + HEADER + b'"a",1\r\n',
        "version_blank": b' 1000\r\n' + HEADER + b'"a",1\r\n',
        "version_real": b'1000.0\r\n' + HEADER + b'"a",1\r\n',
        "blank_line_end": b'1000\r\n' + HEADER + b'"a",1\r\n\r\n',
    }
    with open(path, "wb") as f:
        if case == "rows_100000":
            f.write(b"1000\r\n" + HEADER)
            for i in range(100000):
                f.write(b'"c%06d",%d\r\n' % (i, i % 1000))
        elif case == "long_line":
            # 64 MiB with no closing quote.
            f.write(b"1000\r\n" + HEADER + b'"')
            block = b"x" * (1 << 20)
            for _ in range(64):
                f.write(block)
        else:
            f.write(cases[case])


def main():
    cmd = sys.argv[1]
    if cmd in ("read", "decode"):
        read(sys.argv[2], int(sys.argv[3]), cmd == "decode")
    elif cmd == "write":
        write(sys.argv[2], json.load(sys.stdin))
    elif cmd == "hostile":
        hostile(sys.argv[2], sys.argv[3])
    else:
        sys.exit("unknown command " + cmd)


if __name__ == "__main__":
    main()
