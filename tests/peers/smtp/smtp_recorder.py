#!/usr/bin/python3
"""SMTP peer for the mail tests: an aiosmtpd server on 127.0.0.1 that spools
every accepted message as JSON (envelope, data, whether the session was
authenticated, and the message as a mail reader decodes it: subject, From
name and address, content type, character set, transfer encoding and the
body text) into a folder. With --user/--password it requires AUTH
(PLAIN, LOGIN, CRAM-MD5, and XOAUTH2 for the one --token); --exclude drops
mechanisms from the offer. --tls starttls|implicit with --cert/--key serves
TLS. --hold S keeps each DATA S seconds before answering (a slow relay).
Prints "READY <port>" once it listens."""

import argparse
import asyncio
import hmac
import json
import os
import base64
import email
import email.policy
import secrets
import ssl
import sys
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import MISSING, AuthResult, LoginPassword


def decoded(data):
    """What a mail reader shows of the message; a part it cannot decode
    says why instead."""
    try:
        msg = email.message_from_bytes(data, policy=email.policy.default)
        sender = msg["From"]
        return {
            "subject": str(msg["Subject"]),
            "from_name": sender.addresses[0].display_name if sender else "",
            "from_address": sender.addresses[0].addr_spec if sender else "",
            "content_type": msg.get_content_type(),
            "charset": msg.get_content_charset() or "",
            "transfer_encoding": msg.get("Content-Transfer-Encoding", ""),
            "body": msg.get_content(),
            "defects": [str(d) for d in msg.defects],
        }
    except Exception as e:  # the test reads the reason
        return {"error": repr(e)}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--spool", required=True)
    ap.add_argument("--user")
    ap.add_argument("--password")
    ap.add_argument("--exclude", default="")
    ap.add_argument("--token")
    ap.add_argument("--tls", choices=["none", "starttls", "implicit"], default="none")
    ap.add_argument("--cert")
    ap.add_argument("--key")
    ap.add_argument("--hold", type=float, default=0.0)
    args = ap.parse_args()
    user = args.user.encode() if args.user else None
    password = args.password.encode() if args.password else None
    os.makedirs(args.spool, exist_ok=True)

    class Handler:
        count = 0

        async def handle_DATA(self, server, session, envelope):
            if args.hold > 0:
                await asyncio.sleep(args.hold)
            Handler.count += 1
            record = {
                "mail_from": envelope.mail_from,
                "rcpt_tos": envelope.rcpt_tos,
                "data": envelope.original_content.decode("latin-1"),
                "authenticated": bool(session.authenticated),
                "decoded": decoded(envelope.original_content),
            }
            path = os.path.join(args.spool, "%04d.json" % Handler.count)
            with open(path + ".tmp", "w") as f:
                json.dump(record, f)
            os.rename(path + ".tmp", path)
            return "250 OK queued"

        async def auth_CRAM__MD5(self, server, arguments):
            challenge = ("<%s.%d@recorder.test>" % (secrets.token_hex(4), int(time.time()))).encode()
            response = await server.challenge_auth(challenge)
            if response is MISSING:
                return AuthResult(success=False)
            name, _, digest = response.partition(b" ")
            expected = hmac.new(password or b"", challenge, "md5").hexdigest().encode()
            ok = user is not None and name == user and hmac.compare_digest(digest, expected)
            return AuthResult(success=ok, handled=False)

        async def auth_XOAUTH2(self, server, arguments):
            if len(arguments) < 2:
                return AuthResult(success=False)
            try:
                sasl = base64.b64decode(arguments[1]).decode()
            except Exception:
                return AuthResult(success=False)
            fields = dict(f.split("=", 1) for f in sasl.split("\x01") if "=" in f)
            ok = (args.token is not None and fields.get("user") == args.user
                  and fields.get("auth") == "Bearer " + args.token)
            return AuthResult(success=ok, handled=False)

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and user is not None
              and auth_data.login == user and auth_data.password == password)
        return AuthResult(success=ok)

    params = {"auth_require_tls": False}
    if user is not None:
        params.update(authenticator=authenticator, auth_required=True)
    excluded = [m for m in args.exclude.split(",") if m]
    if excluded:
        params["auth_exclude_mechanism"] = excluded
    kwargs = {}
    if args.tls != "none":
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)
        if args.tls == "starttls":
            params.update(tls_context=context, require_starttls=True)
        else:
            kwargs["ssl_context"] = context
    controller = Controller(Handler(), hostname=args.host, port=args.port, **kwargs, **params)
    controller.start()
    print("READY %d" % args.port, flush=True)
    try:
        # Ends with its standard input, so a test that dies leaves no server.
        sys.stdin.read()
    finally:
        controller.stop()


if __name__ == "__main__":
    main()
