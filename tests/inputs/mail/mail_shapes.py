"""Mails as Python's email package writes them, for the mail pass tests.

python3 mail_shapes.py subject FORM TEXT...  a short mail whose subject is TEXT:
    default    policy.default, which encodes only the words that need it
    compat32   compat32 with a Header in UTF-8 (the whole text encoded)
    charsets   compat32 with a Header of two parts: TEXT in ISO-8859-1 (Q),
               the second TEXT in UTF-8 with base64
    raw        compat32 with TEXT as it stands, then a Header of the second
               TEXT in UTF-8 (a word left as the sender wrote it, then one
               encoded word)
python3 mail_shapes.py html CTE HTML         an HTML-only mail in that transfer encoding
python3 mail_shapes.py cp1252 CTE LABEL SUBJECT TEXT
                                             a plain mail whose subject (an encoded word, Q
                                             with quoted-printable, else B) and body are
                                             Windows-1252 bytes labelled LABEL, as mail
                                             programs label that code page ISO-8859-1
python3 mail_shapes.py SHAPE                 a mail of that MIME shape
The mail goes to standard output as bytes, its line ends LF.
"""
import base64
import quopri
import sys
from email import base64mime, quoprimime
from email.charset import BASE64, Charset
from email.header import Header
from email.message import EmailMessage, Message
from email.mime.application import MIMEApplication
from email.mime.image import MIMEImage
from email.mime.message import MIMEMessage
from email.mime.multipart import MIMEMultipart
from email.mime.nonmultipart import MIMENonMultipart
from email.mime.text import MIMEText

PDF = b"%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n"
# A JPEG's first bytes, as a camera sends a still.
JPEG = bytes.fromhex("ffd8ffe000104a46494600010200000100010000ffdb004300") + bytes(range(256)) * 8 + b"\xff\xd9"
PNG = bytes.fromhex("89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489") + bytes(64)
HTML = ("<html><head><title>Alarm</title><style>body{font-family:Arial} p{margin:0}</style></head>"
        "<body><p>Pumpe&nbsp;2 &amp; 3 aus</p><p>T&uuml;r offen &#8211; &euro;5</p></body></html>")
HTML_TEXT = "Pumpe 2 & 3 aus\nT\u00fcr offen \u2013 \u20ac5"


def head(m, subject):
    m["From"] = "Plant Ops <ops@remote.example>"
    m["To"] = "ops-desk@example.com"
    m["Subject"] = subject
    return m


def subject_mail(form, texts):
    if form == "default":
        m = EmailMessage()
        head(m, texts[0])
        m.set_content("x")
        return m.as_bytes()
    m = Message()
    if form == "compat32":
        h = Header(texts[0], "utf-8")
    elif form == "charsets":
        h = Header(texts[0], "iso-8859-1")
        b = Charset("utf-8")
        b.header_encoding = BASE64
        h.append(texts[1], b)
    elif form == "raw":
        h = texts[0] + " " + Header(texts[1], "utf-8").encode()
    head(m, h)
    m.set_payload("x")
    return m.as_bytes()


def pdf_only():
    m = EmailMessage()
    head(m, "nur Anhang")
    m.add_attachment(PDF, maintype="application", subtype="pdf", filename="report.pdf")
    return m


def camera_jpeg():
    m = MIMEMultipart()
    head(m, "Kamera 3 Alarm")
    m.attach(MIMEImage(JPEG, "jpeg", name="cam3.jpg"))
    return m


def top_png():
    m = MIMEImage(PNG, "png")
    return head(m, "nur Bild")


def html_b64():
    return head(MIMEText(HTML, "html", "utf-8"), "html b64")


def alternative_html_first():
    m = MIMEMultipart("alternative")
    head(m, "html first")
    m.attach(MIMEText(HTML, "html", "utf-8"))
    m.attach(MIMEText(HTML_TEXT, "plain", "utf-8"))
    return m


def related_three_levels():
    alternative = EmailMessage()
    alternative.set_content(HTML_TEXT)
    alternative.add_alternative(HTML, subtype="html")
    m = EmailMessage()
    head(m, "drei Ebenen")
    m.make_related()
    m.attach(alternative)
    m.add_related(PNG, maintype="image", subtype="png", cid="<logo@plant>")
    m.add_attachment(PDF, maintype="application", subtype="pdf", filename="report.pdf")
    return m


def pgp_signed():
    m = MIMEMultipart("signed", protocol="application/pgp-signature", micalg="pgp-sha256")
    head(m, "signiert")
    m.attach(MIMEText("Pump 2 off\n", "plain", "utf-8"))
    sig = MIMEApplication(b"-----BEGIN PGP SIGNATURE-----\n\niQEzBAEBCAAdFiEE\n-----END PGP SIGNATURE-----\n",
                          "pgp-signature", name="signature.asc")
    m.attach(sig)
    return m


def bounce():
    m = MIMEMultipart("report", report_type="delivery-status")
    head(m, "Undelivered Mail Returned to Sender")
    m.attach(MIMEText("The mail to pager@remote.example could not be delivered.\n", "plain", "us-ascii"))
    per_message = Message()
    per_message["Reporting-MTA"] = "dns; mx.example.com"
    per_recipient = Message()
    per_recipient["Final-Recipient"] = "rfc822; pager@remote.example"
    per_recipient["Action"] = "failed"
    per_recipient["Status"] = "5.1.1"
    status = Message()
    status.set_type("message/delivery-status")
    status.attach(per_message)
    status.attach(per_recipient)
    m.attach(status)
    headers = MIMEText("From: ops@example.com\nSubject: Pump 2 off\n", "rfc822-headers", "us-ascii")
    m.attach(headers)
    return m


def forward_attached():
    inner = EmailMessage()
    head(inner, "Pumpe 2 aus")
    inner.replace_header("From", "Field <field@remote.example>")
    inner.set_content("Druck 0 bar seit 10:02\n")
    m = MIMEMultipart()
    head(m, "Fwd: Pumpe 2 aus")
    m.attach(MIMEText("", "plain", "us-ascii"))
    m.attach(MIMEMessage(inner))
    return m


# The shapes that read right before and must stay as they were.
def plain_qp():
    m = EmailMessage()
    head(m, "plain")
    m.set_content("T\u00fcr offen \u2013 Pumpe 2 aus\n", cte="quoted-printable")
    return m


def alternative_plain_first():
    m = EmailMessage()
    head(m, "alternative")
    m.set_content(HTML_TEXT)
    m.add_alternative(HTML, subtype="html")
    return m


def mixed_plain_pdf():
    m = EmailMessage()
    head(m, "mit Anhang")
    m.set_content("Bericht anbei\n")
    m.add_attachment(PDF, maintype="application", subtype="pdf", filename="report.pdf")
    return m


def mixed_alternative_pdf():
    m = alternative_plain_first()
    m.replace_header("Subject", "zwei Ebenen")
    m.add_attachment(PDF, maintype="application", subtype="pdf", filename="report.pdf")
    return m


def html_qp_mail():
    m = EmailMessage()
    head(m, "html qp")
    m.set_content(HTML, subtype="html", cte="quoted-printable")
    return m


def cp1252_mail(cte, label, subject, text):
    subject_bytes = subject.encode("cp1252")
    body = text.encode("cp1252")
    m = MIMENonMultipart("text", "plain", charset=label)
    if cte == "quoted-printable":
        head(m, quoprimime.header_encode(subject_bytes, label))
        m.set_payload(quopri.encodestring(body).decode("ascii"))
    else:
        head(m, base64mime.header_encode(subject_bytes, label))
        m.set_payload(base64.encodebytes(body).decode("ascii"))
    m["Content-Transfer-Encoding"] = cte
    return m.as_bytes()


SHAPES = {f.__name__: f for f in (pdf_only, camera_jpeg, top_png, html_b64, alternative_html_first,
                                   related_three_levels, pgp_signed, bounce, forward_attached, plain_qp,
                                   alternative_plain_first, mixed_plain_pdf, mixed_alternative_pdf, html_qp_mail)}

if __name__ == "__main__":
    if sys.argv[1] == "subject":
        out = subject_mail(sys.argv[2], sys.argv[3:])
    elif sys.argv[1] == "cp1252":
        out = cp1252_mail(*sys.argv[2:6])
    elif sys.argv[1] == "html":
        m = EmailMessage()
        head(m, "html")
        m.set_content(sys.argv[3], subtype="html", cte=sys.argv[2])
        out = m.as_bytes()
    else:
        out = SHAPES[sys.argv[1]]().as_bytes()
    sys.stdout.buffer.write(out)
