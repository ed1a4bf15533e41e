#!/usr/bin/env python3
"""A fax modem with an answering fax machine behind it, on a pty.

Written from the fax modem command sets: ITU-T T.31 (Class 1: +FCLASS=1,
+FTH/+FRH HDLC frames at V.21, +FTM page and training data, +FTS/+FRS
silences) with the called machine's side of the T.30 procedure (CSI and
DIS on the call, the calling machine's TSI and DCS, the TCF check answered
by CFR or FTT, a page answered by MCF or RTN at MPS/EOM/EOP, DCN), ITU-T
T.32 (Class 2.0: +FCLASS=2.0, +FCO, +FCS, +FDT, +FET, +FPS, +FHS) and the
Class 2 answers (+FCON, +FDIS on the call, +FDCS and XON before the page
data, +FPTS to +FET, +FHNG when +FK ends the session), with Hayes V.250
basics (AT, ATZ, ATE, ATQ, ATV, ATI, ATH, ATD and its result codes). Page
data comes DLE-stuffed and ends with DLE ETX (or, in Class 2.0, with the
post-page message DLE "," ";" or "."); it is read at the line rate.

  faxmodemsim.py --link PATH --journal FILE [--dial busy|nocarrier|silent]

PATH becomes a symlink to the pty's far end (raw from creation); "READY"
is printed once it is there. The journal gets one line per event: "cmd
<command>", "class <n>", "dial <number>", "page <bytes> rtc <yes|no>",
"hangup"; in Class 1 also "frame <name> <hex>" for every T.30 frame the
calling machine sent (TSI, DCS, MPS, EOP, DCN, ...), "answer <name>" for
every frame the called machine sent, and "tcf <bytes> <ok|bad>". Ends on
SIGTERM or when the standard input closes.
"""
import argparse, os, re, select, signal, sys, tty, time

DLE, ETX, SUB, XON = 0x10, 0x03, 0x1A, 0x11
# Class 2.0 may end a page with its post-page message in the stream:
# DLE "," another page, DLE ";" end of message, DLE "." end of procedure.
MPS, EOM, EOP = ord(","), ord(";"), ord(".")
RATE_BPS = 14400

# Class 1 (T.31) modulations this modem offers for +FTM/+FRM, with their
# bit rates: V.27 ter 2400/4800, V.29 7200/9600.
CLASS1_RATES = {24: 2400, 48: 4800, 72: 7200, 96: 9600}
# T.30 facsimile control fields as octets on the line (first bit sent is
# the octet's low bit; that bit is the X bit of the frames that carry one).
FCF_NAMES = {0x80: "DIS", 0x40: "CSI", 0x20: "NSF", 0x82: "DCS", 0x42: "TSI", 0x84: "CFR", 0x44: "FTT",
             0x72: "MPS", 0x8E: "EOM", 0x2E: "EOP", 0x8C: "MCF", 0x4C: "RTN", 0xFA: "DCN", 0x1A: "CRP"}
# The called machine's capabilities (DIS, T.30 bit numbering, bit 1 the low
# bit of the first octet): bit 10 receiver, bits 11-14 "1,1,0,0" V.27 ter
# and V.29, bit 15 fine resolution, bit 16 off (one-dimensional coding
# only), bits 19-20 "0,1" unlimited length, bits 21-23 "1,1,1" no minimum
# scan time.
DIS_FIF = bytes([0x00, 0x4E, 0x78])
CALLED_ID = "+1 555 0100"


def has_rtc(data):
    """T.4 return to control: six EOLs in a row (each at least eleven 0 bits,
    fill included, and a 1) ending the page, in either bit order. A receiver
    stops decoding at the RTC, so the few bits a sender pads the last octets
    with after it (less than two octets) do not count."""
    tail = data[-128:]
    for bits in ("".join(format(b, "08b")[::-1] for b in tail), "".join(format(b, "08b") for b in tail)):
        if re.search(r"(0{11,}1){6}[01]{0,15}$", bits):
            return True
    return False


def hdlc_fcs(frame):
    """The HDLC frame check sequence (ISO 3309 CRC-16), low octet first."""
    crc = 0xFFFF
    for b in frame:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0x8408 if crc & 1 else crc >> 1
    crc ^= 0xFFFF
    return bytes([crc & 0xFF, crc >> 8])


def dle_stuff(data):
    return data.replace(bytes([DLE]), bytes([DLE, DLE]))


def id_field(text):
    """A T.30 identity (CSI, TSI): 20 characters, the last one sent first."""
    return text.rjust(20)[::-1].encode("ascii")


class Modem:
    def __init__(self, fd, journal, dial_mode):
        self.fd, self.journal, self.dial_mode = fd, journal, dial_mode
        self.fclass, self.echo, self.buf = "0", True, b""
        self.connected = False
        # The data mode after CONNECT: None (commands), "page" (Class 2/2.0
        # page data), "hdlc" (Class 1 frames to send), "image" (Class 1
        # +FTM data: the training check or a page), "listen" (Class 1 +FRH
        # waiting for a frame that will not come).
        self.mode, self.pending_dle, self.data = None, False, bytearray()
        self.reset_call()

    def reset_call(self):
        self.frames_out = []   # the called machine's frames not yet read by +FRH
        self.after_dcs = False  # the next +FTM data is the training check
        self.rate = 9600
        self.page_rtc = None   # the RTC verdict of the last page, till its post-page frame

    def note(self, text):
        self.journal.write(text + "\n")
        self.journal.flush()

    def say(self, *lines):
        for line in lines:
            os.write(self.fd, b"\r\n" + line.encode() + b"\r\n")

    def feed(self, data):
        if self.mode == "listen":
            # Any character ends a +FRH that is still waiting (T.31).
            self.mode = None
            self.say("OK")
            return
        if self.mode:
            self.feed_data(data)
            return
        self.buf += data
        while b"\r" in self.buf and not self.mode:
            line, self.buf = self.buf.split(b"\r", 1)
            line = line.strip(b"\n ").decode("latin-1")
            if line:
                self.command(line)
        if self.mode and self.buf:
            rest, self.buf = self.buf, b""
            self.feed(rest)

    def enter_data(self, mode):
        self.mode, self.pending_dle, self.data = mode, False, bytearray()

    def feed_data(self, data):
        # Line rate: the far machine takes the bits no faster than this
        # (HDLC frames go at V.21's 300 bit/s, but they are a few octets).
        if self.mode != "hdlc":
            time.sleep(len(data) * 8 / (self.rate if self.fclass == "1" else RATE_BPS))
        i = 0
        while i < len(data):
            b = data[i]
            i += 1
            if self.pending_dle:
                self.pending_dle = False
                if b == ETX or (self.fclass == "2.0" and b in (MPS, EOM, EOP)):
                    mode, block = self.mode, bytes(self.data)
                    self.mode, self.data = None, bytearray()
                    self.end_data(mode, block, b)
                    rest = data[i:]
                    if rest:
                        self.feed(rest)
                    return
                if b == DLE:
                    self.data.append(DLE)  # DLE DLE is one DLE
                elif b == SUB and self.fclass == "1":
                    self.data += bytes([DLE, DLE])  # T.31: DLE SUB is two
            elif b == DLE:
                self.pending_dle = True
            else:
                self.data.append(b)

    def end_data(self, mode, block, how):
        if mode == "page":
            self.note_page(block)
            if how == ETX:
                return self.say("OK")  # the post-page command follows (+FET)
            return self.post_page("2" if how == EOP else "0")
        if mode == "image":
            return self.end_image(block)
        if mode == "hdlc":
            return self.end_frame(block)

    def note_page(self, block):
        rtc = has_rtc(block)
        self.note("page %d rtc %s" % (len(block), "yes" if rtc else "no"))
        return rtc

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
            self.reset_call()
            return self.say("OK")
        if body.startswith("+FCLASS=?"):
            return self.say("0,1,2,2.0", "OK")
        if body.startswith("+FCLASS?"):
            return self.say(self.fclass, "OK")
        if body.startswith("+FCLASS="):
            self.fclass = body.split("=", 1)[1]
            self.note("class " + self.fclass)
            return self.say("OK")
        if self.fclass == "1" and re.match(r"\+F(TH|RH|TM|RM|TS|RS)", body):
            return self.class1_command(body)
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
        if self.fclass == "1":
            # The called machine answers with its identity and DIS at V.21;
            # the modem receives them as if +FRH=3 had been given.
            self.reset_call()
            self.answer("CSI", 0x40, id_field(CALLED_ID), final=False)
            self.answer("DIS", 0x80, DIS_FIF)
            return self.deliver_frame()
        if self.fclass == "2.0":
            self.say("+FCO", "+FCS:1,3,0,2,0,0,0,0", "OK")
        else:
            # The session parameters (DCS) are chosen only when +FDT sends them.
            self.say("+FCON", "+FDIS:1,3,0,2,0,0,0,0", "OK")

    # --- Class 1 -------------------------------------------------------

    def class1_command(self, body):
        cmd, _, arg = body[1:4], body[4:5], body[5:]
        if arg.startswith("?"):
            return self.say("3" if cmd in ("FTH", "FRH") else ",".join(str(m) for m in CLASS1_RATES), "OK")
        try:
            value = int(arg)
        except ValueError:
            return self.say("ERROR")
        if cmd in ("FTS", "FRS"):
            return self.say("OK")  # a silence of value * 10 ms: nothing to hear
        if not self.connected:
            return self.say("ERROR")
        if cmd in ("FTH", "FRH") and value != 3:
            return self.say("ERROR")  # HDLC only at V.21 channel 2 here
        if cmd in ("FTM", "FRM") and value not in CLASS1_RATES:
            return self.say("ERROR")
        if cmd == "FTH":
            self.say("CONNECT")
            return self.enter_data("hdlc")
        if cmd == "FRH":
            return self.deliver_frame()
        if cmd == "FTM":
            self.rate = CLASS1_RATES[value]
            self.say("CONNECT")
            return self.enter_data("image")
        # +FRM: the called machine never sends image data to a caller.
        self.mode = "listen"

    def answer(self, name, fcf, fif=b"", final=True):
        """Queues one frame of the called machine (its X bit 0: it did not
        receive the DIS)."""
        self.frames_out.append(bytes([0xFF, 0x13 if final else 0x03, fcf]) + fif)
        self.note("answer " + name)

    def deliver_frame(self):
        if not self.frames_out:
            # Nothing comes from the far end: wait until the DTE gives up.
            self.mode = "listen"
            return
        frame = self.frames_out.pop(0)
        os.write(self.fd, b"\r\nCONNECT\r\n" + dle_stuff(frame + hdlc_fcs(frame)) + bytes([DLE, ETX]))
        self.say("OK")

    def end_frame(self, frame):
        if not frame:
            return self.say("OK")  # a null frame ends the transmission
        final = len(frame) > 1 and frame[1] & 0x10
        if len(frame) < 3 or frame[0] != 0xFF or frame[1] & ~0x10 != 0x03:
            self.note("frame bad " + frame.hex())
        else:
            self.called_machine(frame[2] & 0xFE, frame)
        if final:
            return self.say("OK")
        # More frames follow in the same transmission.
        self.say("CONNECT")
        self.enter_data("hdlc")

    def called_machine(self, fcf, frame):
        """The called machine's T.30 reply to one frame of the caller."""
        name = FCF_NAMES.get(fcf, "%02x" % fcf)
        self.note("frame %s %s" % (name, frame.hex()))
        if name == "DCS":
            self.after_dcs = True
        elif name in ("MPS", "EOM", "EOP"):
            if self.page_rtc is None:
                self.answer("CRP", 0x1A)  # a post-page message with no page
            else:
                self.answer("MCF" if self.page_rtc else "RTN", 0x8C if self.page_rtc else 0x4C)
            self.page_rtc = None
        elif name == "DCN":
            self.connected = False

    def end_image(self, block):
        if self.after_dcs:
            # TCF: zeros for 1.5 s at the chosen rate; judged as a receiver
            # would, on at least a second of nothing but zeros.
            self.after_dcs = False
            good = len(block) >= self.rate // 8 and block.count(0) >= len(block) * 0.99
            self.note("tcf %d %s" % (len(block), "ok" if good else "bad"))
            self.answer("CFR" if good else "FTT", 0x84 if good else 0x44)
        else:
            self.page_rtc = self.note_page(block)
        self.say("OK")

    # --- Class 2 and 2.0 -------------------------------------------------

    def transmit(self):
        if not self.connected:
            return self.say("ERROR")
        if self.fclass == "2.0":
            self.say("CONNECT")
        else:
            self.say("+FDCS:1,3,0,2,0,0,0,0", "CONNECT")
            os.write(self.fd, bytes([XON]))
        self.enter_data("page")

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
