#!/usr/bin/env python3
"""A fax modem with an answering fax machine behind it, on a pty.

Written from the fax modem command sets: ITU-T T.32 (Class 2.0: +FCLASS=2.0,
+FCO, +FCS, +FDT, +FET, +FPS, +FHS) and the Class 2 answers (+FCON, +FDIS
on the call, +FDCS and XON before the page data, +FPTS to +FET, +FHNG when
+FK ends the session), with Hayes V.250
basics (AT, ATZ, ATE, ATQ, ATV, ATI, ATH, ATD and its result codes). Page
data comes DLE-stuffed and ends with DLE ETX (or, in Class 2.0, with the
post-page message DLE "," ";" or "."); it is read at the line rate.

  faxmodemsim.py --link PATH --journal FILE [--dial busy|nocarrier|silent]

PATH becomes a symlink to the pty's far end (raw from creation); "READY"
is printed once it is there. The journal gets one line per event: "cmd
<command>", "class <n>", "dial <number>", "page <bytes> rtc <yes|no>",
"hangup". Ends on SIGTERM or when the standard input closes.
"""
import argparse, os, re, select, signal, sys, tty, time

DLE, ETX, XON = 0x10, 0x03, 0x11
# Class 2.0 may end a page with its post-page message in the stream:
# DLE "," another page, DLE ";" end of message, DLE "." end of procedure.
MPS, EOM, EOP = ord(","), ord(";"), ord(".")
RATE_BPS = 14400


def has_rtc(data):
    """T.4 return to control: six EOLs in a row (each at least eleven 0 bits,
    fill included, and a 1) at the end of the page, in either bit order."""
    tail = data[-128:]
    for bits in ("".join(format(b, "08b")[::-1] for b in tail), "".join(format(b, "08b") for b in tail)):
        if re.search(r"(0{11,}1){6}0*$", bits):
            return True
    return False


class Modem:
    def __init__(self, fd, journal, dial_mode):
        self.fd, self.journal, self.dial_mode = fd, journal, dial_mode
        self.fclass, self.echo, self.buf = "0", True, b""
        self.in_data, self.page, self.connected = False, bytearray(), False

    def note(self, text):
        self.journal.write(text + "\n")
        self.journal.flush()

    def say(self, *lines):
        for line in lines:
            os.write(self.fd, b"\r\n" + line.encode() + b"\r\n")

    def feed(self, data):
        if self.in_data:
            self.feed_page(data)
            return
        self.buf += data
        while b"\r" in self.buf and not self.in_data:
            line, self.buf = self.buf.split(b"\r", 1)
            line = line.strip(b"\n ").decode("latin-1")
            if line:
                self.command(line)
        if self.in_data and self.buf:
            rest, self.buf = self.buf, b""
            self.feed_page(rest)

    def feed_page(self, data):
        # Line rate: the far machine takes the bits no faster than this.
        time.sleep(len(data) * 8 / RATE_BPS)
        i = 0
        while i < len(data):
            b = data[i]
            if self.pending_dle:
                self.pending_dle = False
                if b in (ETX, MPS, EOM, EOP):
                    self.end_page(b)
                    rest = data[i + 1:]
                    if rest:
                        self.feed(rest)
                    return
                self.page.append(b)  # DLE DLE is one DLE
            elif b == DLE:
                self.pending_dle = True
            else:
                self.page.append(b)
            i += 1

    def end_page(self, how):
        self.in_data = False
        self.note("page %d rtc %s" % (len(self.page), "yes" if has_rtc(bytes(self.page)) else "no"))
        self.page = bytearray()
        if how == ETX:
            return self.say("OK")  # the post-page command follows (+FET)
        self.post_page("2" if how == EOP else "0")

    def command(self, line):
        self.note("cmd " + line)
        up = line.upper()
        if not up.startswith("AT"):
            return
        body = up[2:]
        if body.startswith("D"):
            return self.dial(line[3:])
        if body.startswith("H"):
            self.note("hangup")
            self.connected = False
            return self.say("OK")
        if body.startswith("+FCLASS=?"):
            return self.say("0,1,2,2.0", "OK")
        if body.startswith("+FCLASS?"):
            return self.say(self.fclass, "OK")
        if body.startswith("+FCLASS="):
            self.fclass = body.split("=", 1)[1]
            self.note("class " + self.fclass)
            return self.say("OK")
        if body.startswith("+FIS?") or body.startswith("+FDIS?"):
            return self.say(("+FIS:" if self.fclass == "2.0" else "+FDIS:") + "1,3,0,2,0,0,0,0", "OK")
        if body.startswith("+FDT"):
            return self.transmit()
        if body.startswith("+FET="):
            return self.post_page(body.split("=", 1)[1])
        if body.startswith("+FK"):
            return self.end_session()
        if body.startswith("Z"):
            self.fclass = "0"
        return self.say("OK")

    def dial(self, number):
        self.note("dial " + number)
        if self.dial_mode == "busy":
            return self.say("BUSY")
        if self.dial_mode == "nocarrier":
            return self.say("NO CARRIER")
        if self.dial_mode == "silent":
            return
        self.connected = True
        if self.fclass == "2.0":
            self.say("+FCO", "+FCS:1,3,0,2,0,0,0,0", "OK")
        else:
            # The session parameters (DCS) are chosen only when +FDT sends them.
            self.say("+FCON", "+FDIS:1,3,0,2,0,0,0,0", "OK")

    def transmit(self):
        if not self.connected:
            return self.say("ERROR")
        if self.fclass == "2.0":
            self.say("CONNECT")
        else:
            self.say("+FDCS:1,3,0,2,0,0,0,0", "CONNECT")
            os.write(self.fd, bytes([XON]))
        self.in_data, self.pending_dle, self.page = True, False, bytearray()

    def post_page(self, code):
        last = code.strip().startswith("2")
        if self.fclass == "2.0":
            self.say("+FPS:1,0,0,0,0")
            if last:
                self.say("+FHS:00")
                self.connected = False
        else:
            # Class 2 reports only the page status here: the session stays
            # up until the DTE ends it with +FK.
            self.say("+FPTS:1")
        self.say("OK")

    def end_session(self):
        if self.connected:
            self.connected = False
            self.say("+FHNG:0")
        self.say("OK")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--link", required=True)
    ap.add_argument("--journal", required=True)
    ap.add_argument("--dial", default="answer", choices=["answer", "busy", "nocarrier", "silent"])
    a = ap.parse_args()
    master, slave = os.openpty()
    tty.setraw(slave)
    tty.setraw(master)
    name = os.ttyname(slave)
    try:
        os.unlink(a.link)
    except FileNotFoundError:
        pass
    os.symlink(name, a.link)
    modem = Modem(master, open(a.journal, "a"), a.dial)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    print("READY", flush=True)
    while True:
        r, _, _ = select.select([master, sys.stdin], [], [])
        if sys.stdin in r and not sys.stdin.buffer.read1(64):
            break
        if master in r:
            try:
                data = os.read(master, 4096)
            except OSError:
                time.sleep(0.05)  # no one has the far end open yet
                continue
            modem.feed(data)


if __name__ == "__main__":
    main()
