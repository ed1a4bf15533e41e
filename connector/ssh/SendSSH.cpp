// frmDial::SendSSH: the raw text delivery over SSH on the core's engine.
// One shell session per connection: the connector's and the carrier's init
// strings, then each message formatted with its values quoted for the shell,
// typed in (whole or in pieces at PauseChar), and the answer judged against
// the success and error texts; the answer is kept in a response file and
// queued back when the template asks. A piece that could not be sent, or a
// channel closed before the answer, is a failed attempt ("Connection lost").
#include "connector/core/DeliveryRun.h"
#include "connector/core/DispatchTable.h"
#include "connector/core/MessageFormat.h"
#include "connector/core/PausePieces.h"
#include "connector/core/ResponseKit.h"
#include "connector/core/frmDial.h"
#include "connector/line/SshClient.h"
#include "connector/line/SshLine.h"
#include "connector/ssh/SshDelivery.h"
#include "shared/db/mdlDatabaseTemplates.h"
#include "shared/log/ErrorGuard.h"
#include "connector/core/mdlDial.h"
#include "shared/db/DBObject.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/text/Cp1252.h"

#include <QCoreApplication>

namespace SshDelivery {
std::function<std::shared_ptr<SshClient>()> NewClient;
std::function<LineClock()> NewLineClock;

std::shared_ptr<SshClient> MakeClient()
{
    if (NewClient)
        return NewClient();
    return std::shared_ptr<SshClient>(NewLibSshClient());
}

SshSessionOptions CarrierSessionOptions(const frmDial& f, bool logCredentials)
{
    const auto carrierField = [&f](const char* name) { return f.CarrierRs->Fields(QLatin1String(name)).toText(); };
    SshSessionOptions o;
    o.DialPrefix = f.DialPrefix;
    o.PhoneNumber = carrierField("phone_number");
    o.PortText = carrierField("modem_settings");
    o.UserName = carrierField("username");
    o.Password = carrierField("password");
    o.LogCredentials = logCredentials;
    return o;
}
}  // namespace SshDelivery

namespace {

constexpr float kInitStringWait = 5;

void detail(const QString& t) { mdlZLErrorLogging::LogEvent("detail", "monitor/disk", "general", t); }

class SshRun : public DeliveryRun {
public:
    explicit SshRun(frmDial& form) : DeliveryRun(form, "SendSSH"), client_(SshDelivery::MakeClient()), line_(*client_)
    {
        if (SshDelivery::NewLineClock)
            line_.Clock = SshDelivery::NewLineClock();
        // The stored text is cut before formatting; a cut afterwards could
        // split the shell's quoting.
        variance.cutToMaxChars = true;
        variance.cutToRecipient = false;
        variance.disconnectedLine = false;  // the session's closing says it
        variance.failoverNamesTarget = true;
        variance.carrierFailoverNotice = false;
        variance.limitLinesBeforeRecipientFailover = true;
        variance.macroFilter = mdlDial::ShellQuoteValue;
        variance.carrierPassPinAsPagerId = true;
        // Only the carrier-wide failover line reaches the message log.
        variance.failoverLinesToMessageLog = false;
    }

    bool connect() override
    {
        const SshSessionOptions options = sessionOptions();
        SshLine::LogSshTransport(QStringLiteral("Connect using RawTCP SSH protocol"), options);
        f.PagerId.clear();
        if (f.OpenSshSession(line_, options)) {
            initString(f.ConnectorInitString, QStringLiteral("Attempting to send connector init string"),
                       QStringLiteral("connector init string sent"), QStringLiteral("Unable to send connector init string"));
            initString(carrierField("init_string"), QStringLiteral("Attempting to send carrier init string"),
                       QStringLiteral("Carrier init string sent"), QStringLiteral("Unable to send carrier init string"));
        }
        if (!line_.SessionOpen) {
            detail(QStringLiteral("Unable to connect to carrier"));
            return false;
        }
        detail(QStringLiteral("RawTCP SSH Session Started"));
        line_.ReceiveBuffer.clear();
        return true;
    }

    Transmit transmit(const QString& subject, const QString& body) override
    {
        (void)subject;  // the body pattern is the whole command line
        TextSent = body;
        const qint32 successCount = ResponseKit::SetResponseTriggers(line_.Triggers, Merged);
        const bool sent = sendText(body);
        qint32 result = 0;
        bool lost = !sent || !line_.ChannelOpen();
        if (!lost) {
            const bool texts = Merged.RawTcpSuccessResponse.Set || Merged.RawTcpErrorResponse.Set;
            result = f.WaitForSshData(line_, line_.SshChannel, float(Merged.RawTcpResponseTimeout.Value), texts, !texts);
            // A shell that ended without a word took the text nowhere: silence
            // is an answer only from a shell still there.
            lost = result == 0 && !line_.ChannelOpen();
        }
        if (lost)
            detail(QStringLiteral("Connection lost"));
        LastWaitResult = result;
        ResponseKit::Verdict verdict = ResponseKit::StreamVerdict(Merged, successCount, result);
        if (lost)
            verdict = {};  // what was not sent is not delivered, whatever the settings
        KeepStreamAnswer(line_.ReceiveBuffer, verdict.success);
        QCoreApplication::processEvents();
        if (verdict.success) {
            detail(QStringLiteral("Message sent"));
            return Transmit::Accepted;
        }
        return verdict.permanent ? Transmit::Permanent : Transmit::Failed;
    }

    void disconnect() override { f.CloseSshSession(line_); }
    const WaitClock* lineClock() const override { return &line_.Clock; }

    QString failureText() const override { return QString(); }

    // The result of the last answer wait (0: time-out or connection lost).
    qint32 LastWaitResult = 0;

private:
    std::shared_ptr<SshClient> client_;
    SshLine line_;

    SshSessionOptions sessionOptions() const
    {
        return SshDelivery::CarrierSessionOptions(f, RunStartTs.LogCredentials.Value);
    }

    void initString(const QString& text, const QString& attempting, const QString& done, const QString& unable)
    {
        // "(auto)" asks a modem delivery to find its string; a shell has none.
        if (text.trimmed().isEmpty() || text == QLatin1String("(auto)"))
            return;
        detail(attempting);
        f.SendSSHData(line_, line_.SshChannel, Cp1252::fromUnicode(text) + '\r', true, false);
        line_.ClearWaitTriggers();
        line_.SetWaitTrigger("OK");
        line_.SetWaitTrigger("ERROR");
        detail(f.WaitForSshData(line_, line_.SshChannel, kInitStringWait, true, false) == 1 ? done : unable);
    }

    // Sends the text whole, or in its pause pieces; false when a piece did
    // not reach the channel.
    bool sendText(const QString& text)
    {
        return SendPausePieces(
            text, Merged,
            [this](const QString& piece) {
                f.SendSSHData(line_, line_.SshChannel, Cp1252::fromUnicode(piece), true, false);
                return !line_.SendFailed;
            },
            [this](double seconds) { line_.Clock.pause(seconds); });
    }
};

}  // namespace

void frmDial::SendSSH()
{
    SshRun run(*this);
    run.Run();
}

namespace SshDelivery {

void RegisterProtocols()
{
    DialDispatch::Register(QStringLiteral("tcp"), [](frmDial& f) { f.SendTCP(); });
}

}  // namespace SshDelivery
