#!/usr/bin/python3
"""A raw record device for the raw TCP and UDP carriers' tests.

TCP (RFC 793, with the telnet option commands of RFC 854/855 when asked):
on each connection it optionally offers telnet options (IAC DO TERMINAL-TYPE,
IAC WILL ECHO), asks "login: " and "Password: " and reads each answer up to
CR, answers a line starting with "AT" ending in CR with "OK\r\n", and answers
every other piece of data (a record, sent without a line end) with the next
of the scripted replies (the last repeats), followed by --flood bytes when
asked. UDP: every datagram is kept. Serial (--device, a pty end): a record
is what arrives before the line goes quiet for --gap seconds (a writer puts
a record on the line at once), answered like a TCP record; an empty reply
is silence. A record "AT...CR" is a modem command there too: "ATD..." gets
"CONNECT 9600", any other "OK" (a modem that always connects, for the dialled
road; no escape or hang-up state is kept). With --baud N the serial line is
paced: each byte in or out takes ten bit times.
Everything received is journalled as JSON lines: connection number, kind
("telnet", "line", "record", "datagram"), the bytes in hex and the arrival
time. Ends when stdin closes.
"""
import argparse
import json
import socket
import sys
import threading
import time

parser = argparse.ArgumentParser()
parser.add_argument("--port", type=int, required=True)
parser.add_argument("--journal", required=True)
parser.add_argument("--udp", action="store_true")
parser.add_argument("--telnet", action="store_true")
parser.add_argument("--login", action="store_true")
parser.add_argument("--reply", action="append", default=[])
parser.add_argument("--flood", type=int, default=0, help="bytes sent after each record")
parser.add_argument("--device", help="serve the serial line at this pty instead of TCP")
parser.add_argument("--gap", type=float, default=0.05, help="quiet seconds that end a serial record")
parser.add_argument("--baud", type=int, default=0, help="pace the serial line at this rate (0: unpaced)")
args = parser.parse_args()

lock = threading.Lock()
replies = [r.encode("latin-1") for r in args.reply] or [b"OK"]
count = [0]


def journal(conn, kind, data):
    with lock:
        with open(args.journal, "a") as j:
            j.write(json.dumps({"conn": conn, "kind": kind, "hex": data.hex(), "t": time.time()}) + "\n")


def next_reply():
    with lock:
        r = replies[min(count[0], len(replies) - 1)]
        count[0] += 1
    return r


def split_telnet(data):
    """Telnet commands (IAC + two bytes, IAC IAC is a data 255) apart from data."""
    commands, plain, i = bytearray(), bytearray(), 0
    while i < len(data):
        if data[i] == 255 and i + 1 < len(data) and data[i + 1] == 255:
            plain.append(255)
            i += 2
        elif data[i] == 255:
            commands += data[i:i + 3]
            i += 3
        else:
            plain.append(data[i])
            i += 1
    return bytes(commands), bytes(plain)


def serve(conn, n):
    state = "login" if args.login else "commands"
    pending = b""
    if args.telnet:
        conn.sendall(bytes([255, 253, 24, 255, 251, 1]))
        time.sleep(0.3)
    if args.login:
        conn.sendall(b"login: ")
    while True:
        try:
            data = conn.recv(65536)
        except OSError:
            break
        if not data:
            break
        if args.telnet:
            commands, data = split_telnet(data)
            if commands:
                journal(n, "telnet", commands)
            if not data:
                continue
        pending += data
        if state in ("login", "password"):
            if b"\r" not in pending:
                continue
            line, pending = pending.split(b"\r", 1)
            journal(n, "line", line + b"\r")
            if state == "login":
                conn.sendall(b"Password: ")
                state = "password"
            else:
                conn.sendall(b"Welcome\r\n")
                state = "commands"
            continue
        if pending.startswith(b"AT") and pending.endswith(b"\r"):
            journal(n, "line", pending)
            pending = b""
            conn.sendall(b"OK\r\n")
            continue
        journal(n, "record", pending)
        pending = b""
        try:
            conn.sendall(next_reply())
            if args.flood:
                conn.sendall(b"x" * args.flood)
        except OSError:
            break
    conn.close()


def tcp():
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", args.port))
    server.listen(8)
    n = 0
    while True:
        conn, _ = server.accept()
        n += 1
        threading.Thread(target=serve, args=(conn, n), daemon=True).start()


def udp():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", args.port))
    while True:
        data, _ = s.recvfrom(65536)
        journal(0, "datagram", data)


def serial():
    import os
    import select
    fd = os.open(args.device, os.O_RDWR | os.O_NOCTTY)
    while True:
        record, first = b"", None
        while True:
            ready, _, _ = select.select([fd], [], [], args.gap if record else None)
            if not ready:
                break
            data = os.read(fd, 4096)
            if not data:
                return
            if first is None:
                first = time.time()
            if args.baud:
                time.sleep(len(data) * 10.0 / args.baud)
            record += data
        with lock:
            with open(args.journal, "a") as j:
                kind = "line" if record.startswith(b"AT") and record.endswith(b"\r") else "record"
                j.write(json.dumps({"conn": 0, "kind": kind, "hex": record.hex(), "t": first}) + "\n")
        if kind == "line":
            os.write(fd, b"\r\nCONNECT 9600\r\n" if record.upper().startswith(b"ATD") else b"\r\nOK\r\n")
            continue
        reply = next_reply()
        if reply:
            if args.baud:
                time.sleep(len(reply) * 10.0 / args.baud)
            os.write(fd, reply)


threading.Thread(target=serial if args.device else udp if args.udp else tcp, daemon=True).start()
time.sleep(0.1)
print("READY", flush=True)
sys.stdin.read()
