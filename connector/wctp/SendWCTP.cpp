// frmDial::SendWCTP: the "wct" carriers' run over the core's engine. Nothing
// is connected: the service address is built once, every packet is one POST
// of its own request document through the run's HttpClient, and the reply's
// verdict decides the packet. A rejection stops the message (permanent
// outside 600-699); no answer or an unreadable one is "Invalid response from
// host". The security code never reaches the log.
#include "connector/core/DispatchTable.h"
#include "connector/core/PacketLoop.h"
#include "connector/core/frmDial.h"
#include "connector/line/HttpClient.h"
#include "connector/wctp/WctpDelivery.h"
#include "connector/wctp/WctpDocument.h"
#include "shared/db/DBObject.h"
#include "shared/db/mdlDatabase.h"
#include "shared/db/mdlDatabaseTemplates.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/text/mdlZLCommonDates.h"
#include "shared/text/ZlText.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <cmath>

namespace {

void detail(const QString& t)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"), t);
}
void debug(const QString& t)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("debug"), QStringLiteral("monitor/disk"), QStringLiteral("general"), t);
}

std::optional<QString> column(const RecordSet& rs, const char* name)
{
    const VbValue v = rs.Fields(QLatin1String(name));
    if (v.isNull())
        return std::nullopt;
    return v.toText();
}

class WctpRun : public DeliveryRun {
public:
    explicit WctpRun(frmDial& form) : DeliveryRun(form, "SendWCTP"), packets(*this)
    {
        variance.limitByMessage = false;
        variance.reconnectAtLimit = false;
        variance.disconnectedLine = false;
        variance.sendingLine = false;
        variance.missingRecipientMsgLine = true;
        variance.carrierPassPinAsPagerId = true;
    }

    bool connect() override
    {
        if (!first)
            return true;
        first = false;
        for (const TemplateSettings* t : {&CarrierTs, &ConnectorTs, &GlobalTs})
            mdlDatabase::MergeTemplateSettings(Merged, *t);
        detail(QStringLiteral("Send using WCTP protocol"));
        QCoreApplication::processEvents();
        client.ProxyHost = mdlZLRegistry::GetSetting(QStringLiteral("ProxyHost")).toText();
        client.ProxyPort = mdlZLRegistry::GetSetting(QStringLiteral("ProxyPort")).toText();
        client.CaFile = TlsCaFile();
        client.TimeoutSeconds = 15;
        f.PagerId.clear();
        QString host, path;
        frmDial::BreakupHostAndPath(f.CarrierRs->Fields(QStringLiteral("phone_number")).toText(), host, path);
        if (path.isEmpty())
            path = QStringLiteral("/");
        const QString port = f.CarrierRs->Fields(QStringLiteral("modem_settings")).toText();
        // Only the exact text "443" means TLS: " 443" or "8443" stay plain.
        address = (port == QLatin1String("443") ? QStringLiteral("https://") : QStringLiteral("http://")) + host +
                  QLatin1Char(':') + port + path;
        return true;
    }

    void disconnect() override {}
    QString failureText() const override { return failure; }

    Transmit transmit(const QString&, const QString& body) override
    {
        const qint32 carrierMax = f.CarrierRs->Fields(QStringLiteral("maxchars")).toCLng().value_or(0);
        packets.Start(PacketLoop::Divide(body, carrierMax, Merged.MessageBreakChar));
        fixMessageValues();
        permanent = false;
        const Transmit t = packets.Run([this](const QString& packet, int, int) { return sendPacket(packet); });
        // The outcome lines show the packets tried, as they went out.
        Transcript = packets.Sent();
        if (t == Transmit::Failed && permanent)
            return Transmit::Permanent;
        return t;
    }

private:
    void fixMessageValues()
    {
        values = WctpRequestValues();
        values.SenderText = Merged.EnvelopeFrom.Set ? Merged.EnvelopeFrom.Value : Merged.Sender;
        values.RecipientText = Merged.EnvelopeTo.Set ? Merged.EnvelopeTo.Value : Merged.RecipientId;
        values.Base64 = Merged.WCTPBase64Encode.Set ? Merged.WCTPBase64Encode.Value : !Merged.StripNonPrintable.Value;
        values.CData = !Merged.StripNonPrintable.Value;
    }

    // The document of one packet, with the per-document values read afresh.
    QString document(const QString& packet, bool& removed)
    {
        values.Username = column(*f.CarrierRs, "username");
        values.Password = column(*f.CarrierRs, "password");
        values.WCTPResponsesTo = Merged.WCTPResponsesTo.Value;
        values.EnvelopeFromAsEmailSet = Merged.EnvelopeFromAsEmail.Set;
        values.EnvelopeFromAsEmail = Merged.EnvelopeFromAsEmail.Value;
        values.InternetDomain = Merged.InternetDomain.Value;
        values.Postmaster = f.PostmasterAddress;
        values.MessageId.clear();
        // The row's durable outcome makes the number durable too.
        if (WctpDocument::UsesSubmitRequest(values))
            Guarded(procedure, [&] {
                values.MessageId = QString::number(mdlDatabase::GetUniqueId(*f.MainDb, DBObject::Commit::Lazy));
            });
        values.Timestamp = mdlZLCommon::IsoDateTimeUtc();
        return WctpDocument::BuildRequest(values, packet, removed);
    }

    // The logged copy of a request: the security code is never shown, in
    // whatever form it entered the document (LogCredentials only names the
    // account elsewhere).
    static QString censored(QString request)
    {
        static const QRegularExpression code(QStringLiteral("securityCode=\"[^\"]*\""));
        return request.replace(code, QStringLiteral("securityCode=\"(CENSORED)\""));
    }

    void proxyLine()
    {
        if (client.ProxyHost.isEmpty())
            return;
        if (client.ProxyHost == QLatin1String("Use_IE")) {
            detail(QStringLiteral("Via IE proxy"));
            return;
        }
        const qint64 port = qint64(std::trunc(Val(client.ProxyPort)));
        detail(QStringLiteral("Via proxy ") + client.ProxyHost + QLatin1Char(':') +
               (port < 0 ? QString::number(port) : QLatin1Char(' ') + QString::number(port)));
    }

    bool sendPacket(const QString& packet)
    {
        detail(QStringLiteral("Sending message to ") + address);
        proxyLine();
        bool removed = false;
        QString request;
        RunStep([&] { request = document(packet, removed); });
        if (removed)
            detail(QStringLiteral("Characters not allowed in XML removed"));
        failure = QStringLiteral("Invalid response from host");
        SkipErrors = true;
        debug(QStringLiteral("Sent:"));
        frmDial::SendWCTPToLog(censored(request));
        const QByteArray bytes = request.toUtf8();
        const HttpResponse r = client.Send("POST", QUrl(address, QUrl::TolerantMode),
                                           {{"User-Agent", "Zephlink/8.1.0"},
                                            {"Content-Type", "text/xml; charset=utf-8"}},
                                           bytes);  // the client counts Content-Length in bytes
        // No answer leaves the reply empty, never the previous packet's.
        const QString reply = r.status == 0 ? QString() : r.body;
        debug(QStringLiteral("Received:"));
        frmDial::SendWCTPToLog(ZlText::CutForLog(reply, ZlText::TraceCut));
        const WctpVerdict verdict = WctpDocument::ReadReply(reply);
        if (verdict.Verdict == WctpVerdict::Accepted) {
            if (verdict.Truncated)
                detail(QStringLiteral("WARNING - Message was too long and truncated by the carrier"));
            detail(QStringLiteral("Message sent"));
            return true;
        }
        if (verdict.Verdict == WctpVerdict::Rejected) {
            failure = verdict.FailureText;
            permanent = verdict.Permanent;
        }
        return false;
    }

    PacketLoop packets;
    HttpClient client;
    WctpRequestValues values;
    QString address;
    QString failure = QStringLiteral("Invalid response from host");
    bool permanent = false;
    bool first = true;
};

}  // namespace

void frmDial::SendWCTP()
{
    WctpRun run(*this);
    run.Run();
}

namespace WctpDelivery {

void RegisterProtocols()
{
    DialDispatch::Register(QStringLiteral("wct"), [](frmDial& f) { f.SendWCTP(); });
}

}  // namespace WctpDelivery
