#!/usr/bin/python3
"""A UCP/EMI short message centre on a serial line (a direct line: no modem).

Framing as UCP defines it: STX, TRN/LEN/O-R/OT/data.../checksum, ETX, where
the checksum is the byte sum of everything from TRN through the "/" before
it, modulo 256, as two upper-case hex digits, and LEN the count of bytes
between STX and ETX. Every operation block is checked in this order:
checksum (error 01), syntax and LEN (02), operation type (03; only 01, the
alphanumeric submit with its ten fields, is taken). It answers
TRN/LEN/R/01/A/AdC:SCTS/checksum or TRN/LEN/R/01/N/EC//checksum with the
operation's TRN, or as scripted per operation (--answers, the last repeats):
  ack        the positive answer
  nNN        a negative answer with error code NN (n06, n07 ...)
  silent     no answer at all
  late       no answer now; the positive answer to it comes before the
             answer to the next operation
  lower      a positive answer whose acknowledgement is a lower-case "a"
  noise      line noise (with a stray STX) before a positive answer
Bytes before an STX are dropped. With --baud N the line is paced: what came
is taken to have lasted ten bit times a byte before it is read on, and an
answer takes as long to go out. Every operation received and every answer
given is journalled as one JSON line: {"kind": "op"|"answer"|"bad", "text"}.
Ends on SIGTERM or when stdin closes.
"""
import argparse
import json
import os
import select
import sys
import time

STX, ETX = 2, 3

parser = argparse.ArgumentParser()
parser.add_argument("--device", required=True)
parser.add_argument("--journal", required=True)
parser.add_argument("--answers", default="ack")
parser.add_argument("--port", type=int, default=0, help="unused: the line is the device")
parser.add_argument("--baud", type=int, default=0, help="pace the line at this rate (0: unpaced)")
args = parser.parse_args()
answers = args.answers.split(",")

journal = open(args.journal, "a", buffering=1)


def note(kind, text):
    journal.write(json.dumps({"kind": kind, "text": text, "at": time.time()}) + "\n")


def line_time(count):
    if args.baud:
        time.sleep(count * 10.0 / args.baud)


def checksum(data):
    return "%02X" % (sum(data) % 256)


def block(trn, rest):
    # rest: the fields after LEN, ending with "/" before the checksum.
    length = len(trn) + 1 + 5 + 1 + len(rest) + 2
    body = ("%s/%05d/%s" % (trn, length, rest)).encode("latin-1")
    return bytes([STX]) + body + checksum(body).encode() + bytes([ETX])


def positive(trn, adc, ack="A"):
    return block(trn, "R/01/%s/%s:%s/" % (ack, adc, time.strftime("%d%m%y%H%M%S")))


def negative(trn, code):
    return block(trn, "R/01/N/%02d//" % code)


def judge(body):
    """The answer's kind and TRN for one received block body, checks in order."""
    text = body.decode("latin-1")
    fields = text.split("/")
    trn = fields[0] if fields and len(fields[0]) == 2 and fields[0].isdigit() else "00"
    cut = text.rfind("/")
    if cut < 0 or checksum(body[:cut + 1]) != text[cut + 1:]:
        return trn, 1, fields
    if len(fields) < 5 or not fields[1].isdigit() or int(fields[1]) != len(body) or fields[2] != "O":
        return trn, 2, fields
    if fields[3] != "01":
        return trn, 3, fields
    if len(fields) != 10 or fields[7] != "3" or len(fields[8]) % 2 or not fields[4]:
        return trn, 2, fields
    return trn, 0, fields


fd = os.open(args.device, os.O_RDWR | os.O_NOCTTY)
print("READY", flush=True)
buffer = b""
count = 0
owed = None  # the late answer still to give
running = True
while running:
    ready, _, _ = select.select([fd, sys.stdin], [], [])
    if sys.stdin in ready and not sys.stdin.readline():
        break
    if fd not in ready:
        continue
    data = os.read(fd, 4096)
    if not data:
        break
    line_time(len(data))
    buffer += data
    while True:
        start = buffer.find(bytes([STX]))
        if start < 0:
            buffer = b""
            break
        end = buffer.find(bytes([ETX]), start)
        if end < 0:
            buffer = buffer[start:]
            break
        body = buffer[start + 1:end]
        buffer = buffer[end + 1:]
        trn, error, fields = judge(body)
        note("op" if error == 0 else "bad", body.decode("latin-1"))
        script = answers[min(count, len(answers) - 1)]
        count += 1
        out = b""
        if owed is not None:
            out += owed
            owed = None
        if error:
            out += negative(trn, error)
        elif script == "ack":
            out += positive(trn, fields[4])
        elif script.startswith("n"):
            out += negative(trn, int(script[1:]))
        elif script == "lower":
            out += positive(trn, fields[4], "a")
        elif script == "noise":
            out += b"\x7f\x02~\r\n" + positive(trn, fields[4])
        elif script == "late":
            owed = positive(trn, fields[4])
        if out:
            line_time(len(out))
            os.write(fd, out)
            note("answer", out.decode("latin-1"))
os.close(fd)
