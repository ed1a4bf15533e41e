#!/usr/bin/python3
"""OAuth 2.0 identity-provider double for the token utility's tests: an HTTPS
server on 127.0.0.1 with the authorization-code flow's two endpoints.
GET /<tenant>/oauth2/v2.0/authorize answers 302 to the redirect_uri with a
code and the caller's state (or, with --deny, error=access_denied and a
description); POST /<tenant>/oauth2/v2.0/token trades that code for the
tokens when grant type, client id, secret, code and redirect URI match, and
a refresh-token grant of the refresh token it issued (with the same id and
secret) for ACCESS-TOKEN-2 and REFRESH-TOKEN-2; anything else is 400
invalid_grant. Every request line is appended to --record. Prints
"READY <port>" once it listens; ends when its standard input closes."""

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
    ap.add_argument("--client-id", required=True)
    ap.add_argument("--client-secret", required=True)
    ap.add_argument("--record", required=True)
    ap.add_argument("--deny", action="store_true")
    args = ap.parse_args()
    code = "AUTHCODE1"
    issued = {}

    def record(line):
        with open(args.record, "a") as f:
            f.write(line + "\n")

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *a):
            pass

        def reply(self, status, body=b"", headers=()):
            self.send_response(status)
            for k, v in headers:
                self.send_header(k, v)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            record("GET " + self.path)
            url = urllib.parse.urlsplit(self.path)
            if not url.path.endswith("/oauth2/v2.0/authorize"):
                return self.reply(404)
            q = urllib.parse.parse_qs(url.query)
            redirect = q.get("redirect_uri", [""])[0]
            state = q.get("state", [""])[0]
            if args.deny:
                extra = {"error": "access_denied", "error_description": "The user declined", "state": state}
            else:
                issued["redirect"] = redirect
                extra = {"code": code, "state": state}
            sep = "&" if "?" in redirect else "?"
            self.reply(302, headers=[("Location", redirect + sep + urllib.parse.urlencode(extra, quote_via=urllib.parse.quote))])

        def do_POST(self):
            record("POST " + self.path)
            length = int(self.headers.get("Content-Length", "0"))
            form = urllib.parse.parse_qs(self.rfile.read(length).decode())
            one = lambda k: form.get(k, [""])[0]
            good = (self.path.endswith("/oauth2/v2.0/token") and one("grant_type") == "authorization_code"
                    and one("code") == code and one("client_id") == args.client_id
                    and one("client_secret") == args.client_secret
                    and one("redirect_uri") == issued.get("redirect"))
            client = one("client_id") == args.client_id and one("client_secret") == args.client_secret
            refreshed = (self.path.endswith("/oauth2/v2.0/token") and one("grant_type") == "refresh_token"
                         and one("refresh_token") == "REFRESH-TOKEN-1" and client)
            if good or refreshed:
                record("GRANT " + one("grant_type"))
                n = "2" if refreshed else "1"
                body = json.dumps({"access_token": "ACCESS-TOKEN-" + n, "refresh_token": "REFRESH-TOKEN-" + n,
                                   "token_type": "Bearer", "expires_in": 3600}).encode()
                return self.reply(200, body, [("Content-Type", "application/json")])
            self.reply(400, json.dumps({"error": "invalid_grant"}).encode(), [("Content-Type", "application/json")])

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
