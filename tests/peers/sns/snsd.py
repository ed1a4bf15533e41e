#!/usr/bin/env python3
"""An SNS Query API double (the Publish action) behind an HTTP CONNECT proxy.

The connector reaches it as its proxy (Proxy_Host/Proxy_Port): a CONNECT to
any host:443 is answered 200 and the tunnel ends here, in a TLS server with
the given certificate, so no name is resolved and AWS is never contacted. A
plain request without CONNECT is served the same way, without TLS.

Each Publish request is checked as AWS documents Signature Version 4:
content type, the x-amz-date stamp (at most 5 minutes off), the credential
scope <date>/<region>/<service>/aws4_request, the signed headers, and the
signature recomputed by botocore's SigV4Auth from the request as it came.
A good one is answered with a PublishResponse holding <MessageId>, a bad one
403 SignatureDoesNotMatch. One JSON line per request goes to the journal.
Ends when its standard input closes. Prints READY once listening.
"""
import argparse
import datetime
import json
import socket
import socketserver
import ssl
import sys
import threading
import urllib.parse
import uuid

from botocore.auth import SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials

CONTENT_TYPE = "application/x-www-form-urlencoded; charset=utf-8"


def read_head(stream):
    lines = []
    while True:
        line = stream.readline(65537)
        if not line:
            return None
        if line in (b"\r\n", b"\n"):
            return lines
        lines.append(line.decode("latin-1").rstrip("\r\n"))


def headers_of(lines):
    out = []
    for line in lines[1:]:
        name, _, value = line.partition(":")
        out.append((name.strip(), value.strip()))
    return out


def header(headers, name):
    for n, v in headers:
        if n.lower() == name.lower():
            return v
    return ""


def check(options, method, target, headers, body):
    """The journal entry of one request, with its verdict in signature_ok."""
    entry = {"method": method, "target": target, "content_type": header(headers, "content-type")}
    form = urllib.parse.parse_qs(body.decode("ascii", "replace"), keep_blank_values=True)
    entry.update({k: v[0] for k, v in form.items()})
    auth = header(headers, "authorization")
    amz_date = header(headers, "x-amz-date")
    entry["amz_date"] = amz_date
    fields = {}
    if auth.startswith("AWS4-HMAC-SHA256 "):
        for part in auth[len("AWS4-HMAC-SHA256 "):].split(","):
            key, _, value = part.strip().partition("=")
            fields[key] = value
    credential = fields.get("Credential", "")
    access_key, _, scope = credential.partition("/")
    entry.update({"access_key": access_key, "scope": scope, "signed_headers": fields.get("SignedHeaders", "")})
    try:
        stamp = datetime.datetime.strptime(amz_date, "%Y%m%dT%H%M%SZ").replace(tzinfo=datetime.timezone.utc)
        skew = abs((datetime.datetime.now(datetime.timezone.utc) - stamp).total_seconds())
        entry["skew_ok"] = skew <= 300
    except ValueError:
        entry["skew_ok"] = False
    scope_parts = scope.split("/")
    ok = (entry["content_type"] == CONTENT_TYPE and entry["skew_ok"] and len(scope_parts) == 4
          and scope_parts[0] == amz_date[:8] and scope_parts[3] == "aws4_request"
          and access_key == options.access_key)
    if ok:
        host = header(headers, "host")
        path = target if target.startswith("/") else "/"
        signed = [h for h in fields.get("SignedHeaders", "").split(";") if h]
        request = AWSRequest(method=method, url="https://" + host + path, data=body,
                             headers={n: header(headers, n) for n in signed if n != "host"})
        signer = SigV4Auth(Credentials(options.access_key, options.secret), scope_parts[2], scope_parts[1])
        request.context["timestamp"] = amz_date
        canonical = signer.canonical_request(request)
        expected = signer.signature(signer.string_to_sign(request, canonical), request)
        entry["headers_signed_ok"] = signer.signed_headers(signer.headers_to_sign(request)) == entry["signed_headers"]
        ok = entry["headers_signed_ok"] and expected == fields.get("Signature", "")
    entry["signature_ok"] = ok
    return entry


class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        options = self.server.options
        head = read_head(self.rfile)
        if head is None:
            return
        method, target, _ = (head[0].split(" ") + ["", ""])[:3]
        stream_in, stream_out, tunnel = self.rfile, self.wfile, None
        if method == "CONNECT":
            self.wfile.write(b"HTTP/1.1 200 Connection established\r\n\r\n")
            self.wfile.flush()
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(options.cert, options.key)
            tunnel = context.wrap_socket(self.connection, server_side=True)
            stream_in, stream_out = tunnel.makefile("rb"), tunnel.makefile("wb")
            self.server.record({"connect": target})
            head = read_head(stream_in)
            if head is None:
                return
            method, target, _ = (head[0].split(" ") + ["", ""])[:3]
        while head is not None:
            headers = headers_of(head)
            length = int(header(headers, "content-length") or "0")
            body = stream_in.read(length) if length > 0 else b""
            entry = check(options, method, target, headers, body)
            self.server.record(entry)
            if entry["signature_ok"]:
                status = "200 OK"
                out = ('<PublishResponse xmlns="https://sns.amazonaws.com/doc/2010-03-31/"><PublishResult>'
                       "<MessageId>%s</MessageId></PublishResult><ResponseMetadata><RequestId>%s</RequestId>"
                       "</ResponseMetadata></PublishResponse>" % (uuid.uuid4(), uuid.uuid4()))
            else:
                status = "403 Forbidden"
                out = ('<ErrorResponse xmlns="https://sns.amazonaws.com/doc/2010-03-31/"><Error><Type>Sender</Type>'
                       "<Code>SignatureDoesNotMatch</Code><Message>The request signature we calculated does not "
                       "match the signature you provided.</Message></Error></ErrorResponse>")
            data = out.encode("utf-8")
            stream_out.write(("HTTP/1.1 %s\r\nContent-Type: text/xml\r\nContent-Length: %d\r\n\r\n"
                              % (status, len(data))).encode("ascii") + data)
            stream_out.flush()
            head = read_head(stream_in)
            if head is not None:
                method, target, _ = (head[0].split(" ") + ["", ""])[:3]
        if tunnel is not None:
            try:
                tunnel.unwrap()
            except (OSError, ssl.SSLError):
                pass


class Server(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def record(self, entry):
        with self.lock, open(self.options.journal, "a", encoding="utf-8") as out:
            out.write(json.dumps(entry) + "\n")


def main():
    args = argparse.ArgumentParser()
    args.add_argument("--port", type=int, required=True)
    args.add_argument("--journal", required=True)
    args.add_argument("--cert", required=True)
    args.add_argument("--key", required=True)
    args.add_argument("--access-key", required=True)
    args.add_argument("--secret", required=True)
    options = args.parse_args()
    server = Server(("127.0.0.1", options.port), Handler)
    server.options = options
    server.lock = threading.Lock()
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("READY", flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
