// frmDial::SendUDP: raw records as UDP datagrams for "tcp" carriers with
// TcpProtocol "udp". An opening resolves the host once and sends the init
// strings as datagrams; each message goes whole or in pause pieces, one
// datagram each, with no answer awaited. A datagram the stack refused (or a
// host that names nothing) is a failed attempt; a port that is no number is
// a failed opening. The carrier's message_limit reopens the session.
#include "connector/core/DeliveryRun.h"
#include "connector/core/PausePieces.h"
#include "connector/core/frmDial.h"
#include "connector/line/TcpControl.h"
#include "shared/db/mdlDatabaseTemplates.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/text/Cp1252.h"

#include <QCoreApplication>

namespace {

void detail(const QString& t) { mdlZLErrorLogging::LogEvent("detail", "monitor/disk", "general", t); }

class UdpRun : public DeliveryRun {
public:
    explicit UdpRun(frmDial& form) : DeliveryRun(form, "SendUDP"), tc(form.TCPControl)
    {
        variance.cutToMaxChars = true;
        variance.cutToRecipient = false;
        variance.exchangeLineEnd = false;
        variance.reconnectTries = 1;
        variance.carrierPassPinAsPagerId = true;
    }

    bool connect() override
    {
        const QString host = f.CarrierRs->Fields(QStringLiteral("phone_number")).toText();
        const QString portText = f.CarrierRs->Fields(QStringLiteral("modem_settings")).toText();
        if (first) {
            for (const TemplateSettings* t : {&CarrierTs, &ConnectorTs, &GlobalTs})
                mdlDatabase::MergeTemplateSettings(Merged, *t);
            detail(QStringLiteral("Connect using RawUDP protocol"));
            detail(QStringLiteral("Host ") + host + QLatin1Char(':') + portText);
            first = false;
        }
        if (tc.State() != 0) {
            tc.Close();
            mdlZLCommon::WaitMs(500);
        }
        bool ok = false;
        const uint port = portText.trimmed().toUInt(&ok);
        if (!ok || port < 1 || port > 65535) {
            // A port that can never be one would halt the connector after
            // every restart; it is a failed opening of this carrier.
            detail(QStringLiteral("Unable to connect to carrier"));
            return false;
        }
        tc.Protocol = 1;
        tc.RemoteHost = host;
        tc.RemotePort = quint16(port);
        // An unknown host fails every datagram, not the opening: the
        // messages count their attempts and the carrier its failures.
        tc.OpenUdp();
        mdlZLCommon::WaitMs(100);
        detail(QStringLiteral("RawUDP Session Started"));
        initString(f.ConnectorInitString, "connector", QStringLiteral("connector init string sent"));
        initString(f.CarrierRs->Fields(QStringLiteral("init_string")).toText(), "carrier",
                   QStringLiteral("Carrier init string sent"));
        return true;
    }

    Transmit transmit(const QString&, const QString& body) override
    {
        const bool sent = SendPausePieces(
            body, Merged, [this](const QString& piece) { return tc.SendUDPData(Cp1252::fromUnicode(piece), false); },
            [](double seconds) { mdlZLCommon::WaitMs(qint64(seconds * 1000)); });
        QCoreApplication::processEvents();
        if (!sent)
            return Transmit::Failed;
        detail(QStringLiteral("Message sent"));
        return Transmit::Accepted;
    }

    // The control stays bound to the host until the next opening.
    void disconnect() override {}

    bool runCountsAsFailed() const override { return !RunDelivered && RunFailing && !ReconnectPending; }

private:
    TcpControl& tc;
    bool first = true;

    void initString(const QString& text, const char* whose, const QString& done)
    {
        if (text.trimmed().isEmpty() || text == QLatin1String("(auto)"))
            return;
        detail(QStringLiteral("Attempting to send %1 init string").arg(QLatin1String(whose)));
        if (tc.SendUDPData(Cp1252::fromUnicode(text) + '\r', false))
            detail(done);
    }
};

}  // namespace

void frmDial::SendUDP()
{
    UdpRun run(*this);
    run.Run();
}
