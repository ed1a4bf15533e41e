#!/usr/bin/python3
"""Checks the DKIM signature of one spooled mail (the recorder's JSON, or a
raw message file) with python3-dkim against a public key in DER form given
as a file; prints the d= and s= tags and exits 0 when it verifies."""

import base64
import json
import sys

import dkim


def main():
    path, pubkey_der = sys.argv[1], sys.argv[2]
    with open(path, "rb") as f:
        raw = f.read()
    if path.endswith(".json"):
        raw = json.loads(raw.decode())["data"].encode("latin-1")
    with open(pubkey_der, "rb") as f:
        record = b"v=DKIM1; k=rsa; p=" + base64.b64encode(f.read())

    def dnsfunc(name, timeout=5):
        return record

    sig = dkim.DKIM(raw)
    ok = sig.verify(dnsfunc=dnsfunc)
    tags = dict(sig.signature_fields) if getattr(sig, "signature_fields", None) else {}
    print("d=%s s=%s" % (tags.get(b"d", b"").decode(), tags.get(b"s", b"").decode()))
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
