#!/usr/bin/python3
"""A TCP proxy in front of a PostgreSQL server that loses a connection on cue.

It forwards every connection to --upstream-port (127.0.0.1) and reads the
client's side as the frontend/backend protocol 3.0 frames it: untyped
messages (SSLRequest, GSSENCRequest, the startup message) until the startup
message, then typed ones (a type byte, a 4-byte length that counts itself).
Once a client message holds the --arm text (a statement's text in its Parse
or Query message), the connection is armed; its next simple Query "COMMIT"
is the cue, and --mode says what becomes of it:
  drop    the COMMIT is forwarded, the server's answers are held back until
          its CommandComplete "COMMIT" has come (the commit has landed), and
          then both sides are closed: the client never sees the answer.
  silent  the COMMIT is forwarded and the connection then goes quiet as a
          host that is gone does: a socket filter drops every segment the
          client sends (the client's kernel gets no acknowledgement, no FIN
          and no reset), nothing more goes either way, and the sockets stay
          open.
--times says how many connections in a row are cut this way (each of them
at its first cue; with "--rearm-any" a connection after the first is cut at
its first typed message that holds the --arm-again text instead, before it
reaches the server). Every cut is announced by a line in --mark. Ends when
stdin closes.
"""
import argparse
import ctypes
import socket
import struct
import sys
import threading

parser = argparse.ArgumentParser()
parser.add_argument("--port", type=int, required=True)
parser.add_argument("--upstream-port", type=int, required=True)
parser.add_argument("--arm", required=True)
parser.add_argument("--mode", choices=["drop", "silent"], default="drop")
parser.add_argument("--times", type=int, default=1)
parser.add_argument("--arm-again", default="")
parser.add_argument("--mark", required=True)
args = parser.parse_args()

lock = threading.Lock()
state = {"cuts": 0}
held = []  # sockets of silent connections, kept open


def note(text):
    with open(args.mark, "a") as f:
        f.write(text + "\n")


def drop_everything(sock):
    """A classic BPF program of one instruction, "ret #0": every segment that
    reaches the socket is dropped before TCP sees it, so none is acknowledged."""
    insn = struct.pack("HBBI", 0x06, 0, 0, 0)
    buf = ctypes.create_string_buffer(insn, len(insn))
    prog = struct.pack("HL", 1, ctypes.addressof(buf))
    sock.setsockopt(socket.SOL_SOCKET, 26, prog)  # SO_ATTACH_FILTER
    held.append(buf)


def recv_exact(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def serve(client):
    try:
        upstream = socket.create_connection(("127.0.0.1", args.upstream_port))
    except OSError:
        client.close()
        return
    with lock:
        cut_here = state["cuts"] < args.times
        first_cut = state["cuts"] == 0
    flow = {"hold": False, "answered": threading.Event(), "closed": False}

    def back():
        seen = b""
        while True:
            try:
                data = upstream.recv(65536)
            except OSError:
                break
            if not data:
                break
            if flow["hold"]:
                seen += data
                if b"C\x00\x00\x00\x0bCOMMIT\x00" in seen:
                    flow["answered"].set()
                continue
            try:
                client.sendall(data)
            except OSError:
                break
        if not flow["hold"]:
            try:
                client.shutdown(socket.SHUT_WR)
            except OSError:
                pass

    threading.Thread(target=back, daemon=True).start()
    armed = False
    typed = False
    try:
        while True:
            if not typed:
                head = recv_exact(client, 4)
                if head is None:
                    break
                length = struct.unpack("!I", head)[0]
                body = recv_exact(client, length - 4)
                if body is None:
                    break
                code = struct.unpack("!I", body[:4])[0] if len(body) >= 4 else 0
                if code not in (80877103, 80877104):
                    typed = True
                upstream.sendall(head + body)
                continue
            head = recv_exact(client, 5)
            if head is None:
                break
            length = struct.unpack("!I", head[1:5])[0]
            body = recv_exact(client, length - 4)
            if body is None:
                break
            message = head + body
            if cut_here and not first_cut and args.arm_again and args.arm_again.encode() in body:
                # Lost before it reached the server.
                with lock:
                    state["cuts"] += 1
                note("cut-before")
                flow["closed"] = True
                client.close()
                upstream.close()
                return
            if cut_here and args.arm.encode() in body:
                armed = True
            if armed and head[:1] == b"Q" and body.startswith(b"COMMIT"):
                with lock:
                    state["cuts"] += 1
                if args.mode == "drop":
                    flow["hold"] = True
                    upstream.sendall(message)
                    flow["answered"].wait(30)
                    note("dropped")
                    client.close()
                    upstream.close()
                    return
                drop_everything(client)
                flow["hold"] = True
                upstream.sendall(message)
                note("silent")
                held.append(client)
                held.append(upstream)
                return
            upstream.sendall(message)
    except OSError:
        pass
    try:
        upstream.shutdown(socket.SHUT_WR)
    except OSError:
        pass


def accept_loop(server):
    while True:
        try:
            client, _ = server.accept()
        except OSError:
            return
        threading.Thread(target=serve, args=(client,), daemon=True).start()


server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", args.port))
server.listen(64)
threading.Thread(target=accept_loop, args=(server,), daemon=True).start()
print("READY", flush=True)
sys.stdin.read()
