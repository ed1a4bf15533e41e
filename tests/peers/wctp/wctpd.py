#!/usr/bin/env python3
"""A WCTP 1.x service double for the connector's tests.

Accepts HTTP POSTs of WCTP request documents (wctp-SubmitRequest or
wctp-SubmitClientMessage), checks what the WCTP definition and HTTP ask of
them (text/xml, Content-Length equal to the body's bytes, a well-formed
document read by expat without loading the DTD or expanding entities), journals
the fields as one JSON line per request, and answers from a script.

Script entries, comma separated, used in turn (the last one repeats):
  accept            wctp-Success 200 (wctp-ClientSuccess for a client message)
  accept211         the same with code 211 (message truncated)
  reject:CODE:TEXT  wctp-Failure (wctp-ClientFailure for a client message)
  garbage           a body that is not a WCTP reply
  empty             an empty 200 answer
  close             the connection closed without an answer
With --cert and --key it speaks HTTPS only. Ends when its standard input
closes. Prints READY once listening.
"""
import argparse
import base64
import http.server
import json
import socketserver
import ssl
import sys
import threading
import xml.parsers.expat

REPLY = ('<?xml version="1.0"?>\r\n'
         '<!DOCTYPE wctp-Operation SYSTEM "http://www.wctp.org/release/wctp-dtd-v1r1.dtd">\r\n'
         '<wctp-Operation wctpVersion="wctp-dtd-v1r1">\r\n{inner}</wctp-Operation>\r\n')


def parse_request(body):
    """The elements, attributes and character data of a request document."""
    fields = {"elements": [], "attributes": {}, "text": {}}
    stack = []
    parser = xml.parsers.expat.ParserCreate("utf-8")
    parser.SetParamEntityParsing(xml.parsers.expat.XML_PARAM_ENTITY_PARSING_NEVER)
    parser.UseForeignDTD(False)

    def start(name, attrs):
        stack.append(name)
        fields["elements"].append(name)
        fields["attributes"].setdefault(name, {}).update(attrs)

    def end(name):
        stack.pop()

    def chars(data):
        if stack:
            fields["text"][stack[-1]] = fields["text"].get(stack[-1], "") + data

    def entity(*_):
        raise ValueError("entity declarations refused")

    parser.StartElementHandler = start
    parser.EndElementHandler = end
    parser.CharacterDataHandler = chars
    parser.EntityDeclHandler = entity
    parser.Parse(body, True)
    return fields


class Service:
    def __init__(self, script, journal):
        self.script = script
        self.journal = journal
        self.turn = 0
        self.lock = threading.Lock()

    def next_answer(self):
        with self.lock:
            entry = self.script[min(self.turn, len(self.script) - 1)]
            self.turn += 1
            return entry

    def record(self, entry):
        with self.lock, open(self.journal, "a", encoding="utf-8") as out:
            out.write(json.dumps(entry) + "\n")


def reply_for(answer, client):
    if answer.startswith("accept"):
        code = "211" if answer == "accept211" else "200"
        name = "wctp-ClientSuccess" if client else "wctp-Success"
        outer = "wctp-SubmitClientResponse" if client else "wctp-Confirmation"
        return REPLY.format(inner='<%s>\r\n<%s successCode="%s" successText="Accepted" />\r\n</%s>\r\n' % (outer, name, code, outer))
    if answer.startswith("reject"):
        _, code, text = (answer.split(":", 2) + ["", ""])[:3]
        name = "wctp-ClientFailure" if client else "wctp-Failure"
        outer = "wctp-SubmitClientResponse" if client else "wctp-Confirmation"
        return REPLY.format(inner='<%s><%s errorCode="%s" errorText="%s"/></%s>' % (outer, name, code, text, outer))
    if answer == "garbage":
        return "<html><body>Service unavailable</body></html>"
    return ""


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body go out in two writes: without this, a delayed ACK
    # holds every answer for some 40 ms.
    disable_nagle_algorithm = True

    def log_message(self, *_):
        pass

    def do_POST(self):
        service = self.server.service
        length = int(self.headers.get("Content-Length", "-1"))
        body = self.rfile.read(length) if length >= 0 else b""
        entry = {"path": self.path, "content_type": self.headers.get("Content-Type", ""),
                 "length_ok": length == len(body), "user_agent": self.headers.get("User-Agent", "")}
        try:
            fields = parse_request(body)
            entry.update(fields)
            entry["well_formed"] = True
            data = fields["attributes"].get("wctp-TransparentData")
            if data is not None:
                entry["decoded"] = base64.b64decode(fields["text"].get("wctp-TransparentData", "")).decode("cp1252")
        except Exception as error:  # the journal says why a document was refused
            entry["well_formed"] = False
            entry["error"] = str(error)
        service.record(entry)
        answer = service.next_answer()
        if answer == "close":
            self.close_connection = True
            self.connection.close()
            return
        client = "wctp-SubmitClientMessage" in entry.get("elements", [])
        out = reply_for(answer, client).encode("utf-8")
        self.send_response(200 if entry["well_formed"] else 400)
        self.send_header("Content-Type", "text/xml; charset=utf-8")
        self.send_header("Content-Length", str(len(out)))
        self.end_headers()
        self.wfile.write(out)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    args = argparse.ArgumentParser()
    args.add_argument("--port", type=int, required=True)
    args.add_argument("--host", default="127.0.0.1")
    args.add_argument("--journal", required=True)
    args.add_argument("--script", default="accept")
    args.add_argument("--cert")
    args.add_argument("--key")
    a = args.parse_args()
    server = Server((a.host, a.port), Handler)
    if a.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(a.cert, a.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    server.service = Service(a.script.split(","), a.journal)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("READY", flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
