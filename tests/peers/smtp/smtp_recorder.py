#!/usr/bin/python3
"""SMTP peer for the mail tests: an aiosmtpd server on 127.0.0.1 that spools
every accepted message as JSON (envelope, data, whether the session was
authenticated, and the message as a mail reader decodes it: subject, From
name and address, content type, character set, transfer encoding and the
body text) into a folder. With --user/--password it requires AUTH
(PLAIN, LOGIN, CRAM-MD5, and XOAUTH2 for the one --token); --exclude drops
mechanisms from the offer. --ntlm offers NTLM as a server checks it: its own
challenge, the account's NTOWFv2 (python3-ntlm-auth's, whose MD4 needs
OpenSSL's legacy provider: run it with an OPENSSL_CONF that loads it) and
HMAC-MD5 over challenge and blob; --ntlm-domain names the account's domain,
--ntlm-initial refuse answers an initial response with 501, as a server
that takes none. --tls starttls|implicit with --cert/--key serves
TLS. --hold S keeps each DATA S seconds before answering (a slow relay);
--hold-mark FILE adds a line to FILE when such a wait begins. --quit-hold S keeps
the reply to QUIT S seconds (a relay slow to say goodbye), --quit-mark FILE
creates FILE when that wait begins.
--no-8bitmime leaves 8BITMIME out of the EHLO reply. The record holds the
MAIL FROM parameters, and the message as read under email.policy.strict
too ("strict"), which fails where the default reading only notes a defect.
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
import struct
import sys
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import MISSING, AuthResult, LoginPassword


def decoded(data, policy=email.policy.default):
    """What a mail reader shows of the message; a part it cannot decode
    says why instead."""
    try:
        msg = email.message_from_bytes(data, policy=policy)
        sender = msg["From"]
        to = msg["To"]
        return {
            "subject": str(msg["Subject"]),
            "from_name": sender.addresses[0].display_name if sender else "",
            "from_address": sender.addresses[0].addr_spec if sender else "",
            "to_name": to.addresses[0].display_name if to else "",
            "mime_version": str(msg.get("MIME-Version", "")),
            "content_type": msg.get_content_type(),
            "charset": msg.get_content_charset() or "",
            "transfer_encoding": msg.get("Content-Transfer-Encoding", ""),
            "body": msg.get_content(),
            "defects": [str(d) for d in msg.defects],
        }
    except Exception as e:  # the test reads the reason
        return {"error": repr(e)}


NTLM_SIGNATURE = b"NTLMSSP\0"
NTLM_UNICODE = 0x00000001
NTLM_REQUEST_TARGET = 0x00000004
NTLM_NTLM = 0x00000200
NTLM_TARGET_TYPE_DOMAIN = 0x00010000
NTLM_EXTENDED_SESSIONSECURITY = 0x00080000
NTLM_TARGET_INFO = 0x00800000


def ntlm_field(message, at):
    """The bytes a field header (length, room, offset) at `at` points to."""
    length, _, offset = struct.unpack_from("<HHI", message, at)
    if offset + length > len(message):
        raise ValueError("field past the message")
    return message[offset:offset + length]


def ntlm_pairs(info):
    """The attribute-value pairs of target information, up to its end."""
    pairs, at = [], 0
    while at + 4 <= len(info):
        av_id, length = struct.unpack_from("<HH", info, at)
        if av_id == 0:
            return pairs
        if at + 4 + length > len(info):
            break
        pairs.append((av_id, info[at + 4:at + 4 + length]))
        at += 4 + length
    raise ValueError("target information without its end")


def ntlm_challenge(negotiate_flags, server_challenge):
    """A challenge message: target EXAMPLE, its names and the time now."""
    def pair(av_id, value):
        return struct.pack("<HH", av_id, len(value)) + value
    filetime = int(time.time() * 10000000) + 116444736000000000
    info = (pair(2, "EXAMPLE".encode("utf-16-le")) + pair(1, "RECORDER".encode("utf-16-le"))
            + pair(4, "example.test".encode("utf-16-le")) + pair(7, struct.pack("<Q", filetime))
            + pair(0, b""))
    target = "EXAMPLE".encode("utf-16-le")
    flags = (NTLM_UNICODE & negotiate_flags) | NTLM_REQUEST_TARGET | NTLM_NTLM | NTLM_TARGET_TYPE_DOMAIN \
        | NTLM_EXTENDED_SESSIONSECURITY | NTLM_TARGET_INFO
    head = 48
    return info, (NTLM_SIGNATURE + struct.pack("<I", 2)
                  + struct.pack("<HHI", len(target), len(target), head) + struct.pack("<I", flags)
                  + server_challenge + b"\0" * 8
                  + struct.pack("<HHI", len(info), len(info), head + len(target)) + target + info)


def ntlm_verified(message, server_challenge, info, user, password, domain):
    """Whether an authenticate message answers the challenge for the account."""
    from ntlm_auth.compute_hash import _ntowfv2
    if not message.startswith(NTLM_SIGNATURE) or struct.unpack_from("<I", message, 8)[0] != 3:
        return False
    flags = struct.unpack_from("<I", message, 60)[0]
    codec = "utf-16-le" if flags & NTLM_UNICODE else "latin-1"
    nt = ntlm_field(message, 20)
    their_domain = ntlm_field(message, 28).decode(codec)
    their_user = ntlm_field(message, 36).decode(codec)
    if their_user.upper() != user.upper() or their_domain.upper() != domain.upper():
        return False
    proof, blob = nt[:16], nt[16:]
    # The blob: versions 1 and 1, six zeros, time, client challenge, four
    # zeros, then the target information: the pairs this server sent, to
    # which a client may add its own.
    if len(blob) < 28 or blob[:2] != b"\1\1":
        return False
    theirs = ntlm_pairs(blob[28:])
    if any(p not in theirs for p in ntlm_pairs(info)):
        return False
    key = _ntowfv2(their_user, password, their_domain)
    expected = hmac.new(key, server_challenge + blob, "md5").digest()
    return hmac.compare_digest(proof, expected)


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
    ap.add_argument("--hold-mark", default="")
    ap.add_argument("--quit-hold", type=float, default=0.0)
    ap.add_argument("--quit-mark", default="")
    ap.add_argument("--ntlm", action="store_true")
    ap.add_argument("--ntlm-domain", default="")
    ap.add_argument("--ntlm-initial", choices=["accept", "refuse"], default="accept")
    ap.add_argument("--no-8bitmime", action="store_true")
    args = ap.parse_args()
    if args.ntlm:
        import hashlib
        try:
            hashlib.new("md4")
        except ValueError:
            sys.exit("MD4 is not available: OPENSSL_CONF must load the legacy provider")
    user = args.user.encode() if args.user else None
    password = args.password.encode() if args.password else None
    os.makedirs(args.spool, exist_ok=True)

    class Handler:
        count = 0

        async def handle_DATA(self, server, session, envelope):
            if args.hold > 0:
                if args.hold_mark:
                    with open(args.hold_mark, "a") as mark:
                        mark.write("data\n")
                await asyncio.sleep(args.hold)
            Handler.count += 1
            record = {
                "mail_from": envelope.mail_from,
                "rcpt_tos": envelope.rcpt_tos,
                "data": envelope.original_content.decode("latin-1"),
                "authenticated": bool(session.authenticated),
                "mail_options": envelope.mail_options,
                "decoded": decoded(envelope.original_content),
                "strict": decoded(envelope.original_content, email.policy.strict),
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

    async def auth_NTLM(self, server, arguments):
        if len(arguments) > 1:
            if args.ntlm_initial == "refuse":
                await server.push("501 5.5.2 Initial response not accepted")
                return AuthResult(success=False, handled=True)
            try:
                negotiate = base64.b64decode(arguments[1], validate=True)
            except Exception:
                return AuthResult(success=False)
        else:
            negotiate = await server.challenge_auth(b"")
            if negotiate is MISSING:
                return AuthResult(success=False, handled=True)
        if (not negotiate.startswith(NTLM_SIGNATURE) or len(negotiate) < 16
                or struct.unpack_from("<I", negotiate, 8)[0] != 1):
            return AuthResult(success=False)
        server_challenge = secrets.token_bytes(8)
        info, challenge = ntlm_challenge(struct.unpack_from("<I", negotiate, 12)[0], server_challenge)
        answer = await server.challenge_auth(challenge)
        if answer is MISSING:
            return AuthResult(success=False, handled=True)
        try:
            ok = ntlm_verified(answer, server_challenge, info, args.user or "", args.password or "",
                               args.ntlm_domain)
        except (ValueError, struct.error, UnicodeDecodeError):
            ok = False
        return AuthResult(success=ok, handled=False)

    if args.ntlm:
        Handler.auth_NTLM = auth_NTLM

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        # The hook takes over what the server does with EHLO: the name too.
        session.host_name = hostname
        return [r for r in responses if r[4:].upper() != "8BITMIME"]

    if args.no_8bitmime:
        Handler.handle_EHLO = handle_EHLO

    async def handle_QUIT(self, server, session, envelope):
        if args.quit_mark:
            open(args.quit_mark, "a").close()
        await asyncio.sleep(args.quit_hold)
        return "221 Bye"

    if args.quit_hold > 0:
        Handler.handle_QUIT = handle_QUIT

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
