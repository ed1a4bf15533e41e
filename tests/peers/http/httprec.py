#!/usr/bin/python3
"""A recording HTTP/1.1 server for the web carriers' tests (RFC 9110/9112).

Every request is journalled as one JSON line: method, the raw request
target, the headers in the order received, the Basic credentials decoded,
and the body bytes in hex. The answer of request n is the n-th entry of the
script (the last one repeats): status, reason, body, extra headers, and the
bad-server modes "delay" (seconds before the answer), "hang" (never answer),
"close" (drop the connection without an answer), "endless" (a body that
never ends) and "location" (a redirect target). Ends when stdin closes.
"""
import argparse
import base64
import json
import socket
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

parser = argparse.ArgumentParser()
parser.add_argument("--port", type=int, required=True)
parser.add_argument("--journal", required=True)
parser.add_argument("--script", required=True)
args = parser.parse_args()

with open(args.script, encoding="utf-8") as f:
    script = json.load(f)
lock = threading.Lock()
count = [0]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *a):
        pass

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        basic = None
        auth = self.headers.get("Authorization") or ""
        if auth.startswith("Basic "):
            basic = base64.b64decode(auth[6:]).decode("utf-8", "replace")
        with lock:
            n = count[0]
            count[0] += 1
            with open(args.journal, "a", encoding="utf-8") as j:
                j.write(json.dumps({"method": self.command, "target": self.path,
                                    "headers": [[k, v] for k, v in self.headers.items()],
                                    "basic": basic, "body": body.hex()}) + "\n")
        step = script[min(n, len(script) - 1)]
        if step.get("delay"):
            time.sleep(step["delay"])
        if step.get("hang"):
            time.sleep(3600)
        if step.get("close"):
            self.connection.shutdown(socket.SHUT_RDWR)
            self.close_connection = True
            return
        status = step.get("status", 200)
        self.send_response(status, step.get("reason"))
        for k, v in step.get("headers", {}).items():
            self.send_header(k, v)
        if step.get("location"):
            self.send_header("Location", step["location"])
        if step.get("endless"):
            self.send_header("Content-Type", "text/plain")
            self.end_headers()
            chunk = b"x" * 65536
            try:
                while True:
                    self.wfile.write(chunk)
            except OSError:
                pass
            self.close_connection = True
            return
        payload = step.get("body", "").encode("utf-8")
        self.send_header("Content-Type", step.get("type", "text/plain; charset=utf-8"))
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)

    do_GET = do_POST = do_PUT = do_DELETE = handle_any


server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
server.daemon_threads = True
threading.Thread(target=server.serve_forever, daemon=True).start()
print("READY", flush=True)
sys.stdin.read()
server.shutdown()
