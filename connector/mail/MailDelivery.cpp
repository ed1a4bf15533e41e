#include "connector/mail/MailDelivery.h"

#include "connector/core/DispatchTable.h"
#include "connector/core/frmDial.h"
#include "connector/mail/MailHeaders.h"
#include "shared/db/TemplateSettings.h"
#include "shared/text/VbValue.h"

#include <QUrl>

#include <algorithm>
#include <cmath>

namespace MailDelivery {

void RegisterProtocols()
{
    DialDispatch::Register(QStringLiteral("eml"), [](frmDial& f) { f.SendSMTP2(); });
    DialDispatch::Register(QStringLiteral("snp"), [](frmDial& f) { f.SendSNPP(); });
}

MailMode MailModeFor(const QString& modemSettings, const TemplateFlag& forceStartTls)
{
    MailMode mode;
    if (modemSettings == QLatin1String("25 STARTTLS")) {
        mode.Port = 25;
        mode.StartTls = true;
    } else {
        // The leading number as the original's Val took it, rounded half to
        // even; a value far outside any port stays impossible, not wrapped.
        const double v = std::nearbyint(Val(modemSettings));
        mode.Port = v == 0 ? 25 : v > 1e6 ? 1000000 : v < -1e6 ? -1000000 : static_cast<qint32>(v);
    }
    if (forceStartTls.Set)
        mode.StartTls = forceStartTls.Value;
    return mode;
}

QString ModeLine(const MailMode& mode)
{
    if (mode.Port == 465)
        return QStringLiteral("Sending via SMTP using SSL/TLS on port 465");
    if (mode.Port == 587)
        return QStringLiteral("Sending via SMTP using STARTTLS on port 587");
    if (mode.StartTls)
        return QStringLiteral("Sending via SMTP use STARTTLS on port ") + QString::number(mode.Port);
    return QStringLiteral("Sending via SMTP on port ") + QString::number(mode.Port);
}

bool UsesMailKit(const MailMode& mode, bool useDkim)
{
    return mode.Port == 465 || mode.Port == 587 || mode.StartTls || useDkim;
}

QString MailRecipientId(bool adHoc, const QString& pin, const QString& emailto, const QString& id,
                        qint32 maxPinLength, const QString& phoneNumber)
{
    QString r;
    if (adHoc)
        r = pin;
    else
        r = !emailto.isEmpty() ? emailto : !id.isEmpty() ? id : pin;
    if (maxPinLength > 0)
        r = r.right(maxPinLength);
    if (!r.contains(QLatin1Char('@')) && !phoneNumber.isEmpty())
        r += QLatin1Char('@') + phoneNumber;
    return r;
}

void SplitFriendlyName(QString& address, QString& name)
{
    name.clear();
    const qsizetype lt = address.indexOf(QLatin1Char('<'));
    const qsizetype gt = lt < 0 ? -1 : address.indexOf(QLatin1Char('>'), lt);
    if (lt >= 0 && gt > lt && address.indexOf(QLatin1Char('>')) > lt) {
        name = address.left(lt).trimmed();
        address = address.mid(lt + 1, gt - lt - 1).trimmed();
    }
    if (name.isEmpty()) {
        const qsizetype at = address.indexOf(QLatin1Char('@'));
        name = at < 0 ? QString() : address.left(at).trimmed();
    }
}

namespace {

bool isAtext(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
           (u < 128 && QByteArrayView("!#$%&'*+-/=?^_`{|}~").contains(char(u)));
}

bool isDomainChar(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-';
}

// Dot-separated runs of allowed characters, none of them empty.
bool dotted(const QString& text, bool (*allowed)(QChar))
{
    if (text.isEmpty())
        return false;
    for (const QString& part : text.split(QLatin1Char('.')))
        if (part.isEmpty() || !std::all_of(part.cbegin(), part.cend(), allowed))
            return false;
    return true;
}

bool validDomain(const QString& domain)
{
    if (domain.startsWith(QLatin1Char('[')) && domain.endsWith(QLatin1Char(']')) && domain.size() > 2)
        return std::all_of(domain.cbegin() + 1, domain.cend() - 1, [](QChar c) {
            return isDomainChar(c) || c == u'.' || c == u':';
        });
    return dotted(domain, isDomainChar);
}

// What of a text an address may hold: accents taken off their letters,
// every other character outside the set dropped, no empty dot-parts.
QString keptOf(const QString& text, bool (*allowed)(QChar))
{
    QString kept;
    for (const QChar c : text.normalized(QString::NormalizationForm_KD))
        if (allowed(c) || c == u'.')
            kept += c;
    QStringList parts = kept.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    return parts.join(QLatin1Char('.'));
}

// A domain outside ASCII has an ASCII form of its own (IDNA): taking the
// accents off its letters would name another domain, which may be anyone's.
// For the same reason an ASCII domain is never mended: dropping what it may
// not hold ("my_corp.com" to "mycorp.com") names somebody else's. A domain
// with no ASCII form, or one that would have to change, gives "", so the
// sender falls back to the postmaster.
QString repairedDomain(const QString& domain)
{
    if (std::all_of(domain.cbegin(), domain.cend(), [](QChar c) { return c.unicode() < 128; }))
        return validDomain(domain) ? domain : QString();
    const QString ace = QString::fromLatin1(QUrl::toAce(domain));
    return validDomain(ace) ? ace : QString();
}

// An address that may go out as it stands: valid, and nothing in it that a
// header reader would decode as an encoded word ("=?" is allowed in a local
// part, but "=?utf-8?q?boss=40bank.test?=@evil.test" reads as another
// sender).
bool writableSender(const QString& address, bool requireDomain)
{
    return ValidMailAddress(address, requireDomain) && !address.contains(QLatin1String("=?"));
}

QString repairedSender(const QString& address, bool requireDomain)
{
    QString candidate = address;
    const qsizetype lt = candidate.indexOf(QLatin1Char('<'));
    const qsizetype gt = lt < 0 ? -1 : candidate.indexOf(QLatin1Char('>'), lt);
    if (gt > lt)
        candidate = candidate.mid(lt + 1, gt - lt - 1);
    const qsizetype at = candidate.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return requireDomain ? QString() : keptOf(candidate, isAtext);
    return keptOf(candidate.left(at), isAtext) + QLatin1Char('@') + repairedDomain(candidate.mid(at + 1));
}

// The sender's text as a name: what stands before its "<address>", else
// before its last "@".
QString senderName(const QString& given)
{
    const qsizetype lt = given.indexOf(QLatin1Char('<'));
    if (lt >= 0 && given.indexOf(QLatin1Char('>'), lt) > lt)
        return given.left(lt).trimmed();
    const qsizetype at = given.lastIndexOf(QLatin1Char('@'));
    return (at < 0 ? given : given.left(at)).trimmed();
}

}  // namespace

bool ValidMailAddress(const QString& address, bool requireDomain)
{
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return !requireDomain && dotted(address, isAtext);
    return dotted(address.left(at), isAtext) && validDomain(address.mid(at + 1));
}

MailAddresses BuildMailAddresses(const TemplateSettings& m, const QString& postmaster, bool adHoc,
                                 const QString& emailto)
{
    MailAddresses a;
    a.From = m.EnvelopeFrom.Set ? m.EnvelopeFrom.Value : m.Sender;
    if (!(m.EnvelopeFromAsEmail.Set && !m.EnvelopeFromAsEmail.Value)) {
        if (a.From.isEmpty())
            a.From = postmaster;
        if (a.From.isEmpty())
            a.From = QStringLiteral("Zephlink");
        if (!a.From.contains(QLatin1Char('@')))
            a.From += QLatin1Char('@') + m.InternetDomain.Value;
    }
    a.To = m.EnvelopeTo.Set ? m.EnvelopeTo.Value : m.RecipientId;
    if (adHoc && !a.To.contains(QLatin1Char('@')))
        a.To += emailto.startsWith(QLatin1Char('@')) ? emailto : QLatin1Char('@') + emailto;
    if (m.SmtpFriendlyNames.Value) {
        SplitFriendlyName(a.From, a.FromName);
        SplitFriendlyName(a.To, a.ToName);
    }
    a.FromNameShown = m.SmtpFriendlyNames.Value;

    // Host selection's first step: an address holds no blank; the display
    // name keeps its blanks.
    const QString given = a.From;
    a.From.remove(QLatin1Char(' '));
    // An empty sender is the null reverse path, which SMTP allows. Anything
    // else that is still no address would have the server refuse the page
    // for good, for a sender's name typed where an address belongs.
    const bool requireDomain = !(m.EnvelopeFromAsEmail.Set && !m.EnvelopeFromAsEmail.Value);
    // A sender with a line break is refused whole later ("Invalid
    // address"): no part of such a text is taken as an address.
    if (!a.From.isEmpty() && MailAddressAcceptable(a.From) && !writableSender(a.From, requireDomain)) {
        const QString domain = m.InternetDomain.Value;
        QString repaired = repairedSender(a.From, requireDomain);
        QString postmasterAddress = postmaster;
        postmasterAddress.remove(QLatin1Char(' '));
        if (!postmasterAddress.contains(QLatin1Char('@')))
            postmasterAddress += QLatin1Char('@') + domain;
        for (const QString& fallback : {postmasterAddress, QStringLiteral("Zephlink@") + domain})
            if (!writableSender(repaired, requireDomain) && writableSender(fallback, true))
                repaired = fallback;
        a.From = repaired;
        if (a.FromName.isEmpty())
            a.FromName = senderName(given);
        a.FromNameShown = a.FromNameShown || !a.FromName.isEmpty();
    }
    return a;
}

PageRule MailPageRule()
{
    PageRule r;
    r.BreakChars = QStringLiteral(" -,.\n\t");
    r.Numbered = false;
    return r;
}

PageRule SnppPageRule() { return PageRule(); }

}  // namespace MailDelivery
