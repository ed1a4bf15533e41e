// frmDial::SendTCP: the "tcp" carriers' run. A carrier on port 22 or with
// TcpProtocol "ssh" goes to SendSSH, one with "udp" to SendUDP; the others
// get one TCP connection per run (telnet answers, login and init strings
// optional), each message sent as a raw record (whole or in pause pieces)
// and judged by the success and error texts, the answer kept by the
// response kit. A lost connection ends the claims; the carrier's
// message_limit closes and reopens the connection once.
#include "connector/core/DeliveryRun.h"
#include "connector/core/PausePieces.h"
#include "connector/core/ResponseKit.h"
#include "connector/core/frmDial.h"
#include "connector/line/TcpConnect.h"
#include "connector/line/TcpControl.h"
#include "connector/line/TcpLine.h"
#include "connector/core/mdlDial.h"
#include "shared/db/DBObject.h"
#include "shared/db/mdlDatabaseTemplates.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/text/Cp1252.h"

#include <QCoreApplication>

namespace {

void detail(const QString& t) { mdlZLErrorLogging::LogEvent("detail", "monitor/disk", "general", t); }

class RawTcpRun : public DeliveryRun {
public:
    explicit RawTcpRun(frmDial& form) : DeliveryRun(form, "SendTCP"), line(form.TCPControl)
    {
        variance.cutToMaxChars = true;
        variance.cutToRecipient = false;
        variance.disconnectedLine = false;
        variance.exchangeLineEnd = false;
        variance.recipientFailoverText = QStringLiteral("Recipient failover - message redirected from: ");
        variance.carrierPassRecipientFailoverText = QStringLiteral("Recipient Failover - message redirected from: ");
        // A reopening at the limit that fails gives the row back at once.
        variance.reconnectTries = 1;
        variance.carrierPassPinAsPagerId = true;
    }

    bool connect() override
    {
        if (first) {
            for (const TemplateSettings* t : {&CarrierTs, &ConnectorTs, &GlobalTs})
                mdlDatabase::MergeTemplateSettings(Merged, *t);
            detail(QStringLiteral("Connect using RawTCP protocol"));
            detail(TcpConnect::HostLine(setUp()));
            first = false;
        }
        line.DoubleIac = false;
        const TcpSetUpSettings s = setUp();
        if (!TcpConnect::SetUp(line, s)) {
            // SetUp names a refused host and a port that is no number; a host
            // that never answered ends silently there.
            if (!f.TCPControl.ConnectFailed() && portValid(s.ModemSettings))
                detail(QStringLiteral("Unable to connect to carrier"));
            return false;
        }
        detail(QStringLiteral("RawTCP Session Started"));
        line.ReceiveBuffer.clear();
        if (Merged.UseTelnet.Value)
            negotiateTelnet();
        if (Merged.UseCarrierAuth.Value)
            login();
        initString(f.ConnectorInitString, "connector");
        initString(f.CarrierRs->Fields(QStringLiteral("init_string")).toText(), "carrier");
        return true;
    }

    bool sessionUsable() override { return f.TCPControl.State() == 7; }

    Transmit transmit(const QString&, const QString& body) override
    {
        const qint32 successCount = ResponseKit::SetResponseTriggers(line.Triggers, Merged);
        const bool sent = SendPausePieces(
            body, Merged,
            [this](const QString& piece) {
                line.SendToModem(Cp1252::fromUnicode(piece), true, false);
                return !line.SendFailed;
            },
            [this](double seconds) { line.Clock.pause(seconds); });
        const bool lists = Merged.RawTcpSuccessResponse.Set || Merged.RawTcpErrorResponse.Set;
        qint32 result = 0;
        if (f.TCPControl.State() == 7)
            result = line.WaitForTcpData(float(Merged.RawTcpResponseTimeout.Value), lists, !lists, false);
        else
            detail(QStringLiteral("Connection lost"));
        ResponseKit::Verdict verdict = ResponseKit::StreamVerdict(Merged, successCount, result);
        // Every piece must have gone out, and with no lists the peer must
        // still be there after the wait.
        if (!sent || (!lists && f.TCPControl.State() != 7))
            verdict = {};
        KeepStreamAnswer(line.ReceiveBuffer, verdict.success);
        QCoreApplication::processEvents();
        if (verdict.success) {
            detail(QStringLiteral("Message sent"));
            return Transmit::Accepted;
        }
        return verdict.permanent ? Transmit::Permanent : Transmit::Failed;
    }

    void disconnect() override { f.TCPControl.Close(); }
    // The answer's own lines said why; no line of its own before the outcome.
    QString failureText() const override { return QString(); }

    // A connection cut by the limit whose reopening is pending is no failed
    // call yet.
    bool runCountsAsFailed() const override { return !RunDelivered && RunFailing && !ReconnectPending; }

private:
    TcpLine line;
    bool first = true;

    TcpSetUpSettings setUp() const
    {
        TcpSetUpSettings s = carrierTcpSetUp();
        s.UseTelnet = false;  // this run answers the options its own way
        return s;
    }
    static bool portValid(const QString& text)
    {
        bool ok = false;
        const uint port = text.trimmed().toUInt(&ok);
        return ok && port >= 1 && port <= 65535;
    }

    // The fixed answers, whatever the host offers; the buffer keeps what came
    // before the first send, and the commands are cleaned out at the end.
    void negotiateTelnet()
    {
        detail(QStringLiteral("Negotiating telnet options"));
        line.ClearWaitTriggers();
        line.WaitForTcpData(1, true, true, false);
        line.SendToModem(TcpLine::FirstTelnetReply(), false, false);
        line.WaitForTcpData(1, true, true, false);
        line.SendToModem(TcpLine::SecondTelnetReply(), false, false);
        line.ReceiveBuffer.clear();
        line.WaitForTcpData(1, true, true, false);
        TcpLine::CleanTelnetCommands(line.ReceiveBuffer);
        line.UsingTelnet = true;
        line.DoubleIac = true;
    }

    void prompt(const QString& value, const char* waiting, const char* received, QList<QByteArray> triggers,
                bool mask)
    {
        if (value.isEmpty())
            return;
        detail(QLatin1String(waiting));
        line.ClearWaitTriggers();
        for (const QByteArray& t : triggers)
            line.SetWaitTrigger(t);
        if (line.WaitForTcpData(1, true, false, line.UsingTelnet) == 0)
            return;
        detail(QLatin1String(received));
        line.Clock.pause(0.5);
        line.InterCommandWait(Merged.InterCommandDelay.Set ? Merged.InterCommandDelay.Value : -1);
        line.SendToModem(Cp1252::fromUnicode(value) + '\r', true, mask);
    }

    void login()
    {
        const QString user = f.CarrierRs->Fields(QStringLiteral("username")).toText();
        const QString password = f.CarrierRs->Fields(QStringLiteral("password")).toText();
        prompt(user, "Waiting for login prompt", "Received login prompt", {"login", "user", "username"}, false);
        prompt(password, "Waiting for password prompt", "Received password prompt", {"pass", "password"},
               !Merged.LogCredentials.Value);
        if (user.isEmpty() && password.isEmpty())
            return;
        line.ClearWaitTriggers();
        line.WaitForTcpData(1, true, true, line.UsingTelnet);
        line.Clock.pause(0.5);
    }

    void initString(const QString& text, const char* whose)
    {
        if (text.trimmed().isEmpty() || text == QLatin1String("(auto)"))
            return;
        const bool connector = QLatin1String(whose) == QLatin1String("connector");
        detail(QStringLiteral("Attempting to send %1 init string").arg(QLatin1String(whose)));
        line.SendToModem(Cp1252::fromUnicode(text) + '\r', true, false);
        line.ClearWaitTriggers();
        line.SetWaitTrigger("OK");
        line.SetWaitTrigger("ERROR");
        const bool ok = line.WaitForTcpData(5, true, false, line.UsingTelnet) == 1;
        detail(ok ? (connector ? QStringLiteral("connector init string sent") : QStringLiteral("Carrier init string sent"))
                  : QStringLiteral("Unable to send %1 init string").arg(QLatin1String(whose)));
    }
};

}  // namespace

void frmDial::SendTCP()
{
    TemplateSettings carrierTs, connectorTs, globalTs, merged;
    Guarded("SendTCP", [&] {
        mdlDatabase::DefaultTemplateSettings(merged);
        mdlDatabase::LoadCarrierTemplates(CarrierRs->Fields(QStringLiteral("carrier")).toText(), mdlDial::ConnectorNumber,
                                          *MainDb, carrierTs, connectorTs, globalTs);
    });
    for (const TemplateSettings* t : {&carrierTs, &connectorTs, &globalTs})
        mdlDatabase::MergeTemplateSettings(merged, *t);
    bool isNumber = false;
    const qint32 port = CarrierRs->Fields(QStringLiteral("modem_settings")).toText().trimmed().toInt(&isNumber);
    if ((isNumber && port == 22) || merged.TcpProtocol.Value == QLatin1String("ssh")) {
        SendSSH();
        return;
    }
    if (merged.TcpProtocol.Value == QLatin1String("udp")) {
        SendUDP();
        return;
    }
    RawTcpRun run(*this);
    run.Run();
}
