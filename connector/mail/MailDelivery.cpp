#include "connector/mail/MailDelivery.h"

#include "connector/core/DispatchTable.h"
#include "connector/core/frmDial.h"
#include "shared/db/TemplateSettings.h"
#include "shared/text/VbValue.h"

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
