// frmDial::SendData247: the lookup carrier "data247". It delivers nothing:
// for each claimed row one GET asks the lookup service which mobile carrier
// serves the number (the query from the body pattern's entries, Windows-1252
// URL-encoded), and a wireless number's row is released to the carrier set
// up for that carrier id ("data247-<id>-...") or to "data247-smtp" with the
// phone's SMS address as its PIN. A failed lookup is a failed attempt, a
// number that is not wireless a permanent failure; a run in which the
// service never answered counts against the lookup carrier.
#include "connector/core/DispatchTable.h"
#include "connector/core/PacketLoop.h"
#include "connector/core/frmDial.h"
#include "connector/core/mdlDial.h"
#include "connector/http/HttpRun.h"
#include "connector/sns/SnsDelivery.h"
#include "shared/db/DBObject.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/text/ZlText.h"

#include <QCoreApplication>

namespace {

void detail(const QString& t)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"), t);
}
void debug(const QString& t)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("debug"), QStringLiteral("monitor/disk"), QStringLiteral("general"), t);
}
void general(const QString& t)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("general"), t);
}

// The text between the first opening tag and the first closing tag after it.
QString tagField(const QString& reply, const QString& tag)
{
    const QString open = QLatin1Char('<') + tag + QLatin1Char('>');
    const qsizetype at = reply.indexOf(open);
    if (at < 0)
        return {};
    const qsizetype from = at + open.size();
    const qsizetype end = reply.indexOf(QStringLiteral("</") + tag + QLatin1Char('>'), from);
    return end < 0 ? QString() : reply.mid(from, end - from);
}


// A LIKE pattern's literal part: the wildcards and the escape itself escaped
// (the pattern is bound and compared with ESCAPE '\').
QString LikeLiteral(const QString& text)
{
    QString out;
    for (QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// One mail address and nothing more: the fallback carrier's PIN.
bool SingleAddress(const QString& a)
{
    if (a.isEmpty() || a.size() > 80 || a.count(QLatin1Char('@')) != 1)
        return false;
    for (QChar c : a)
        if (c == QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char(';') || c == QLatin1Char('\r') ||
            c == QLatin1Char('\n') || c == QLatin1Char('\t'))
            return false;
    return true;
}

class LookupRun : public HttpRun {
public:
    explicit LookupRun(frmDial& form) : HttpRun(form, "SendData247", true)
    {
        // The stored text is formatted whole; the recipient's cut follows the
        // filter (done here, on the marked text the entries are read from).
        variance.cutToMaxChars = false;
        variance.cutToRecipient = false;
        variance.moveMessageFile = false;
        variance.finalFailureZeroRetries = false;
        variance.storedTextOutcomeLines = true;
        variance.successNotice = false;
        variance.carrierPassPinAsPagerId = true;
    }

    bool connect() override
    {
        const bool ok = HttpRun::connect();
        // Only the exact text "443" means https; the port is always written.
        url = (portText == QLatin1String("443") ? QStringLiteral("https://") : QStringLiteral("http://")) + host +
              QLatin1Char(':') + portText + path;
        client.TimeoutSeconds = 30;
        return ok;
    }

    bool runCountsAsFailed() const override { return !serviceAnswered && messageWorked; }
    QString failureText() const override { return {}; }

    void afterMessage() override
    {
        if (UserRs && !UserRs->Eof()) {
            messageWorked = true;
            if (TextSent == QLatin1String("~~~ABORT~~~"))
                serviceAnswered = true;
        }
    }

    Transmit transmit(const QString&, const QString&) override
    {
        const QString text = CutToRecipient(MarkedText);
        const qint32 carrierMax = f.CarrierRs->Fields(QStringLiteral("maxchars")).toCLng().value_or(0);
        // The division is logged as for every carrier, but the lookup asks
        // once, with the whole text: later pages would carry no query.
        PacketLoop::Divide(text, carrierMax, TemplateText());
        detail(QStringLiteral("Sending message to ") + url);
        if (const QString proxy = client.ProxyLine(); !proxy.isEmpty())
            detail(proxy);
        SkipErrors = true;
        const QString query = queryOf(text);
        const HttpResponse r = client.Send("GET", QUrl(url + query, QUrl::TolerantMode), {});
        if (r.status == 0) {
            detail(QStringLiteral("Unable to connect to server"));
            return Transmit::Failed;
        }
        const bool ok = r.status >= 200 && r.status <= 204;
        detail((ok ? QStringLiteral("Server returned response: ") : QStringLiteral("Server returned error: ")) +
               QString::number(r.status));
        detail(QStringLiteral("Response text: ") + ZlText::CutForLog(r.body));
        return ok ? decide(r.body.toLower()) : Transmit::Failed;
    }

private:
    QString queryOf(const QString& text)
    {
        debug(QStringLiteral("Parameters:"));
        const HttpEntries::ValueMarks marks(Merged.ParameterDelimiter.Value);
        QString query = QStringLiteral("?");
        for (const HttpEntries::Entry& e : HttpEntries::EntryList(text, Merged.ParameterDelimiter.Value)) {
            const QString name = HttpClient::urlEncode(marks.unmark(e.first), HttpClient::Charset::Cp1252);
            const QString value = HttpClient::urlEncode(marks.unmark(e.second), HttpClient::Charset::Cp1252);
            query += name + QLatin1Char('=') + value + QLatin1Char('&');
            detail(name + QLatin1Char('=') + QString(value.size(), QLatin1Char('*')));
        }
        query.chop(1);
        return query;
    }

    Transmit decide(const QString& reply)
    {
        const QString status = tagField(reply, QStringLiteral("status"));
        if (status.isEmpty() || status != QLatin1String("ok")) {
            serviceAnswered = serviceAnswered || !status.isEmpty();
            detail(QStringLiteral("Carrier information not retrieved"));
            return Transmit::Failed;
        }
        serviceAnswered = true;
        if (tagField(reply, QStringLiteral("wless")) != QLatin1String("y")) {
            detail(QStringLiteral("Not a wireless phone number"));
            return Transmit::Permanent;
        }
        return reroute(tagField(reply, QStringLiteral("carrier_id")), tagField(reply, QStringLiteral("sms_address")));
    }

    QString firstCarrier(const QString& pattern)
    {
        QString found;
        RunStep([&] {
            auto rs = f.MainDb->OpenRecordset(
                QStringLiteral("SELECT \"carrier\" FROM \"carriers\" WHERE \"carrier\" LIKE ? ESCAPE '\\' "
                               "ORDER BY \"carrier\" LIMIT 1"),
                8, true, true, -1, {pattern});
            found = rs->Eof() ? QString() : rs->Fields(0).toText();
        });
        QCoreApplication::processEvents();
        return found;
    }

    bool fallbackExists()
    {
        bool found = false;
        RunStep([&] {
            auto rs = f.MainDb->OpenRecordset(
                QStringLiteral("SELECT \"carrier\" FROM \"carriers\" WHERE \"carrier\" = 'data247-smtp' LIMIT 1"), 8, true,
                true, -1, {});
            found = !rs->Eof();
        });
        QCoreApplication::processEvents();
        return found;
    }

    // The row goes to carrier (and pin, when given), released; it counts as
    // re-routed only when the update changed the row this run holds.
    bool release(const QString& carrier, const QString* pin)
    {
        qint32 changed = 0;
        RunStep([&] {
            changed = f.MainDb->ExecuteRA(
                QStringLiteral("UPDATE \"messages\" SET \"lock\" = FALSE, \"dialer\" = 0, \"carrier\" = ?") +
                    (pin ? QStringLiteral(", \"pin\" = ?") : QString()) +
                    QStringLiteral(" WHERE \"message_id\" = ? AND \"lock\" = TRUE AND \"dialer\" = ?"),
                -1,
                pin ? QVariantList{carrier, *pin, field("message_id").toInt(), mdlDial::ConnectorNumber}
                    : QVariantList{carrier, field("message_id").toInt(), mdlDial::ConnectorNumber});
        });
        return changed == 1;
    }

    Transmit reroute(const QString& carrierId, const QString& smsAddress)
    {
        // The exact form first: "data247-%<id>-%" alone also takes another
        // id that ends in this one (10 would pick "data247-310-...").
        const QString id = LikeLiteral(carrierId);
        QString target = firstCarrier(QStringLiteral("data247-") + id + QStringLiteral("-%"));
        if (target.isEmpty())
            target = firstCarrier(QStringLiteral("data247-%") + id + QStringLiteral("-%"));
        if (!target.isEmpty()) {
            general(QStringLiteral("Changing message's carrier to: ") + target);
            return release(target, nullptr) ? Transmit::Rerouted : Transmit::Failed;
        }
        if (fallbackExists() && SingleAddress(smsAddress)) {
            general(QStringLiteral("Changing message's carrier to: data247-smtp and message's PIN to: ") + ZlText::CutForLog(smsAddress));
            return release(QStringLiteral("data247-smtp"), &smsAddress) ? Transmit::Rerouted : Transmit::Failed;
        }
        general(QStringLiteral("Unable to find matching carrier for: data247-") + ZlText::CutForLog(carrierId) + QLatin1Char('-'));
        return Transmit::Failed;
    }

    QString url;
    bool serviceAnswered = false;
    bool messageWorked = false;
};

}  // namespace

void frmDial::SendData247()
{
    LookupRun run(*this);
    run.Run();
}

namespace SnsDelivery {

void RegisterProtocols()
{
    DialDispatch::Register(QStringLiteral("sns"), [](frmDial& f) { f.SendAwsSns(); });
    DialDispatch::Register(QStringLiteral("data247"), [](frmDial& f) { f.SendData247(); });
}

}  // namespace SnsDelivery
