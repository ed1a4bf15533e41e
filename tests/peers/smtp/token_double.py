#!/usr/bin/python3
"""OAuth 2.0 token endpoint double for the mail tests: an HTTPS server on
127.0.0.1 that answers a refresh-token grant with a fixed JSON body when the
refresh token and client secret match, and 400 otherwise. Every request is
counted in --count-file. Prints "READY <port>" once it listens."""

import argparse
import http.server
import json
import ssl
import sys
import threading
import urllib.parse


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("--refresh-token", required=True)
    ap.add_argument("--client-secret", required=True)
    ap.add_argument("--answer", required=True, help="JSON body of a good answer")
    ap.add_argument("--count-file", required=True)
    args = ap.parse_args()
    count = [0]

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *a):
            pass

        def do_POST(self):
            count[0] += 1
            with open(args.count_file, "w") as f:
                f.write(str(count[0]))
            length = int(self.headers.get("Content-Length", "0"))
            form = urllib.parse.parse_qs(self.rfile.read(length).decode())
            good = (form.get("grant_type") == ["refresh_token"]
                    and form.get("refresh_token") == [args.refresh_token]
                    and form.get("client_secret") == [args.client_secret])
            body = args.answer.encode() if good else json.dumps({"error": "invalid_grant"}).encode()
            self.send_response(200 if good else 400)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("READY %d" % args.port, flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
