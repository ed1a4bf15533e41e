// The mail texts built from outside input (a sender typed into a form or a
// drop file, a subject, a display name, a body): the envelope sender has no
// blank and is an address or left for the line-break refusal, header texts
// and display names are ASCII with only their own folds, and the body in
// its character set, quoted-printable or not, reaches the wire whole.
#include "FuzzInput.h"

#include "connector/mail/MailDelivery.h"
#include "connector/mail/MailEncoding.h"
#include "connector/mail/MailHeaders.h"
#include "shared/db/TemplateSettings.h"

namespace {

void asciiHeader(const QString& text)
{
    const QString unfolded = QString(text).replace(QLatin1String("\r\n "), QLatin1String(" "));
    for (const QChar c : unfolded)
        ZL_FUZZ_CHECK(c.unicode() < 128 && c != u'\r' && c != u'\n');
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

    asciiHeader(MailEncoding::HeaderText(in.text()));
    asciiHeader(MailEncoding::DisplayName(a.FromName));

    const QString body = in.restText();
    const QString charset = MailEncoding::BodyCharset(body);
    const QString wire = MailEncoding::WireText(body, charset);
    if (charset == QLatin1String("utf-8"))
        ZL_FUZZ_CHECK(Cp1252::fromUnicode(wire) == body.toUtf8());
    else
        ZL_FUZZ_CHECK(Cp1252::toUnicode(Cp1252::fromUnicode(wire)) == body);
    for (const QChar c : MailEncoding::QPFormat(wire))
        ZL_FUZZ_CHECK(c.unicode() < 128);
    return 0;
}
