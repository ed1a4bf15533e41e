#!/usr/bin/env python3
"""The second XMPP client of the tests (slixmpp): logs in over STARTTLS,
trusting only the given CA, announces presence and journals every message
and presence stanza it gets, one line each:
    message <from> <type> <body as JSON, or - without a body>
    presence <from> <type or available>
Lines on standard input make it send:
    send <to> <text>     a chat message
    error <to> <text>    a message of type error (a bounce)
    raw <xml>            a stanza as it stands
It prints READY once its session is up; the end of its input ends it.
"""
import argparse
import asyncio
import json
import ssl
import sys
import threading
from xml.sax.saxutils import escape

import slixmpp


class Bot(slixmpp.ClientXMPP):
    def __init__(self, jid, password, journal):
        super().__init__(jid, password)
        self.journal = journal
        self.add_event_handler("session_start", self.started)
        self.add_event_handler("message", self.on_message)
        self.add_event_handler("presence", self.on_presence)
        # Answer subscription requests ourselves, so the journal sees them.
        self.roster.auto_authorize = False
        self.roster.auto_subscribe = False

    def note(self, line):
        with open(self.journal, "a", encoding="utf-8") as f:
            f.write(line + "\n")

    async def started(self, _event):
        self.send_presence()
        print("READY", flush=True)

    def on_message(self, msg):
        body = msg.xml.find("{jabber:client}body")
        text = "-" if body is None else json.dumps(body.text or "")
        self.note("message %s %s %s" % (msg["from"], msg["type"], text))

    def on_presence(self, pres):
        self.note("presence %s %s" % (pres["from"], pres["type"] or "available"))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--jid", required=True)
    ap.add_argument("--password", required=True)
    ap.add_argument("--ca", required=True)
    ap.add_argument("--journal", required=True)
    a = ap.parse_args()
    bot = Bot(a.jid, a.password, a.journal)
    ctx = ssl.create_default_context(cafile=a.ca)
    bot.ssl_context = ctx
    loop = asyncio.get_event_loop()

    def command(line):
        verb, _, rest = line.partition(" ")
        if verb == "send":
            to, _, text = rest.partition(" ")
            bot.send_message(mto=to, mbody=text, mtype="chat")
            print("SENT", flush=True)
        elif verb == "error":
            to, _, text = rest.partition(" ")
            bot.send_raw(
                "<message to='%s' type='error'><body>%s</body><error type='cancel'>"
                "<service-unavailable xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></message>"
                % (escape(to, {"'": "&apos;"}), escape(text)))
            print("SENT", flush=True)
        elif verb == "raw":
            bot.send_raw(rest)
            print("SENT", flush=True)

    def reader():
        for line in sys.stdin:
            line = line.rstrip("\n")
            if line:
                loop.call_soon_threadsafe(command, line)
        loop.call_soon_threadsafe(bot.disconnect)
        loop.call_soon_threadsafe(loop.stop)

    threading.Thread(target=reader, daemon=True).start()
    bot.connect(("127.0.0.1", a.port), force_starttls=True)
    loop.run_forever()


if __name__ == "__main__":
    main()
