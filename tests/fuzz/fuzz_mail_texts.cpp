// The mail texts built from outside input (a sender typed into a form or a
// drop file, a subject, a display name, a body): the envelope sender has no
// blank and is an address that holds no encoded-word look-alike, or is left
// for the line-break refusal; header texts and display names are printable
// ASCII that no reader takes for encoded words, their header lines fold
// under 998 characters, and the body in its character set, quoted-printable
// or not, reaches the wire whole, in lines of at most 998 octets.
#include "FuzzInput.h"

#include "connector/mail/MailDelivery.h"
#include "connector/mail/MailEncoding.h"
#include "connector/mail/MailHeaders.h"
#include "connector/mail/MailKit.h"
#include "shared/db/TemplateSettings.h"

namespace {

// A header text: printable ASCII (tabs allowed), on one line, and nothing
// a reader would decode unless it is the encoded form itself.
void asciiHeader(const QString& text)
{
    for (const QChar c : text)
        ZL_FUZZ_CHECK(c == u'\t' || (c.unicode() >= 32 && c.unicode() < 127));
    if (!text.startsWith(QLatin1String("=?utf-8?B?")))
        ZL_FUZZ_CHECK(!text.contains(QLatin1String("=?")));
}

// The header line folded: no line past 998 characters, each continuation
// line a blank or a tab (the folder folds before either, as RFC 5322
// allows) and a word, and unfolding gives the line back.
void foldedHeader(const QString& name, const QString& value)
{
    const QString folded = MailEncoding::HeaderField(name, value);
    const QStringList lines = folded.split(QLatin1String("\r\n"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        ZL_FUZZ_CHECK(lines.at(i).size() <= MailEncoding::MaxHeaderLine);
        if (i > 0)
            ZL_FUZZ_CHECK((lines.at(i).startsWith(QLatin1Char(' ')) || lines.at(i).startsWith(QLatin1Char('\t'))) &&
                          !lines.at(i).trimmed().isEmpty());
    }
    ZL_FUZZ_CHECK(QString(folded).remove(QLatin1String("\r\n")) == name + QLatin1String(": ") + value);
}

// Quoted-printable lines of at most 76 characters (RFC 2045).
void shortLines(const QString& encoded)
{
    for (const QString& line : encoded.split(QLatin1String("\r\n")))
        ZL_FUZZ_CHECK(line.size() <= 76);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    const quint8 flags = in.byte();
    TemplateSettings m;
    m.InternetDomain = {true, QStringLiteral("example.test")};
    m.SmtpFriendlyNames = {true, (flags & 1) != 0};
    if (flags & 2)
        m.EnvelopeFromAsEmail = {true, false};
    m.Sender = in.text();
    m.RecipientId = QStringLiteral("alice@example.test");
    const MailDelivery::MailAddresses a =
        MailDelivery::BuildMailAddresses(m, (flags & 4) ? QStringLiteral("pm@example.test") : QString(), false, QString());
    ZL_FUZZ_CHECK(!a.From.contains(u' '));
    if (MailAddressAcceptable(a.From) && !a.From.isEmpty() && !(flags & 2))
        ZL_FUZZ_CHECK(MailDelivery::ValidMailAddress(a.From, true));
    if (MailAddressAcceptable(a.From))
        ZL_FUZZ_CHECK(!a.From.contains(QLatin1String("=?")));

    const QString subject = MailEncoding::HeaderText(in.text());
    asciiHeader(subject);
    foldedHeader(QStringLiteral("Subject"), subject);
    const QString name = MailEncoding::DisplayName(a.FromName);
    asciiHeader(name);
    // (An address longer than SMTP's 256 characters is refused by every
    // relay before its header counts.)
    if (MailAddressAcceptable(a.From) && a.From.size() <= 256)
        foldedHeader(QStringLiteral("From"), name + QStringLiteral(" <") + a.From + QLatin1Char('>'));

    const QString body = in.restText();
    const QString charset = MailEncoding::BodyCharset(body);
    const QString wire = MailEncoding::WireText(body, charset);
    if (charset == QLatin1String("utf-8"))
        ZL_FUZZ_CHECK(Cp1252::fromUnicode(wire) == body.toUtf8());
    else
        ZL_FUZZ_CHECK(Cp1252::toUnicode(Cp1252::fromUnicode(wire)) == body);
    const QString qp = MailEncoding::QPFormat(wire);
    for (const QChar c : qp)
        ZL_FUZZ_CHECK(c.unicode() < 128);
    // The plain road sends a body with a line past 998 octets
    // quoted-printable; the mail kit renders the same rule into its text.
    if (!MailEncoding::BodyLinesFit(wire))
        shortLines(qp);
    MailKitMessage mail;
    mail.FromName = a.FromName;
    mail.FromAddress = MailAddressAcceptable(a.From) && a.From.size() <= 256 ? a.From : QString();
    mail.ToAddress = m.RecipientId;
    mail.Subject = subject;
    mail.Body = body;
    mail.QuotedPrintable = (flags & 8) != 0;
    const QByteArray mime = mail.Render();
    ZL_FUZZ_CHECK(MailEncoding::BodyLinesFit(mime));
    return 0;
}
